/*
 * Takes a material from shader text to pixels and reads the result back from the GL target. Class
 * registration runs once for the process, in a global environment, because the test creates engine
 * objects of those classes. The fixture then makes its device the global one, and DrawWith clears,
 * applies the material's pass and draws one triangle. TearDown destroys materials and shaders
 * while that device is still set, and only then lets the base fixture take it down.
 */
#include <GLES2/gl2.h>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/GLNameTexture.h"

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
class MaterialClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The ID limit comes first, then the classes, and the registry is initialised last, once
        // they are all registered.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Shader>();
        RegisterTestClass<Corvid::Material>();
        InitializeClassRegistry();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new MaterialClassEnvironment);

class MaterialReadback : public GLES20DeviceFixture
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
        DestroyAllObjectsOf({kClassIDMaterial, kClassIDShader}, Shader::GetDefaultShader());
        Shader::DestroyErrorShader();
        ClearFixedFunctionProgramCaches();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    void DrawWith(Corvid::Material& material)
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearAll, black, 1.0F, 0);
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity.m_Data);
        Device().SetWorldMatrix(Matrix4x4f::identity.m_Data);
        material.ApplyPassState(0, 0);
        // One triangle covering the target, through the device's own vertex path.
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
        // Along the long edge x + y = 2, which passes through (1, 1), so this single triangle
        // holds the entire -1 to 1 square.
        Device().ImmediateBegin(kPrimitiveTriangles);
        for (const auto& corner : corners)
        {
            // The vertices share one coordinate, so every pixel samples the same point of the
            // texture.
            Device().ImmediateTexCoordAll(0.5F, 0.5F, 0.0F);
            Device().ImmediateVertex(corner[0], corner[1], 0.5F);
        }
        Device().ImmediateEnd();
    }
};

TEST_F(MaterialReadback, TextureTimesColourThenTheNewColour)
{
    Shader* shader = NewObject<Shader>();
    // Whatever the parse prints is captured and dropped, which keeps it out of the test output.
    testing::internal::CaptureStdout();
    shader->SetScriptText(
        "Shader \"Test/Textured\" {\n"
        "  Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} }\n"
        "  SubShader { Pass { Cull Off Color [_Color] SetTexture [_MainTex] { combine texture * primary } } }\n"
        "}\n");
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(shader->IsSupported());

    GLNameTexture texture;
    const uint8_t texel[4] = {255, 128, 0, 255};
    texture.Fill(texel);
    Corvid::Material* material = Corvid::Material::NewForShader(shader, 0);
    material->SetTexture(FastPropertyName("_MainTex"), &texture);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5F, 1.0F, 1.0F, 1.0F));
    DrawWith(*material);
    std::array<uint8_t, 4> pixel = ReadPixel(8, 8);
    // Red is 255 * 0.5 = 127.5, which may round either way, hence the tolerance of 1. Green is 128
    // * 1 and blue 0 * 1.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);

    // Only the colour changes between the draws. Red falling to 0 while green stays at 128 shows
    // that applying the pass again picks up the new value.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.0F, 1.0F, 1.0F, 1.0F));
    DrawWith(*material);
    pixel = ReadPixel(8, 8);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    // The texture is a local, while the material lives until TearDown, so the reference is dropped
    // before the texture goes out of scope.
    material->SetTexture(FastPropertyName("_MainTex"), nullptr);
}
}
