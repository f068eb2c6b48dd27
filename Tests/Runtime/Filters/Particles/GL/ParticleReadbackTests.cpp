// Particles drawn through a camera's frame on Mesa and read back from the 16 x 16
// test target: billboards, stretched and mesh particles, depth sorting and the
// emitter's renderer.
#include <cmath>
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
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

// The same frames on each GL device; on ES 1.1 the camera takes the vertex-lit path.
template<class DeviceFixture>
class ParticleReadback : public CameraFrameFixture<DeviceFixture>
{
protected:
    // The device fixture goes first because its framebuffer has to exist before it becomes the
    // onscreen target and before the frame and the material are made on the device.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        SetOnscreenFramebuffer(DeviceFixture::s_Framebuffer);
        this->SetUpFrame(this->Device(), DeviceFixture::kSize, DeviceFixture::kSize, false);
        material = this->MakeMaterial(this->MakeShader(kVertexColourShader));
        // At the origin looking down +z, so 10 units ahead one pixel spans about 0.72 units.
        camera = this->MakeCamera();
        // Black is what the tests expect wherever no particle lands, and LitInRow counts against
        // it.
        camera->SetClearFlags(kClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        // The target is square, so an aspect of 1 makes a pixel span the same distance across as
        // it does upwards.
        camera->SetAspect(1.0F);
    }
    void TearDown() override
    {
        // SetUp is undone backwards: the static playing list is emptied and the frame taken down
        // while the device still stands, and the onscreen framebuffer is put back to 0 before the
        // device fixture ends.
        ClearList(ParticleSystem::GetPlayingList());
        this->TearDownFrame();
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        DeviceFixture::TearDown();
    }

    template<class RendererClass>
    RendererClass* AddRenderer(Corvid::GameObject& gameObject)
    {
        RendererClass* renderer = this->template AddComponent<RendererClass>(gameObject);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, PPtr<Corvid::Material>(material));
        return renderer;
    }
    // An idle system simulating in world space with its renderer, both in the scene.
    ParticleSystem* MakeSystem(ParticleSystemRenderer** renderer)
    {
        Corvid::GameObject* gameObject = this->MakeGameObject("particles");
        ParticleSystem* system = this->template AddComponent<ParticleSystem>(*gameObject);
        system->SetPlayOnAwake(false);
        // With a rate of 0 no particle comes from emission, so a test knows every index and pixel
        // from what it places itself.
        system->GetEmission().data.rate.SetScalar(0.0F);
        *renderer = AddRenderer<ParticleSystemRenderer>(*gameObject);
        gameObject->MakeActive();
        return system;
    }
    // AddParticle appends to the parallel arrays, so back() in each is the particle just added;
    // colour and size are set there because AddParticle takes neither.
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
        // At 0.72 units a pixel, x = 3 at z = 10 lies 3 / 0.72 = 4.2 pixels right of the centre at
        // 8, so at 12.2. The formula ignores the camera's position and rotation and divides by z,
        // so it holds for points in front of an unmoved camera.
        const float halfHeight = std::tan(camera->GetFov() * 0.5F * float(M_PI) / 180.0F) * world.z;
        const float halfWidth = halfHeight * camera->GetAspect();
        return Vector3f((0.5F + 0.5F * world.x / halfWidth) * DeviceFixture::kSize, (0.5F + 0.5F * world.y / halfHeight) * DeviceFixture::kSize, world.z);
    }
    Pixel At(const Vector3f& world)
    {
        const Vector3f screen = this->Project(world);
        return this->ReadPixel(int(screen.x), int(screen.y));
    }
    // Blue is not looked at: the particles counted this way are red or green on black. A partly
    // lit pixel counts as a whole one.
    int LitInRow(int y)
    {
        int lit = 0;
        for (int x = 0; x < DeviceFixture::kSize; ++x)
            lit += this->ReadPixel(x, y)[0] != 0 || this->ReadPixel(x, y)[1] != 0 ? 1 : 0;
        return lit;
    }
    // Two steps of slack per channel allow for rounding on the way through the framebuffer; alpha
    // is not compared.
    static void ExpectColour(ColorRGBA32 expected, const Pixel& actual, const char* what)
    {
        EXPECT_NEAR(int(expected.r), int(actual[0]), 2) << what;
        EXPECT_NEAR(int(expected.g), int(actual[1]), 2) << what;
        EXPECT_NEAR(int(expected.b), int(actual[2]), 2) << what;
    }

    Corvid::Material* material = nullptr;
    Camera* camera = nullptr;
};

using GLDevices = testing::Types<GLES20DeviceFixture, GLES11DeviceFixture>;
// Each test below runs once per device, with the same expected pixels on both.
TYPED_TEST_SUITE(ParticleReadback, GLDevices);
}

TYPED_TEST(ParticleReadback, BillboardsLandOnTheirProjectedCentres)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = this->MakeSystem(&renderer);
    this->Place(*system, Vector3f(-3.0F, 0.5F, 10.0F), kRed, 2.0F);
    this->Place(*system, Vector3f(3.0F, 2.5F, 10.0F), kGreen, 2.0F);
    this->RenderFrame(renderer);
    this->ExpectColour(kRed, this->At(Vector3f(-3.0F, 0.5F, 10.0F)), "left particle");
    this->ExpectColour(kGreen, this->At(Vector3f(3.0F, 2.5F, 10.0F)), "right particle");
    // The dark probe at y = -3 lies 2.5 units below the left quad, which spans y from -0.5 to 1.5.
    this->ExpectColour(ColorRGBA32(0, 0, 0, 255), this->At(Vector3f(0.0F, -3.0F, 10.0F)), "between them");
}

TYPED_TEST(ParticleReadback, AStretchedParticleTrailsThreeUnitsBehindItsHead)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = this->MakeSystem(&renderer);
    // 0.36 is half of the 0.72 units a pixel spans, so the particle's middle falls in the middle
    // of row 8 instead of on the border between rows 7 and 8. The later tests use the same height.
    this->Place(*system, Vector3f(2.0F, 0.36F, 10.0F), kRed, 1.0F);
    // Place adds particles at rest, so the velocity is written afterwards; pointing along +x, it
    // puts the trail on the -x side.
    system->GetParticles().velocity[0] = Vector3f(10.0F, 0.0F, 0.0F);
    renderer->SetRenderMode(kRenderStretched);
    renderer->GetSettings().velocityScale = 0.1F;
    renderer->GetSettings().lengthScale = 2.0F;
    this->RenderFrame(renderer);
    // 0.1 x 10 + 2 x 1 = 3 units from x = 2 back to x = -1, about 4 pixels.
    const int row = int(this->Project(Vector3f(0.0F, 0.36F, 10.0F)).y);
    // 3 / 0.72 = 4.2 pixels, so four or five columns may be hit depending on where the edges fall;
    // the slack of 1 allows for that.
    EXPECT_NEAR(4, this->LitInRow(row), 1);
    this->ExpectColour(kRed, this->At(Vector3f(0.5F, 0.36F, 10.0F)), "along the trail");
    this->ExpectColour(ColorRGBA32(0, 0, 0, 255), this->At(Vector3f(3.5F, 0.36F, 10.0F)), "ahead of the head");
}

TYPED_TEST(ParticleReadback, MeshParticlesDrawTheirMeshScaledByTheirSize)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem* system = this->MakeSystem(&renderer);
    Mesh* mesh = this->template Make<Mesh>();
    // A square one unit wide around its own origin, so the particle's size is its width in the
    // world and its position is the middle. Culling is off in the shader, so the winding does not
    // matter.
    const Vector3f corners[] = {{-0.5F, -0.5F, 0}, {0.5F, -0.5F, 0}, {-0.5F, 0.5F, 0}, {0.5F, 0.5F, 0}};
    const uint16_t triangles[] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshIndices16(triangles, 6, 0, false);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    renderer->SetRenderMode(kRenderMesh);
    renderer->WakeUp(0);
    this->Place(*system, Vector3f(0.0F, 0.36F, 10.0F), kGreen, 3.0F);
    this->RenderFrame(renderer);
    // 3 units across: about 4 pixels of the middle row.
    const int row = int(this->Project(Vector3f(0.0F, 0.36F, 10.0F)).y);
    EXPECT_NEAR(4, this->LitInRow(row), 1);
    this->ExpectColour(kGreen, this->At(Vector3f(0.0F, 0.36F, 10.0F)), "the mesh's middle");
}

TYPED_TEST(ParticleReadback, DepthSortingDrawsTheNearerParticleLast)
{
    // The shader neither tests nor writes depth, so the colour seen tells which particle was drawn
    // last.
    const struct
    {
        int sortMode;
        ColorRGBA32 seen;
    } cases[] = {{kSortNone, kGreen}, {kSortByDepth, kRed}};
    for (const auto& c : cases)
    {
        ParticleSystemRenderer* renderer = nullptr;
        ParticleSystem* system = this->MakeSystem(&renderer);
        // The near red one comes first in the arrays.
        this->Place(*system, Vector3f(0.0F, 0.36F, 8.0F), kRed, 2.0F);
        // 2 units at 8 and 3 units at 12 look equally large, as 2 / 8 = 3 / 12, so both cover the
        // probed pixel.
        this->Place(*system, Vector3f(0.0F, 0.36F, 12.0F), kGreen, 3.0F);
        renderer->SetSortMode(c.sortMode);
        this->RenderFrame(renderer);
        this->ExpectColour(c.seen, this->At(Vector3f(0.0F, 0.36F, 10.0F)), c.sortMode == kSortNone ? "in array order" : "sorted");
        // The next pass adds another system to the same scene; left enabled, this one would draw
        // over the same pixel as well.
        renderer->SetEnabled(false);
    }
}

TYPED_TEST(ParticleReadback, TheEmittersRendererDrawsItsParticles)
{
    Corvid::GameObject* gameObject = this->MakeGameObject("emitter");
    EllipsoidParticleEmitter* emitter = this->template AddComponent<EllipsoidParticleEmitter>(*gameObject);
    this->template AddRenderer<ParticleRenderer>(*gameObject);
    gameObject->MakeActive();
    // 20 a second over the 0.1 second step gives the two particles that the test then moves and
    // colours.
    emitter->SetEmission(20.0F, 20.0F);
    emitter->SetSize(1.5F, 1.5F);
    emitter->Update(0.1F);
    ParticleArray& particles = emitter->GetParticles();
    ASSERT_EQ(2U, particles.size());
    particles[0].position = Vector3f(-2.0F, 0.36F, 10.0F);
    particles[0].color = kRed;
    particles[1].position = Vector3f(2.0F, 0.36F, 10.0F);
    particles[1].color = kGreen;
    this->RenderFrame(nullptr);
    this->ExpectColour(kRed, this->At(particles[0].position), "first particle");
    this->ExpectColour(kGreen, this->At(particles[1].position), "second particle");
}
