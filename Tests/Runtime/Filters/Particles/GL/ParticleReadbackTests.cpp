// Particles drawn through a camera's frame on Mesa and read back from the 16 x 16
// test target: billboards, stretched and mesh particles, depth sorting and the
// emitter's renderer.
#include <cmath>
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/ParticleObjects.h"

CORVID_CAMERA_FRAME_CLASSES_WITH(&RegisterParticleClassCallbacks)

namespace
{
typedef std::array<uint8_t, 4> Pixel;

// Vertex colours as they are; the last drawn particle wins where two overlap.
const char* const kVertexColourShader =
    "Shader \"VertexColour\" { SubShader { Pass { Cull Off ZWrite Off ZTest Always Lighting Off"
    " BindChannels { Bind \"Color\", color Bind \"Vertex\", vertex } } } }";

const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kGreen(0, 255, 0, 255);

class ParticleReadback : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        material = MakeMaterial(MakeShader(kVertexColourShader));
        // At the origin looking down +z, so 10 units ahead one pixel spans about 0.72 units.
        camera = MakeCamera();
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        camera->SetAspect(1.0F);
    }
    void TearDown() override
    {
        ClearList(ParticleSystem::GetPlayingList());
        TearDownFrame();
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    template<class RendererClass>
    RendererClass* AddRenderer(Corvid::GameObject& gameObject)
    {
        RendererClass* renderer = AddComponent<RendererClass>(gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(material));
        return renderer;
    }
    // An idle system simulating in world space with its renderer, both in the scene.
    ParticleSystem* MakeSystem(ParticleSystemRenderer** renderer)
    {
        Corvid::GameObject* gameObject = MakeGameObject("particles");
        ParticleSystem* system = AddComponent<ParticleSystem>(*gameObject);
        system->SetPlayOnAwake(false);
        system->GetEmission().data.rate.SetScalar(0.0F);
        *renderer = AddRenderer<ParticleSystemRenderer>(*gameObject);
        gameObject->MakeActive();
        return system;
    }
    static void Place(ParticleSystem& system, const Vector3f& position, ColorRGBA32 color, float size)
    {
        AddParticle(system, position, Vector3f::zero, 1.0F);
        system.GetParticles().color.back() = color;
        system.GetParticles().size.back() = size;
    }
    // The renderer's bounds cover the view ahead; the pending pass puts it in the scene,
    // where the camera's culling finds it.
    void RenderFrame(ParticleSystemRenderer* renderer)
    {
        if (renderer != nullptr)
            renderer->SetParticleBounds(AABB(Vector3f(0, 0, 10), Vector3f(20, 20, 20)));
        UpdateAllPendingRenderers();
        camera->Cull();
        RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    }
    // Where a world point lands on the target, from the camera's numbers: at the origin
    // looking down +z, the view half as high as tan(fov / 2) at unit distance.
    Vector3f Project(const Vector3f& world) const
    {
        const float halfHeight = std::tan(camera->GetFov() * 0.5F * float(M_PI) / 180.0F) * world.z;
        const float halfWidth = halfHeight * camera->GetAspect();
        return Vector3f((0.5F + 0.5F * world.x / halfWidth) * kSize, (0.5F + 0.5F * world.y / halfHeight) * kSize, world.z);
    }
    Pixel At(const Vector3f& world)
    {
        const Vector3f screen = Project(world);
        return ReadPixel(int(screen.x), int(screen.y));
    }
    int LitInRow(int y)
    {
        int lit = 0;
        for (int x = 0; x < kSize; ++x)
            lit += ReadPixel(x, y)[0] != 0 || ReadPixel(x, y)[1] != 0 ? 1 : 0;
        return lit;
    }
    static void ExpectColour(ColorRGBA32 expected, const Pixel& actual, const char* what)
    {
        EXPECT_NEAR(int(expected.r), int(actual[0]), 2) << what;
        EXPECT_NEAR(int(expected.g), int(actual[1]), 2) << what;
        EXPECT_NEAR(int(expected.b), int(actual[2]), 2) << what;
    }

    Corvid::Material* material = nullptr;
    Camera* camera = nullptr;
};
}

TEST_F(ParticleReadback, BillboardsLandOnTheirProjectedCentres)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = MakeSystem(&renderer);
    Place(*system, Vector3f(-3.0F, 0.5F, 10.0F), kRed, 2.0F);
    Place(*system, Vector3f(3.0F, 2.5F, 10.0F), kGreen, 2.0F);
    RenderFrame(renderer);
    ExpectColour(kRed, At(Vector3f(-3.0F, 0.5F, 10.0F)), "left particle");
    ExpectColour(kGreen, At(Vector3f(3.0F, 2.5F, 10.0F)), "right particle");
    ExpectColour(ColorRGBA32(0, 0, 0, 255), At(Vector3f(0.0F, -3.0F, 10.0F)), "between them");
}

TEST_F(ParticleReadback, AStretchedParticleTrailsThreeUnitsBehindItsHead)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = MakeSystem(&renderer);
    Place(*system, Vector3f(2.0F, 0.36F, 10.0F), kRed, 1.0F);
    system->GetParticles().velocity[0] = Vector3f(10.0F, 0.0F, 0.0F);
    renderer->SetRenderMode(kRenderStretched);
    renderer->GetSettings().velocityScale = 0.1F;
    renderer->GetSettings().lengthScale = 2.0F;
    RenderFrame(renderer);
    // 0.1 x 10 + 2 x 1 = 3 units from x = 2 back to x = -1, about 4 pixels.
    const int row = int(Project(Vector3f(0.0F, 0.36F, 10.0F)).y);
    EXPECT_NEAR(4, LitInRow(row), 1);
    ExpectColour(kRed, At(Vector3f(0.5F, 0.36F, 10.0F)), "along the trail");
    ExpectColour(ColorRGBA32(0, 0, 0, 255), At(Vector3f(3.5F, 0.36F, 10.0F)), "ahead of the head");
}

TEST_F(ParticleReadback, MeshParticlesDrawTheirMeshScaledByTheirSize)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = MakeSystem(&renderer);
    Mesh* mesh = Make<Mesh>();
    const Vector3f corners[] = {{-0.5F, -0.5F, 0}, {0.5F, -0.5F, 0}, {-0.5F, 0.5F, 0}, {0.5F, 0.5F, 0}};
    const uint16_t triangles[] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshIndices16(triangles, 6, 0, false);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    renderer->SetRenderMode(kRenderMesh);
    renderer->WakeUp(0);
    Place(*system, Vector3f(0.0F, 0.36F, 10.0F), kGreen, 3.0F);
    RenderFrame(renderer);
    // 3 units across: about 4 pixels of the middle row.
    const int row = int(Project(Vector3f(0.0F, 0.36F, 10.0F)).y);
    EXPECT_NEAR(4, LitInRow(row), 1);
    ExpectColour(kGreen, At(Vector3f(0.0F, 0.36F, 10.0F)), "the mesh's middle");
}

TEST_F(ParticleReadback, DepthSortingDrawsTheNearerParticleLast)
{
    const struct
    {
        int sortMode;
        ColorRGBA32 seen;
    } cases[] = {{kSortNone, kGreen}, {kSortByDepth, kRed}};
    for (const auto& c : cases)
    {
        ParticleSystemRenderer* renderer = nullptr;
        ParticleSystem* system = MakeSystem(&renderer);
        // The near red one comes first in the arrays.
        Place(*system, Vector3f(0.0F, 0.36F, 8.0F), kRed, 2.0F);
        Place(*system, Vector3f(0.0F, 0.36F, 12.0F), kGreen, 3.0F);
        renderer->SetSortMode(c.sortMode);
        RenderFrame(renderer);
        ExpectColour(c.seen, At(Vector3f(0.0F, 0.36F, 10.0F)), c.sortMode == kSortNone ? "in array order" : "sorted");
        renderer->SetEnabled(false);
    }
}

TEST_F(ParticleReadback, TheEmittersRendererDrawsItsParticles)
{
    Corvid::GameObject* gameObject = MakeGameObject("emitter");
    EllipsoidParticleEmitter* emitter = AddComponent<EllipsoidParticleEmitter>(*gameObject);
    AddRenderer<ParticleRenderer>(*gameObject);
    gameObject->MakeActive();
    emitter->SetEmission(20.0F, 20.0F);
    emitter->SetSize(1.5F, 1.5F);
    emitter->Update(0.1F);
    ParticleArray& particles = emitter->GetParticles();
    ASSERT_EQ(2U, particles.size());
    particles[0].position = Vector3f(-2.0F, 0.36F, 10.0F);
    particles[0].color = kRed;
    particles[1].position = Vector3f(2.0F, 0.36F, 10.0F);
    particles[1].color = kGreen;
    RenderFrame(nullptr);
    ExpectColour(kRed, At(particles[0].position), "first particle");
    ExpectColour(kGreen, At(particles[1].position), "second particle");
}
