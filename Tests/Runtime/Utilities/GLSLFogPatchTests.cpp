/*
 * Checks the text patch that adds fog to a pair of GLSL shaders. The vertex shader gains a fog
 * factor computed right after its gl_Position statement, and the fragment shader uses it to blend
 * its output colour with the fog colour. The strings are edited in place, so each case works on
 * fresh copies. Whole shader texts are compared, which makes spacing and line breaks part of what
 * is checked.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/GLSLFogPatch.h"

namespace
{
// The statement after gl_Position shows where the computation goes: after the position is known,
// but before the rest of main.
const char kVertex[] = "void main() {\n  gl_Position = mvp * v;\n  uv = t;\n}\n";
const char kFragment[] = "void main() {\n  gl_FragColor = c;\n}\n";
const char kVertexHead[] = "uniform highp vec4 _corvid_FogParams;\nvarying lowp float _corvid_FogVar;\n";
const char kFragmentHead[] = "uniform lowp vec4 _corvid_FogColor;\nvarying lowp float _corvid_FogVar;\n";

TEST(GLSLFogPatch, EachModeInsertsItsComputationAfterThePositionStatement)
{
    struct Case
    {
        // Mode 1 clamps a linear function of the depth, mode 2 uses exp2 of the negated scaled
        // depth, and mode 3 squares it first. With a scaled depth of 2, mode 2 gives exp2(-2) =
        // 0.25 and mode 3 gives exp2(-4) = 0.0625.
        int mode;
        const char* computation;
    } cases[] = {
        {1, "  _corvid_FogVar = clamp (_corvid_FogParams.z * gl_Position.z + _corvid_FogParams.w, 0.0, 1.0);\n"},
        {2, "  float _patchFog = _corvid_FogParams.y * gl_Position.z;\n  _corvid_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"},
        {3, "  float _patchFog = _corvid_FogParams.x * gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n  _corvid_FogVar = clamp (exp2(-_patchFog), 0.0, 1.0);\n"},
    };
    for (const Case& c : cases)
    {
        std::string vertex = kVertex, fragment = kFragment;
        ASSERT_TRUE(PatchGLSLFog(vertex, fragment, c.mode)) << c.mode;
        EXPECT_EQ(std::string(kVertexHead) + "void main() {\n  gl_Position = mvp * v;\n" + c.computation + "  uv = t;\n}\n", vertex) << c.mode;
        // The shader's colour goes to a local variable first, because it has to be read back for
        // the blend before the real output is written. In the mix a factor of 1 keeps the shader's
        // colour and 0 gives pure fog colour.
        EXPECT_EQ(std::string(kFragmentHead) + "void main() {\n  lowp vec4 _patchFragColor;\n_patchFragColor = c;\n"
                      "  _patchFragColor.rgb = mix (_corvid_FogColor.rgb, _patchFragColor.rgb, _corvid_FogVar); gl_FragColor = _patchFragColor;\n}\n",
                  fragment)
            << c.mode;
    }
}

TEST(GLSLFogPatch, FragDataWinsOverFragColorAndEveryWriteIsRenamed)
{
    std::string vertex = kVertex;
    // Both output names occur here. gl_FragData[0] is taken as the output and both of its writes
    // go to the local variable, while the read of gl_FragColor stays as it is.
    std::string fragment = "void main() {\n  gl_FragData[0] = a;\n  gl_FragData[0] += gl_FragColor;\n}\n";
    ASSERT_TRUE(PatchGLSLFog(vertex, fragment, 2));
    EXPECT_EQ(std::string(kFragmentHead) + "void main() {\n  lowp vec4 _patchFragColor;\n_patchFragColor = a;\n"
                  "  _patchFragColor.rgb = mix (_corvid_FogColor.rgb, _patchFragColor.rgb, _corvid_FogVar); gl_FragData[0] = _patchFragColor;\n"
                  "  _patchFragColor += gl_FragColor;\n}\n",
              fragment);
}

TEST(GLSLFogPatch, TextsWithoutTheExpectedShapeAreRefused)
{
    struct Case
    {
        const char* vertex;
        const char* fragment;
    } cases[] = {
        {"void main() { pos = v; }\n", kFragment},                  // no gl_Position
        {"void main() { gl_Position = v }\n", kFragment},           // no ';' after it
        {"void main() { gl_Position = v;\n", kFragment},            // nothing after the statement
        {kVertex, "void main() { c = d; }\n"},                      // no output colour
        {kVertex, "void main() { gl_FragColor = c;"},               // colour statement ends the text
    };
    for (const Case& c : cases)
    {
        std::string vertex = c.vertex, fragment = c.fragment;
        EXPECT_FALSE(PatchGLSLFog(vertex, fragment, 1)) << c.vertex << " / " << c.fragment;
        // A refusal does not undo earlier edits: the vertex text already starts with the fog
        // declarations, even when the fragment text was the cause. A caller that wants to go on
        // with the unpatched shader must keep its own copy.
        EXPECT_EQ(0u, vertex.find(kVertexHead));
    }
}

TEST(GLSLFogPatch, UniformArrayTest)
{
    struct Case
    {
        // A uniform counts as an array if its size is above 1 or its name ends with [0] after at
        // least one other character. So lights with size 2 is an array without an index, while a
        // bare [0] of size 1 is neither an array nor indexed.
        const char* name;
        int size;
        bool array;
        bool endsWithIndex;
    } cases[] = {
        {"lights[0]", 1, true, true},
        {"lights", 1, false, false},
        {"lights", 2, true, false},
        {"[0]", 1, false, false},
        {"a[0]", 4, true, true},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // its output unset.
        bool endsWithIndex = !c.endsWithIndex;
        EXPECT_EQ(c.array, IsUniformArray(c.name, (int)strlen(c.name), c.size, endsWithIndex)) << c.name;
        EXPECT_EQ(c.endsWithIndex, endsWithIndex) << c.name;
    }
}
} // namespace
