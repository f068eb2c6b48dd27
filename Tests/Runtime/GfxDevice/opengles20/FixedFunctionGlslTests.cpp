/*
 * Pins down the GLSL text generated from a FixedFunctionStateGLES20, often by comparing whole
 * strings, so a change of spacing or declaration order in the generator shows up here. One state
 * feeds both the vertex and the fragment generator, and the varyings of the two texts have to
 * agree. EmitCombiner is also called directly with single combiner words, packed by the Combiner
 * helper. The last test checks the three orderings that tell states apart as a whole, by vertex
 * part or by fragment part.
 */
#include <gtest/gtest.h>
#include <map>
#include "Runtime/GfxDevice/opengles20/FixedFunctionGlslGLES20.h"
#include "Support/LogCapture.h"

namespace
{
// Combiner word from its fields: A and B (source, operand), operation, scale.
uint32_t Combiner(int sourceA, int operandA, int operation, int sourceB, int operandB, int scale = 1)
{
    // Scale starts at bit 24, operand A at 18, source A at 16, the operation at 8, operand B at 2
    // and source B at 0. Nothing is masked, so sources and operands must stay within 0 to 3.
    // Combiner(1, 0, 1, 0, 0) gives 0x01010100.
    return uint32_t(scale) << 24 | uint32_t(operandA) << 18 | uint32_t(sourceA) << 16 | uint32_t(operation) << 8 | uint32_t(operandB) << 2 | uint32_t(sourceB);
}

const uint32_t kModulateTexturePrev = Combiner(1, 0, 1, 0, 0);

TEST(FixedFunctionGlsl, PlainKeyTransformsThePositionAndPassesTheVertexColor)
{
    FixedFunctionStateGLES20 state;
    EXPECT_EQ("uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateFixedFunctionVertexGlsl(state));
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    gl_FragColor = color;\n"
              "}\n",
              GenerateFixedFunctionFragmentGlsl(state));
}

TEST(FixedFunctionGlsl, OneModulateUnitWithFogAndAlphaTest)
{
    FixedFunctionStateGLES20 state;
    state.texUnitCount = 1;
    // With equal color and alpha words the generator writes one statement for the whole color, as
    // the expected text below shows, instead of separate .rgb and .a ones.
    state.texUnitColorCombiner[0] = state.texUnitAlphaCombiner[0] = kModulateTexturePrev;
    // Mode 2 is the exponential exp2(-arg), with arg = _glesFogParams.y * distance. The distance
    // needs eyePosition, which is why the modelview matrix appears in the vertex text.
    state.fogMode = 2;
    // Function 5 keeps fragments whose alpha is greater than the reference, so the generated test
    // discards on <=.
    state.alphaTest = 5;
    state.useUniformInsteadOfVertexColor = true;
    EXPECT_EQ("uniform highp mat4 glstate_matrix_mvp;\n"
              "uniform highp mat4 glstate_matrix_modelview0;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "uniform lowp vec4 _glesFFColor;\n"
              "varying lowp vec4 v_color;\n"
              "uniform highp vec4 _glesFogParams;\n"
              "varying lowp float _glesFogFactor;\n"
              "attribute highp vec4 _glesMultiTexCoord0;\n"
              "varying highp vec2 v_texCoord0;\n"
              "uniform highp mat4 glstate_matrix_texture0;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesFFColor;\n"
              "    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"
              "    vec4 tmpTexCoord0 = (glstate_matrix_texture0 * _glesMultiTexCoord0).xyzw;\n"
              "    v_texCoord0 = tmpTexCoord0.xy / tmpTexCoord0.w;\n"
              "\tfloat fogFragCoord = length(eyePosition.xyz);\n"
              "\tfloat _fogArg = _glesFogParams.y * fogFragCoord;\n"
              "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateFixedFunctionVertexGlsl(state));
    // Fog mixes only rgb, so the alpha test reads a color.a that fog has not touched. A factor of
    // 1 leaves the color unfogged, and 0 gives the pure fog color.
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "uniform lowp float _glesAlphaTestReference;\n"
              "uniform lowp vec4 _glesFogColor;\n"
              "varying lowp float _glesFogFactor;\n"
              "varying highp vec2 v_texCoord0;\n"
              "uniform sampler2D u_sampler0;\n"
              "uniform mediump vec4 _glesTextureEnvColor0;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    {\n        /* Combiner 0 */\n"
              "        lowp vec4 texture = texture2D(u_sampler0, v_texCoord0);\n"
              "        lowp vec4 prev = v_color;\n"
              "        color = clamp((texture).rgba * (prev).rgba, 0.0, 1.0);\n"
              "    }\n"
              "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n"
              "    if (color.a <=_glesAlphaTestReference)\n"
              "        discard;\n"
              "}\n",
              GenerateFixedFunctionFragmentGlsl(state));
}

TEST(FixedFunctionGlsl, DirectionalLightWithSpecular)
{
    FixedFunctionStateGLES20 state;
    state.lightingEnabled = true;
    state.onlyDirectionalLights = true;
    state.lightCount = 1;
    const std::string text = GenerateFixedFunctionVertexGlsl(state);
    // Directional lights need no eye position, so its computation must be absent. The two spaces
    // before the equals sign are the generator's own spacing and have to follow it for this search
    // to mean anything.
    EXPECT_EQ(std::string::npos, text.find("eyePosition  ="));
    // Specular is on in a default state: specularEnabled has not been touched yet, and the term
    // disappears once it is cleared below.
    EXPECT_NE(std::string::npos, text.find("\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"));
    EXPECT_NE(std::string::npos, text.find("    vec3 color        = _glesFrontMaterial.emission.rgb + _glesFrontMaterial.ambient.rgb * _glesLightModel.ambient.rgb;\n"
                                           "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n"
                                           "    LightSourceParameters light0;\n"
                                           "    light0.diffuse = corvid_LightColor0;\n"
                                           "    light0.position = corvid_LightPosition0;\n"
                                           "    light0.spotDirection = glstate_light0_spotDirection.xyz;\n"
                                           "    light0.atten = corvid_LightAtten0;\n"
                                           "    color += computeDirLight(light0, eyeNormal, vertexColor);\n"
                                           "    float alpha = _glesFrontMaterial.diffuse.a;\n"
                                           "    v_color = vec4(color, alpha);\n}\n"));
    state.onlyDirectionalLights = false;
    state.lightCount = 4;
    state.specularEnabled = false;
    const std::string spot = GenerateFixedFunctionVertexGlsl(state);
    EXPECT_EQ(std::string::npos, spot.find("HdotN"));
    EXPECT_NE(std::string::npos, spot.find("    color += computeSpotLight(light3, eyePosition, eyeNormal, vertexColor);\n"));
}

TEST(FixedFunctionGlsl, CombinerStatements)
{
    struct Case
    {
        // The rows show the sources as 0 for prev, 1 for texture, 2 for the unit's
        // _glesTextureEnvColor and 3 for v_color. Operand 0 takes the color, 1 the alpha, 2 one
        // minus the color and 3 one minus the alpha. Combiner(3, 1, 2, 2, 0) thus adds the alpha
        // of v_color to that of _glesTextureEnvColor3.
        uint32_t word;
        // 0 writes all four channels, 1 rgb and 2 alpha. The dot products depart from this:
        // operation 6 with kind 1 assigns the whole color, taking alpha from the texture, and
        // operation 7 writes nothing for kind 2.
        int kind;
        const char* text;
    } cases[] = {
        {kModulateTexturePrev, 0, "        color = clamp((texture).rgba * (prev).rgba, 0.0, 1.0);\n"},
        {Combiner(1, 0, 1, 0, 0, 2), 0, "        color = clamp((texture).rgba * (prev).rgba * float(2.0), 0.0, 1.0);\n"},
        {Combiner(1, 0, 0, 0, 0), 1, "        color.rgb = clamp((texture).rgb, 0.0, 1.0);\n"},
        {Combiner(3, 1, 2, 2, 0), 2, "        color.a = clamp(((v_color).a + (_glesTextureEnvColor3).a), 0.0, 1.0);\n"},
        {Combiner(1, 2, 3, 0, 3), 0, "        color = clamp(((vec4(1.0) - texture).rgba + (vec4(1.0) - prev).aaaa - vec4(0.5)), 0.0, 1.0);\n"},
        {Combiner(1, 0, 4, 0, 0), 1, "        color.rgb = clamp(((texture).rgb - (prev).rgb), 0.0, 1.0);\n"},
        {Combiner(1, 0, 6, 0, 0), 1, "        color = clamp(vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5))), (texture).a), 0.0, 1.0);\n"},
        {Combiner(1, 0, 7, 0, 0), 0, "        color = clamp(vec4(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5))), 0.0, 1.0);\n"},
        {Combiner(1, 0, 7, 0, 0), 2, ""},
        // Three-argument forms: C from source 2 with its alpha.
        {Combiner(1, 0, 0x80 | 0x02, 0, 0), 0, "        color = clamp(mix((prev).rgba, (texture).rgba, (_glesTextureEnvColor3).a), 0.0, 1.0);\n"},
        {Combiner(1, 0, 0xA0 | 0x02, 0, 0), 1, "        color.rgb = clamp(((texture).rgb * (_glesTextureEnvColor3).aaa + (prev).rgb), 0.0, 1.0);\n"},
        {Combiner(1, 0, 0xE0 | 0x02, 0, 0), 0, "        color = clamp(((texture).rgba * (_glesTextureEnvColor3).aaaa - (prev).rgba), 0.0, 1.0);\n"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        EmitCombiner(out, 3, c.word, c.kind);
        EXPECT_EQ(c.text, out) << std::hex << c.word << " kind " << c.kind;
    }
}

TEST(FixedFunctionGlsl, UnsupportedCombinerFormsAreReportedAndStillWritten)
{
    LogCapture log;
    std::string out;
    // 0xC0 has no form of its own and falls back to mix. Its low bits are 0, so the third argument
    // is the alpha of source 0, prev.
    EmitCombiner(out, 0, Combiner(1, 0, 0xC0, 0, 0), 0);
    EXPECT_EQ("        color = clamp(mix((prev).rgba, (texture).rgba, (prev).a), 0.0, 1.0);\n", out);
    out.clear();
    // Operation 12 turns into a constant 1.0 of the width the kind asks for, vec3 for kind 1.
    EmitCombiner(out, 0, Combiner(1, 0, 12, 0, 0), 1);
    EXPECT_EQ("        color.rgb = clamp(vec3(1.0), 0.0, 1.0);\n", out);
    EXPECT_EQ(1, log.Count("Combiner function not supported by OpenGLES, defaulting to LERP!"));
    EXPECT_EQ(1, log.Count("Error: Unsupported combiner operation 12\n"));
}

TEST(FixedFunctionGlsl, AlphaTestComparisonsAreTheFailingOnes)
{
    // Indexed by comparison function. Each condition is the opposite of the one that keeps a
    // fragment: function 2 keeps smaller alphas, so it discards on >=. Function 1 discards without
    // a condition, and the null entries, 0 and 8, expect no test at all.
    const char* expected[] = {nullptr, "        discard;\n}\n", "    if (color.a >=_glesAlphaTestReference)\n", "    if (color.a !=_glesAlphaTestReference)\n",
                              "    if (color.a >_glesAlphaTestReference)\n", "    if (color.a <=_glesAlphaTestReference)\n",
                              "    if (color.a ==_glesAlphaTestReference)\n", "    if (color.a <_glesAlphaTestReference)\n", nullptr};
    for (int function = 0; function <= 8; ++function)
    {
        FixedFunctionStateGLES20 state;
        state.alphaTest = int8_t(function);
        const std::string text = GenerateFixedFunctionFragmentGlsl(state);
        if (expected[function])
            EXPECT_NE(std::string::npos, text.find(expected[function])) << function;
        else
            EXPECT_EQ(std::string::npos, text.find("_glesAlphaTestReference")) << function;
    }
}

TEST(FixedFunctionGlsl, CacheOrdersSeparateVertexAndFragmentParts)
{
    FixedFunctionStateGLES20 a;
    a.texUnitCount = 1;
    a.texUnitColorCombiner[0] = a.texUnitAlphaCombiner[0] = kModulateTexturePrev;
    FixedFunctionStateGLES20 b = a;
    // Only the combiner differs from a, which changes the fragment text but not the vertex text.
    b.texUnitColorCombiner[0] = Combiner(1, 0, 0, 0, 0);
    FixedFunctionStateGLES20 c = a;
    c.lightingEnabled = true;
    // Words beyond the unit count take no part.
    FixedFunctionStateGLES20 d = a;
    d.texUnitColorCombiner[5] = 7;

    // A map drops a key that its ordering finds equivalent to an earlier one, so the sizes count
    // distinct states. As a whole, a and d coincide beside b and c, giving 3; by vertex part a, b
    // and d stand against c, giving 2; by fragment part a, c and d stand against b, giving 2.
    std::map<FixedFunctionStateGLES20, int, FixedFunctionStateLess> whole{{a, 1}, {b, 2}, {c, 3}, {d, 4}};
    std::map<FixedFunctionStateGLES20, int, FixedFunctionVertexStateLess> vertex{{a, 1}, {b, 2}, {c, 3}, {d, 4}};
    std::map<FixedFunctionStateGLES20, int, FixedFunctionFragmentStateLess> fragment{{a, 1}, {b, 2}, {c, 3}, {d, 4}};
    EXPECT_EQ(3u, whole.size());
    EXPECT_EQ(2u, vertex.size());
    EXPECT_EQ(2u, fragment.size());
}
} // namespace
