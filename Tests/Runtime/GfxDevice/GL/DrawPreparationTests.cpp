/*
 * Checks what the ES 2.0 device does ahead of a draw: it turns device state into a fixed-function
 * key, finds or generates the program for that key, and uploads uniforms and texture matrices.
 * Some tests inspect only the key, some compile and link the generated text, and others draw and
 * read a pixel or a uniform back. The fixture installs the device globally and starts the shader
 * runtime before each test, and empties the program caches before the device goes away. Where
 * calls are counted, a first draw or lookup usually comes before the counter, so that only the
 * repeated work is measured.
 */
#include <gtest/gtest.h>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DrawPreparationGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionGlslGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslUtilsGLES20.h"
#include "Support/LogCapture.h"

namespace
{
// Packs one combiner into a word: source B from bit 0, operand B from bit 2, the operation from
// bit 8, source A from bit 16, operand A from bit 18 and the scale from bit 24. Combiner(1, 0, 1,
// 0, 0) gives 0x01010100. Nothing is masked, so a source above 3 would spill into its operand.
uint32_t Combiner(int sourceA, int operandA, int operation, int sourceB, int operandB, int scale = 1)
{
    return uint32_t(scale) << 24 | uint32_t(operandA) << 18 | uint32_t(sourceA) << 16 | uint32_t(operation) << 8 | uint32_t(operandB) << 2 | uint32_t(sourceB);
}

class DrawPreparation : public GLES20DeviceFixture
{
protected:
    // The base class goes first because it provides the device that is then made the global one.
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
    }
    // Undoes SetUp in reverse; the cached programs are dropped while the device and its context
    // are still there to delete them.
    void TearDown() override
    {
        ClearFixedFunctionProgramCaches();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    // Replaces the device with one that believes it runs on the given renderer. The override lasts
    // only as long as the counter, so the caps reset and the device creation both happen inside
    // this function. The global pointer is set again because it referred to the destroyed device.
    void RecreateDeviceWithRenderer(const char* renderer)
    {
        m_Device.reset();
        GLCallCounter counter;
        counter.OverrideString(GL_RENDERER, renderer);
        ResetGraphicsCaps();
        m_Device.reset(static_cast<GfxDeviceGLES20*>(CreateGLES20Device()));
        SetGfxDevice(&Device());
    }

    // The comparison function belongs to the blend state object, while the reference value is
    // passed when that object is set.
    void SetAlphaTest(int function, float reference)
    {
        BlendStateDesc desc;
        desc.alphaTest = function;
        Device().SetBlendState(Device().CreateBlendState(desc), reference);
    }

    // Besides needing a non-zero program, this expects nothing on standard output, so a message
    // printed while the program is built fails the test even if the link succeeds.
    bool Links(const FixedFunctionStateGLES20& key)
    {
        testing::internal::CaptureStdout();
        const GLuint program = GetFixedFunctionProgram(key).GetGLProgram();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ("", out);
        return program != 0;
    }

    // The assertion returns from this helper only: an unknown name marks the test as failed, but
    // the caller carries on with the value unset.
    void SetBuiltinVector(const char* name, const Vector4f& value)
    {
        int index = 0;
        ASSERT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        Device().GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // Applies the key's program with the built-in values and identity state matrices, then draws.
    void DrawGenerated(const FixedFunctionStateGLES20& key)
    {
        // The identity matrices are uploaded after ApplyUniforms, replacing whatever it gave those
        // uniforms, so the clip-space triangle reaches the target unmoved.
        FixedFunctionProgramGLES20& program = GetFixedFunctionProgram(key);
        ASSERT_NE(0u, program.GetGLProgram());
        program.ApplyUniforms(*Hueform::GetGlobalProperties());
        for (const BuiltinMatrixParamBinding& binding : program.GetParams().GetBuiltinMatrixParams().entries)
        {
            // GL gives location -1 to a uniform that is not active in the linked program, so there
            // is nothing to fill.
            if (binding.location == -1)
                continue;
            // A 3x3 uniform needs its own upload call; glUniformMatrix4fv on it would be a GL
            // error.
            if (binding.rows == 3)
            {
                const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
                glUniformMatrix3fv(binding.location, 1, GL_FALSE, identity3);
            }
            else
                glUniformMatrix4fv(binding.location, 1, GL_FALSE, Matrix4x4f::identity.m_Data);
        }
        DrawClipSpaceTriangle();
    }
};

// A key value of 0 means that the program gets no alpha test. On the PowerVR and Adreno names a
// greater test against 0.005 is dropped, whereas 0.02 keeps it on PowerVR and llvmpipe keeps it
// even at 0.005. An always test discards nothing, so it too becomes 0, while never has to stay.
TEST_F(DrawPreparation, AlphaTestInTheKey)
{
    struct Case
    {
        const char* renderer;
        int function;
        float reference;
        int key;
    } cases[] = {
        {"PowerVR SGX 543", kFuncGreater, 0.005F, 0},
        {"Adreno (TM) 320", kFuncGreater, 0.005F, 0},
        {"PowerVR SGX 543", kFuncGreater, 0.02F, kFuncGreater},
        {"llvmpipe", kFuncGreater, 0.005F, kFuncGreater},
        {"llvmpipe", kFuncNever, 0.5F, kFuncNever},
        {"llvmpipe", kFuncAlways, 0.5F, 0},
        {"llvmpipe", kFuncLess, 0.5F, kFuncLess},
    };
    for (const Case& c : cases)
    {
        RecreateDeviceWithRenderer(c.renderer);
        SetAlphaTest(c.function, c.reference);
        EXPECT_EQ(c.key, BuildFixedFunctionKeyGLES20(Device().GetState(), 0).alphaTest) << c.renderer << " " << c.function;
    }
}

TEST_F(DrawPreparation, LightsAndFogInTheKey)
{
    // The state is filled by hand and passed straight to the key builder, so no draw is involved;
    // the builder's second argument is the fog mode.
    DeviceStateGLES20 state;
    state.Invalidate();
    state.lighting = 1;
    state.separateSpecular = 0;
    state.colorMaterial = 0;
    state.vertexLightCount = 2;
    state.lightType[0] = kLightDirectional;
    state.lightType[1] = kLightPoint;
    FixedFunctionStateGLES20 key = BuildFixedFunctionKeyGLES20(state, -1);
    // With a point light among the two, the key holds 4 lights rather than 2. Further down, two
    // directional lights keep the exact count of 2.
    EXPECT_EQ(4, key.lightCount);
    EXPECT_FALSE(key.onlyDirectionalLights);
    EXPECT_FALSE(key.specularEnabled);
    // A fog mode of -1 ends up as 0 in the key, while the 3 passed below is kept as it is.
    EXPECT_EQ(0, key.fogMode);

    state.lightType[1] = kLightDirectional;
    state.colorMaterial = 2;
    key = BuildFixedFunctionKeyGLES20(state, 3);
    EXPECT_EQ(2, key.lightCount);
    EXPECT_TRUE(key.onlyDirectionalLights);
    EXPECT_TRUE(key.useVertexColorAsAmbientAndDiffuse);
    EXPECT_EQ(3, key.fogMode);

    // Colour material mode 5 is not supported: it is logged once and leaves both vertex colour
    // flags off, so the key can still be used.
    LogCapture log;
    state.colorMaterial = 5;
    key = BuildFixedFunctionKeyGLES20(state, 0);
    EXPECT_EQ(1, log.Count("Unsupported color material mode"));
    EXPECT_FALSE(key.useVertexColorAsAmbientAndDiffuse || key.useVertexColorAsEmission);

    state.lighting = 0;
    key = BuildFixedFunctionKeyGLES20(state, 0);
    // With lighting off the flag reads true although separateSpecular is still 0, and the two
    // lights left in the state no longer count.
    EXPECT_TRUE(key.specularEnabled);
    EXPECT_EQ(0, key.lightCount);
    EXPECT_FALSE(key.lightingEnabled);
}

// Collects 41 keys, most of them varying one feature from the defaults, and links a program for
// each: 8 for lights, 12 for texture generation, 1 for two reflecting units, 3 for fog, 7 for
// alpha tests and 10 for combiners.
TEST_F(DrawPreparation, GeneratedTextsCompileAndLink)
{
    const uint32_t modulate = Combiner(1, 0, 1, 0, 0);
    std::vector<FixedFunctionStateGLES20> keys;
    // Specular goes with the even light counts and vertex colour emission with three lights, so
    // these variants are covered without a loop of their own.
    for (int lights = 1; lights <= 4; ++lights)
    {
        for (bool directional : {true, false})
        {
            FixedFunctionStateGLES20 key;
            key.lightingEnabled = true;
            key.lightCount = int8_t(lights);
            key.onlyDirectionalLights = directional;
            key.specularEnabled = lights % 2 == 0;
            key.useVertexColorAsEmission = lights == 3;
            keys.push_back(key);
        }
    }
    // Unit 1 carries the generation mode while unit 0 stays plain. The vector stores copies, so
    // the same key can be pushed for a 2D texture and then changed and pushed again for a cube
    // map.
    for (int texGen = 0; texGen <= 5; ++texGen)
    {
        FixedFunctionStateGLES20 key;
        key.texUnitCount = 2;
        key.texUnitGen[1] = texGen;
        key.texUnitColorCombiner[0] = key.texUnitAlphaCombiner[0] = modulate;
        key.texUnitColorCombiner[1] = key.texUnitAlphaCombiner[1] = modulate;
        keys.push_back(key);
        key.texUnitCube[1] = true;
        keys.push_back(key);
    }
    // Two units reflecting through cube maps, each with names of its own.
    FixedFunctionStateGLES20 reflections;
    reflections.texUnitCount = 2;
    for (int unit = 0; unit < 2; ++unit)
    {
        reflections.texUnitCube[unit] = true;
        reflections.texUnitGen[unit] = 4;
        reflections.texUnitColorCombiner[unit] = reflections.texUnitAlphaCombiner[unit] = modulate;
    }
    keys.push_back(reflections);
    for (int fog = 1; fog <= 3; ++fog)
    {
        FixedFunctionStateGLES20 key;
        key.fogMode = int8_t(fog);
        keys.push_back(key);
    }
    // Starts at 1 because 0 in the key stands for no alpha test.
    for (int alpha = 1; alpha <= 7; ++alpha)
    {
        FixedFunctionStateGLES20 key;
        key.alphaTest = int8_t(alpha);
        key.useUniformInsteadOfVertexColor = true;
        keys.push_back(key);
    }
    const uint32_t combiners[] = {Combiner(1, 0, 0, 0, 0), modulate, Combiner(1, 0, 2, 3, 1, 2), Combiner(1, 2, 3, 2, 0, 4),
                                  Combiner(1, 3, 4, 0, 2), Combiner(1, 0, 0x80, 0, 0), Combiner(1, 0, 6, 0, 0), Combiner(1, 0, 7, 0, 0),
                                  Combiner(1, 0, 0xA1, 0, 0), Combiner(2, 0, 0xE3, 3, 0)};
    // Only the colour combiner varies; alpha stays at modulate, so a failure points at the colour
    // operation.
    for (uint32_t color : combiners)
    {
        FixedFunctionStateGLES20 key;
        key.texUnitCount = 1;
        key.texUnitColorCombiner[0] = color;
        key.texUnitAlphaCombiner[0] = modulate;
        keys.push_back(key);
    }
    // On failure both generated texts are printed, as the key itself would not show what went
    // wrong.
    for (const FixedFunctionStateGLES20& key : keys)
        EXPECT_TRUE(Links(key)) << GenerateFixedFunctionVertexGlsl(key) << GenerateFixedFunctionFragmentGlsl(key);
}

// The first lookup builds the program outside the counter, so the equal key must then create
// nothing. Changing only the colour combiner alters the fragment text but not the vertex text: a
// new program is needed, yet just one shader is created for it.
TEST_F(DrawPreparation, CombinerChangeReusesTheVertexShader)
{
    FixedFunctionStateGLES20 key;
    key.texUnitCount = 1;
    key.texUnitColorCombiner[0] = key.texUnitAlphaCombiner[0] = Combiner(1, 0, 1, 0, 0);
    Links(key);
    GLCallCounter counter;
    FixedFunctionProgramGLES20& again = GetFixedFunctionProgram(key);
    EXPECT_EQ(0, counter.Count(GLCallCounter::kCreateProgram));
    key.texUnitColorCombiner[0] = Combiner(1, 0, 0, 0, 0);
    FixedFunctionProgramGLES20& changed = GetFixedFunctionProgram(key);
    EXPECT_NE(&again, &changed);
    EXPECT_EQ(1, counter.Count(GLCallCounter::kCreateShader));
    EXPECT_EQ(1, counter.Count(GLCallCounter::kCreateProgram));
    EXPECT_NE(0u, changed.GetGLProgram());
}

// The first draw may generate the program and is left uncounted. The second has the same state and
// must find that program again, though it still uploads its matrix.
TEST_F(DrawPreparation, EqualStateDrawsGenerateOneProgram)
{
    Device().BeforeDrawCall(false);
    GLCallCounter counter;
    Device().BeforeDrawCall(false);
    EXPECT_EQ(0, counter.Count(GLCallCounter::kCreateProgram));
    EXPECT_EQ(0, counter.Count(GLCallCounter::kCreateShader));
    // The plain key binds the projection product only.
    EXPECT_EQ(1, counter.Count(GLCallCounter::kUniformMatrix4fv));
}

TEST_F(DrawPreparation, AlphaTestDiscardsOnTheTarget)
{
    const float clear[4] = {0, 0, 1, 1};
    Device().Clear(kGfxClearColor, clear, 1.0F, 0);
    const float color[4] = {1, 0, 0, 0.25F};
    Device().SetColor(color);
    // Without a vertex colour the program takes the colour given to SetColor, which is what makes
    // the tested alpha known.
    Device().SetVertexColorPresent(false);
    SetAlphaTest(kFuncGreater, 0.5F);
    Device().BeforeDrawCall(false);
    DrawClipSpaceTriangle();
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    SetAlphaTest(kFuncLess, 0.5F);
    Device().BeforeDrawCall(false);
    DrawClipSpaceTriangle();
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 64}));

    // Never passes no fragment at all.
    Device().Clear(kGfxClearColor, clear, 1.0F, 0);
    SetAlphaTest(kFuncNever, 0.5F);
    Device().BeforeDrawCall(false);
    DrawClipSpaceTriangle();
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

// One text holds both stages, divided by the VERTEX and FRAGMENT macros. The fragment outputs
// _Extra alone, which keeps that uniform active and its location valid.
const char kExtraProgram[] =
    "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\nvoid main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _Extra;\nvoid main() { gl_FragColor = _Extra; }\n#endif\n";

// A property block set on the device lasts for the next draw only. The first draw uploads green 1
// from the block; the second has no block and the sheet holds no _Extra, so the uniform must go
// back to 0 instead of keeping its old value.
TEST_F(DrawPreparation, QueuedPropertiesApplyToOneDraw)
{
    CompiledPassProgram* pass = new CompiledPassProgram;
    pass->ResizeParameterSets(false);
    pass->program = new GlslGpuProgramGLES20(pass, kExtraProgram);
    ASSERT_TRUE(pass->program->IsSupported());
    Hueform::PropertySheet sheet;
    Device().SetShaders(pass, nullptr, &sheet);
    EXPECT_TRUE(Device().IsShaderActive());

    RendererPropertyBlock block;
    const float extra[4] = {0.0F, 1.0F, 0.0F, 1.0F};
    block.AddVector(FastPropertyName("_Extra").index, extra);
    Device().SetMaterialProperties(block);
    // The uniform is read straight from the GL program, so the test sees what was uploaded and
    // needs no pixels.
    const GLuint program = static_cast<GlslGpuProgramGLES20*>(pass->program)->GetGLProgram(0);
    const GLint location = glGetUniformLocation(program, "_Extra");
    float value[4] = {};
    Device().BeforeDrawCall(false);
    glGetUniformfv(program, location, value);
    EXPECT_EQ(1.0F, value[1]);
    Device().BeforeDrawCall(false);
    glGetUniformfv(program, location, value);
    EXPECT_EQ(0.0F, value[1]);

    // Destroying the current program leaves the next draw to the emulation.
    Device().DestroySubProgram(pass);
    EXPECT_FALSE(Device().IsShaderActive());
    Device().BeforeDrawCall(false);
}

// The vertex shader multiplies by both texture matrices, so the linker keeps both uniforms and
// each can be read back.
TEST_F(DrawPreparation, TextureMatricesFollowTheTexGenMode)
{
    CompiledPassProgram* pass = new CompiledPassProgram;
    pass->ResizeParameterSets(false);
    GlslGpuProgramGLES20* glsl = new GlslGpuProgramGLES20(pass,
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_texture0;\nuniform mat4 glstate_matrix_texture1;\n"
        "void main() { gl_Position = glstate_matrix_texture0 * glstate_matrix_texture1 * _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    pass->program = glsl;
    ASSERT_TRUE(glsl->IsSupported());
    Device().SetShaders(pass, nullptr, nullptr);
    const GLuint program = glsl->GetGLProgram(0);

    // The view scales x by 2 and moves it by 5, and the unit matrix scales y by 3. Each factor
    // thus shows up in an element of its own and tells which matrices went into the product.
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 0) = 2.0F;
    view.Get(0, 3) = 5.0F;
    Device().SetViewMatrix(view.m_Data);
    Matrix4x4f unitMatrix = Matrix4x4f::identity;
    unitMatrix.Get(1, 1) = 3.0F;
    // Only unit 0 gets a texture, so the active unit count ends there and unit 1 is expected to
    // hold the identity.
    Device().SetTexture(0, 1, kTexDim2D);

    struct Case
    {
        int texGen;
        float m00, m11, m03;
    } cases[] = {
        {0, 1.0F, 3.0F, 0.0F},       // the unit matrix
        {3, 2.0F, 3.0F, 5.0F},       // unit x world-view
        {4, 2.0F, 1.0F, 0.0F},       // world-view over the world's first column, no translation
    };
    for (const Case& c : cases)
    {
        Device().SetTextureTransform(0, kTexDim2D, c.texGen, false, unitMatrix.m_Data);
        Device().BeforeDrawCall(false);
        float m[16] = {};
        glGetUniformfv(program, glGetUniformLocation(program, "glstate_matrix_texture0"), m);
        // The matrix is read in column-major order: m[0] and m[5] are the x and y scale, and m[12]
        // is the x translation.
        EXPECT_FLOAT_EQ(c.m00, m[0]) << c.texGen;
        EXPECT_FLOAT_EQ(c.m11, m[5]) << c.texGen;
        EXPECT_FLOAT_EQ(c.m03, m[12]) << c.texGen;
        // Unit 1 is above the active unit count.
        glGetUniformfv(program, glGetUniformLocation(program, "glstate_matrix_texture1"), m);
        EXPECT_EQ(0, memcmp(m, Matrix4x4f::identity.m_Data, sizeof(m))) << c.texGen;
    }
    // The shaders are unset first because the device still refers to the pass that is destroyed
    // next.
    Device().SetShaders(nullptr, nullptr, nullptr);
    DestroyCompiledPassProgram(pass);
}
// Generated programs on the target, their built-in uniforms filled by hand.
TEST_F(DrawPreparation, ModulateCombinerMultipliesTextureAndColor)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texel[4] = {255, 128, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // No array feeds attribute 3, so every vertex gets this constant coordinate, the middle of the
    // single texel.
    glVertexAttrib4f(3, 0.5F, 0.5F, 0.0F, 1.0F);

    FixedFunctionStateGLES20 key;
    key.texUnitCount = 1;
    key.texUnitColorCombiner[0] = key.texUnitAlphaCombiner[0] = Combiner(1, 0, 1, 0, 0);
    key.useUniformInsteadOfVertexColor = true;
    // Red is 1.0 * 0.5 and green is 128 / 255 * 1.0, both close to 128, and blue is 0 * 1.0. The
    // tolerance of 1 allows for rounding 127.5 either way.
    SetBuiltinVector("_glesFFColor", Vector4f(0.5F, 1.0F, 1.0F, 1.0F));
    DrawGenerated(key);
    const std::array<uint8_t, 4> pixel = ReadPixel(8, 8);
    EXPECT_NEAR(128, pixel[0], 1);
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_EQ(0, pixel[2]);
    glDeleteTextures(1, &texture);
}

// The first half draws red with alpha 0.25 against a reference of 0.5, so every fragment is
// discarded and the blue clear remains. The second half checks the diffuse term with the light in
// front of the surface and then behind it.
TEST_F(DrawPreparation, AlphaTestDiscardsAndDirectionalLightShades)
{
    const float blue[4] = {0, 0, 1, 1};
    Device().Clear(kGfxClearColor, blue, 1.0F, 0);
    FixedFunctionStateGLES20 discarding;
    discarding.alphaTest = 5;
    discarding.useUniformInsteadOfVertexColor = true;
    SetBuiltinVector("_glesFFColor", Vector4f(1, 0, 0, 0.25F));
    SetBuiltinVector("_glesAlphaTestReference", Vector4f(0.5F, 0.5F, 0.5F, 0.5F));
    DrawGenerated(discarding);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    FixedFunctionStateGLES20 lit;
    lit.lightingEnabled = true;
    lit.specularEnabled = false;
    lit.onlyDirectionalLights = true;
    lit.lightCount = 1;
    lit.useUniformInsteadOfVertexColor = true;
    // The constant normal faces +z. A light position with w = 0 is a direction, so the light at
    // (0, 0, 1) meets the surface head on and gives the full red diffuse; at (0, 0, -1) the dot
    // product is -1 and adds nothing.
    glVertexAttrib3f(2, 0.0F, 0.0F, 1.0F);
    SetBuiltinVector("_glesFrontMaterial.emission", Vector4f(0, 0, 0, 1));
    SetBuiltinVector("_glesFrontMaterial.ambient", Vector4f(0, 0, 0, 1));
    SetBuiltinVector("_glesFrontMaterial.diffuse", Vector4f(1, 0, 0, 1));
    SetBuiltinVector("corvid_LightColor0", Vector4f(1, 1, 1, 1));
    SetBuiltinVector("corvid_LightPosition0", Vector4f(0, 0, 1, 0));
    DrawGenerated(lit);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Light from behind the surface: only emission and ambient remain.
    SetBuiltinVector("corvid_LightPosition0", Vector4f(0, 0, -1, 0));
    DrawGenerated(lit);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}
} // namespace
