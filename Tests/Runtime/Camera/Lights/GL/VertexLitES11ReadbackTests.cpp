// A camera's vertex-lit frame on the ES 1.1 device: fixed-function passes (a plain one
// and the built-in textured lit shaders) lit by GL's own lights, the sky from
// fixed-function passes.
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Renderer.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/GLNameTexture.h"

namespace
{
typedef std::array<uint8_t, 4> Pixel;

const char kSkyShader[] = "Shader \"Sky\" { SubShader { Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) }"
                          " Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) } Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) }"
                          " Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) } Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) }"
                          " Pass { ZWrite Off Cull Off Fog { Mode Off } Color (0,1,1,1) } } }";
const char kLitShader[] = "Shader \"Lit\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } Cull Off"
                          " Material { Diffuse (1,1,1,1) Ambient (1,1,1,1) } Lighting On } } }";

class VertexLitES11Readback : public CameraFrameFixture<GLES11DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES11DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        buildSettings = Make<BuildSettings>();
        SetManagerByIndex(kManagerBuildSettings, buildSettings);
        Renderer::InitializeIdentityTransform();
        renderSettings->SetAmbientLight(ColorRGBAf(0.2F, 0.0F, 0.0F, 1.0F));
        renderSettings->SetSkyboxMaterial(MakeMaterial(MakeShader(kSkyShader)));
        camera = MakeCamera();
        camera->SetAspect(1.0F);
        camera->SetClearFlags(kClearSkybox);
    }
    void TearDown() override
    {
        for (MeshRenderer* renderer : meshRenderers)
            renderer->GetGameObject().MakeInactive(0);
        TearDownFrame();
        SetManagerByIndex(kManagerBuildSettings, nullptr);
        UpdateAllPendingRenderers();
        Renderer::CleanupIdentityTransform();
        SetOnscreenFramebuffer(0);
        GLES11DeviceFixture::TearDown();
    }

    void AddLight(int type, const Vector3f& position, const ColorRGBAf& color)
    {
        Corvid::GameObject* gameObject = MakeGameObject("Light");
        gameObject->QueryComponent<Transform>()->SetPosition(position);
        Light* light = AddComponent<Light>(*gameObject);
        light->SetType(type);
        light->SetColor(color);
        light->SetRange(50.0F);
        gameObject->MakeActive();
        light->WakeUp(0);
    }
    // A 2 x 2 quad facing the camera five units ahead, wound and with its normals towards
    // the camera, with the plain lit material or another.
    MeshRenderer& AddQuad(Corvid::Material* material = nullptr)
    {
        Mesh* mesh = Make<Mesh>();
        const Vector3f positions[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        const uint32_t triangles[] = {0, 2, 1, 1, 2, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetSubMeshIndices32(triangles, 6, 0, false);
        mesh->RecalculateBounds();
        Corvid::GameObject* gameObject = MakeGameObject("Mesh");
        gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
        AddComponent<MeshFilter>(*gameObject)->SetSharedMeshObject(mesh);
        MeshRenderer* renderer = AddComponent<MeshRenderer>(*gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(material != nullptr ? material : MakeMaterial(MakeShader(kLitShader))));
        gameObject->MakeActive();
        meshRenderers.push_back(renderer);
        return *renderer;
    }
    Pixel RenderScene()
    {
        UpdateAllPendingRenderers();
        camera->Cull();
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
        return ReadPixel(kSize / 2, kSize / 2);
    }
    static void ExpectPixel(const Pixel& expected, const Pixel& actual, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(int(expected[size_t(i)]), int(actual[size_t(i)]), 2) << what << ", channel " << i;
    }

    BuildSettings* buildSettings = nullptr;
    Camera* camera = nullptr;
    std::vector<MeshRenderer*> meshRenderers;
};

TEST_F(VertexLitES11Readback, TheCameraTakesTheVertexLitPathAndGLLightsTheMesh)
{
    // The sun shines along +z onto the quad looking back at the camera.
    AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, 0.5F, 0.0F, 1.0F));
    MeshRenderer& quad = AddQuad();
    EXPECT_EQ(camera->GetRenderingPath(), kRenderingPathVertexLit);
    // The device ambient is the scene's at half strength; N.L is 1.
    const Pixel lit = {26, 128, 0, 255};
    ExpectPixel(lit, RenderScene(), "facing the sun");
    ExpectPixel({0, 255, 255, 255}, ReadPixel(0, 0), "sky");
    // Turned away its normals face +z: the ambient alone.
    quad.GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265F));
    ExpectPixel({26, 0, 0, 255}, RenderScene(), "turned away");
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

// The built-in lit shaders as the ES 2.0 device draws them on the forward path: the
// face towards the sun shows the ambient plus the diffuse term (white texture,
// combined with the lighting at double strength); the face turned away is culled.
TEST_F(VertexLitES11Readback, TheBuiltinLitShadersAreLitByTheSunAsOnES20)
{
    const float sunGreen = 0.25F, ambientRed = 0.2F;
    AddLight(kLightDirectional, Vector3f(0, 0, -10), ColorRGBAf(0.0F, sunGreen, 0.0F, 1.0F));
    const uint8_t ambient = uint8_t(std::lround(2.0F * 0.5F * ambientRed * 255.0F));
    const Pixel facingSun = {ambient, uint8_t(std::lround(2.0F * sunGreen * 255.0F)), 0, 255};
    const char* root = getenv("CORVID_SOURCE_DIR");
    ASSERT_NE(nullptr, root);
    GLNameTexture white;
    const uint8_t texel[4] = {255, 255, 255, 255};
    white.Fill(texel);
    for (const char* file : {"Normal-Diffuse.shader", "Normal-VertexLit.shader"})
    {
        SCOPED_TRACE(file);
        std::string text;
        ASSERT_TRUE(ReadFileToString(std::string(root) + "/Content/Resources/" + file, text));
        Corvid::Material* material = MakeMaterial(MakeShader(text));
        // No highlight, so that the face shows the diffuse term alone.
        material->SetColor(FastPropertyName("_SpecColor"), ColorRGBAf(0, 0, 0, 0));
        material->SetTexture(FastPropertyName("_MainTex"), &white);
        MeshRenderer& quad = AddQuad(material);
        ExpectPixel(facingSun, RenderScene(), "facing the sun");
        ExpectPixel({0, 255, 255, 255}, ReadPixel(0, 0), "sky");
        quad.GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265F));
        ExpectPixel({0, 255, 255, 255}, RenderScene(), "turned away");
        quad.GetGameObject().MakeInactive(0);
        material->SetTexture(FastPropertyName("_MainTex"), nullptr);
    }
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}
}
