// Passes built from shader text, applied through the ES 2.0 device and drawn with
// immediate mode into the fixture's target.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderRuntime.h"
#include "Tests/Support/ShaderClasses.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineObjects.h"

namespace
{
class ShaderPassDraw : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
        Device().SetWorldMatrix(Matrix4x4f::identity.m_Data);
        Device().SetProjectionMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        // The shaders are destroyed while their device is still set. The default shader is not in
        // this list, hence the separate call after it.
        m_Shaders.clear();
        Shader::DestroyErrorShader();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    // Parses the text, finishes the shader with PostParse and keeps it in m_Shaders, so the
    // returned reference is good until TearDown. The parse tree is dropped on return; the shader
    // outlives it.
    IntShader& Build(const std::string& text)
    {
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        IntShader* shader = ParseShaderSource(text.c_str(), text.size(), parsed, errors, Device().GetRenderer());
        EXPECT_NE(nullptr, shader) << text;
        shader->PostParse();
        m_Shaders.emplace_back(shader);
        return *shader;
    }

    void Clear(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
    }

private:
    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};

TEST_F(ShaderPassDraw, TheErrorShaderDrawsMagenta)
{
    Shader* shader = Shader::GetDefaultShader();
    // The target is black and the quad white, so magenta can only be the shader's own colour.
    Clear(0, 0, 0, 1);
    Hueform::PropertySheet* sheet = shader->MakeProperties();
    EXPECT_NE(nullptr, shader->ApplyPass(0, 0, *sheet));
    DrawImmediateQuad(1, 1, 1, 1);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 255, 255}));
    sheet->Release();
}

TEST_F(ShaderPassDraw, AFixedFunctionPassBlendsOverTheClearedTarget)
{
    // The combiner outputs the constant alone, so neither the quad's white nor a texture for
    // _Dummy affects the result.
    IntShader& shader = Build(
        "Shader \"Half\" { Properties { _Tint (\"Tint\", Color) = (1, 0, 0, 0.5) }"
        " SubShader { Pass { ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha"
        " SetTexture [_Dummy] { constantColor [_Tint] combine constant } } } }");
    Clear(0, 0, 1, 1);
    Hueform::PropertySheet* sheet = shader.MakeProperties();
    shader.GetSubShader(0).GetPass(0)->Apply(*sheet);
    DrawImmediateQuad(1, 1, 1, 1);
    const std::array<uint8_t, 4> pixel = ReadPixel(8, 8);
    // Red is 1 * 0.5 and blue 1 * (1 - 0.5), both 127.5 out of 255. The tolerance of 1 allows for
    // rounding in either direction.
    EXPECT_NEAR(128, pixel[0], 1);
    EXPECT_EQ(0, pixel[1]);
    EXPECT_NEAR(127, pixel[2], 1);
    sheet->Release();
}

TEST_F(ShaderPassDraw, AGlslPassReadsAUniformFromTheSheet)
{
    // The vp program carries both stages, split by VERTEX and FRAGMENT, while fp holds just the
    // header. Positions pass through untransformed, so the quad has to be in clip space already.
    IntShader& shader = Build(
        "Shader \"Glsl\" { Properties { _Shade (\"Shade\", Color) = (0, 1, 0, 1) }"
        " SubShader { Pass { ZTest Always Cull Off Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n"
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform lowp vec4 _Shade;\nvoid main() { gl_FragColor = _Shade; }\n#endif\n\" } }"
        " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }");
    Clear(0, 0, 0, 1);
    Hueform::PropertySheet* sheet = shader.MakeProperties();
    // The property's default is green and this is cyan, so the 255 in blue shows that the uniform
    // came from the sheet's changed value.
    sheet->SetVector(FastPropertyName("_Shade"), Vector4f(0, 1, 1, 1));
    shader.GetSubShader(0).GetPass(0)->Apply(*sheet);
    DrawImmediateQuad(1, 1, 1, 1);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 255, 255, 255}));
    sheet->Release();
}
} // namespace
