/*
 * Draws with programs generated from fixed-function state keys and checks the colour that reaches
 * the target. A test fills a key, sets built-in vectors by name and calls Draw, which gets the
 * program for the key, applies the values and sets the matrices itself. Normals and texture
 * coordinates come from constant vertex attributes instead of arrays. Built-in values stay in the
 * device between draws, so a later draw in the same test sets just what changes.
 */
#include <gtest/gtest.h>
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"

namespace
{
// Generated programs drawn on the target, with their built-in uniforms filled by hand.
class GeneratedProgramReadback : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
    }
    void TearDown() override
    {
        ClearFixedFunctionProgramCaches();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    // The assertion leaves only this helper: after an unknown name the value is not set, and the
    // test runs on, marked as failed.
    void SetBuiltinVector(const char* name, const Vector4f& value)
    {
        int index = 0;
        ASSERT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        Device().GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // Applies the key's program with the built-in values and identity state matrices, then draws.
    void Draw(const FixedFunctionStateGLES20& key)
    {
        FixedFunctionProgramGLES20& program = GetFixedFunctionProgram(key);
        ASSERT_NE(0u, program.GetGLProgram());
        program.ApplyUniforms(*Hueform::GetGlobalProperties());
        // glUniform calls write to the program in use, so the matrices follow ApplyUniforms.
        for (const BuiltinMatrixParamBinding& binding : program.GetParams().GetBuiltinMatrixParams().entries)
        {
            // A location of -1 stands for a uniform that the linked program does not have.
            if (binding.location == -1)
                continue;
            // The call must match the declared type: GL rejects a 4x4 upload to a mat3.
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

uint32_t Modulate()
{
    // A = texture colour, B = previous colour.
    return 1u << 24 | 1u << 16 | 1u << 8;
}

TEST_F(GeneratedProgramReadback, ModulateCombinerMultipliesTextureAndColor)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texel[4] = {255, 128, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // With no array for attribute 3, every vertex gets this constant: the middle of the single
    // texel.
    glVertexAttrib4f(3, 0.5F, 0.5F, 0.0F, 1.0F);

    FixedFunctionStateGLES20 key;
    key.texUnitCount = 1;
    key.texUnitColorCombiner[0] = key.texUnitAlphaCombiner[0] = Modulate();
    key.useUniformInsteadOfVertexColor = true;
    SetBuiltinVector("_glesFFColor", Vector4f(0.5F, 1.0F, 1.0F, 1.0F));
    Draw(key);
    const std::array<uint8_t, 4> pixel = ReadPixel(8, 8);
    // Red is 1.0 * 0.5 = 127.5 of 255, which may round either way, hence the tolerance of 1. Green
    // is 128 * 1.0, and blue is 0 * 1.0, exactly 0.
    EXPECT_NEAR(128, pixel[0], 1);
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_EQ(0, pixel[2]);
    glDeleteTextures(1, &texture);
}

TEST_F(GeneratedProgramReadback, AlphaTestDiscardsAndDirectionalLightShades)
{
    const float blue[4] = {0, 0, 1, 1};
    Device().Clear(kGfxClearColor, blue, 1.0F, 0);
    FixedFunctionStateGLES20 discarding;
    discarding.alphaTest = 5;
    discarding.useUniformInsteadOfVertexColor = true;
    SetBuiltinVector("_glesFFColor", Vector4f(1, 0, 0, 0.25F));
    SetBuiltinVector("_glesAlphaTestReference", Vector4f(0.5F, 0.5F, 0.5F, 0.5F));
    Draw(discarding);
    // The alpha of 0.25 fails against the reference of 0.5, so the red fragment is dropped and the
    // blue clear colour stays.
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    FixedFunctionStateGLES20 lit;
    lit.lightingEnabled = true;
    lit.specularEnabled = false;
    lit.onlyDirectionalLights = true;
    lit.lightCount = 1;
    lit.useUniformInsteadOfVertexColor = true;
    glVertexAttrib3f(2, 0.0F, 0.0F, 1.0F);
    SetBuiltinVector("_glesFrontMaterial.emission", Vector4f(0, 0, 0, 1));
    SetBuiltinVector("_glesFrontMaterial.ambient", Vector4f(0, 0, 0, 1));
    SetBuiltinVector("_glesFrontMaterial.diffuse", Vector4f(1, 0, 0, 1));
    SetBuiltinVector("corvid_LightColor0", Vector4f(1, 1, 1, 1));
    // A w of 0 makes this a direction. Its dot product with the normal (0, 0, 1) is 1, so the full
    // red diffuse colour shows.
    SetBuiltinVector("corvid_LightPosition0", Vector4f(0, 0, 1, 0));
    Draw(lit);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Light from behind the surface: only emission and ambient remain.
    SetBuiltinVector("corvid_LightPosition0", Vector4f(0, 0, -1, 0));
    // The dot product is now -1 and counts as 0. The target still holds red from the draw before,
    // so black proves that this draw wrote the pixel.
    Draw(lit);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}
} // namespace
