// A camera's vertex-lit frame on the ES 1.1 device: an untextured fixed-function
// pass lit by GL's own lights, the sky from fixed-function passes.
#include <array>
#include <cmath>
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
#include "Tests/Support/CameraFrameSupport.h"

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
    // A 2 x 2 quad facing the camera five units ahead, its normals towards the camera.
    MeshRenderer& AddQuad()
    {
        Mesh* mesh = Make<Mesh>();
        const Vector3f positions[] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
        const Vector3f normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetSubMeshIndices32(triangles, 6, 0, false);
        mesh->RecalculateBounds();
        Corvid::GameObject* gameObject = MakeGameObject("Mesh");
        gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 5));
        AddComponent<MeshFilter>(*gameObject)->SetSharedMeshObject(mesh);
        MeshRenderer* renderer = AddComponent<MeshRenderer>(*gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(MakeMaterial(MakeShader(kLitShader))));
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
}
