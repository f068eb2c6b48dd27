/*
 * Draws particle systems and legacy emitters into a recording device and checks the vertices,
 * indices, matrices and draw counts that come out. The fixture installs the device and a view
 * matrix; a test then builds objects through the fixture's helpers, fills in particles, calls
 * RenderParticles itself and looks at device.drawn, which gains one entry per drawn chunk. Those
 * entries pile up until a test clears them, so a later count includes earlier draws. The tests of
 * bounds and visibility go through the update calls instead.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleEmitter.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ParticleDrawingDevice.h"
#include "Tests/Support/ParticleObjects.h"

namespace
{
// Registered during static initialisation, so Google Test runs its SetUp once before the first
// test; the framework owns the object made with new. The classes have to be known by then, since
// the fixture makes components and meshes by class ID.
class ParticleRendererEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { RegisterParticleTestClasses(); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ParticleRendererEnvironment);


// A view looking down -z from (0, 0, 10).
Matrix4x4f ViewFromZ10()
{
    // Element 14 is the z translation of a column-major matrix: world z = 0 becomes view z = -10
    // and z = 3 becomes -7. With no rotation, x and y are the same in both spaces.
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[14] = -10.0F;
    return view;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

Vector3f QuadCentre(const ParticleVertex* quad)
{
    return (quad[0].position + quad[1].position + quad[2].position + quad[3].position) * 0.25F;
}

class ParticleRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        device.SetViewMatrix(ViewFromZ10().m_Data);
    }
    // Game objects go first, with the renderers that point at the meshes in m_Loose. The device is
    // unset last but before the fixture and its device member are destroyed, so the global pointer
    // does not outlive it.
    void TearDown() override
    {
        for (Corvid::GameObject* gameObject : m_Made)
            DestroyGameObjectAndComponents(gameObject);
        for (Object* object : m_Loose)
            DestroyObjectNow(object);
        ClearList(ParticleSystem::GetPlayingList());
        SetGfxDevice(nullptr);
    }

    Corvid::GameObject* MakeObject(const char* name)
    {
        m_Made.push_back(NewGameObjectWithTransform(name));
        return m_Made.back();
    }
    // T::kClassID has to name T's own class, as the cast is unchecked. The component is not put in
    // a list of its own: TearDown destroys it along with its game object.
    template<class T>
    T* Add(Corvid::GameObject& gameObject)
    {
        T* component = static_cast<T*>(NewParticleComponent(T::kClassID));
        gameObject.AttachComponent(*component);
        return component;
    }
    // An idle system (emission off) with a renderer beside it.
    ParticleSystemRenderer* MakeDrawnSystem(const char* name, ParticleSystem** system = nullptr)
    {
        Corvid::GameObject* gameObject = MakeObject(name);
        ParticleSystem* made = Add<ParticleSystem>(*gameObject);
        made->GetEmission().data.rate.SetScalar(0.0F);
        if (system != nullptr)
            *system = made;
        return Add<ParticleSystemRenderer>(*gameObject);
    }
    // Two triangles per quad of four vertices, each corner at a vertex with normal,
    // colour, uv and tangent of its own; vertexCount over 4 quads.
    Mesh* MakeQuadMesh(uint32_t quads, bool withNormals = true)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, 0, kMemBaseObject, kCreationModeNormal));
        mesh->ResetToDefaults();
        m_Loose.push_back(mesh);
        // Colour is not among the channels, so the tests can check what stands in for it. Without
        // normals the tangents are left out as well.
        const uint32_t channels = kChannelMaskVertex | kChannelMaskTexCoord0 | (withNormals ? kChannelMaskNormal | kChannelMaskTangent : 0u);
        mesh->ResizeVertices(quads * 4, channels);
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<Vector4f> tangents;
        std::vector<Vector2f> uvs;
        std::vector<uint16_t> indices;
        for (uint32_t q = 0; q < quads; ++q)
        {
            for (int c = 0; c < 4; ++c)
            {
                // Bit 0 of c gives x and bit 1 gives y: corner 2 is (0, 1) and corner 3 is (1, 1).
                // Quads are stacked along z, quad q at z = q.
                positions.push_back(Vector3f(float(c & 1), float(c >> 1), float(q)));
                normals.push_back(Vector3f(1.0F, 0.0F, 0.0F));
                // A w of -1 differs from the 0 that a mesh without tangents gives, so the tests
                // can tell a copied tangent from a filled-in one.
                tangents.push_back(Vector4f(0.0F, 1.0F, 0.0F, -1.0F));
                uvs.push_back(Vector2f(float(c & 1), float(c >> 1)));
            }
            // Quad q owns vertices 4q to 4q + 3, so quad 74 ends at index 299. The 16-bit indices
            // allow up to 16384 quads; the largest mesh here has 2700.
            for (int i : {0, 1, 2, 2, 1, 3})
                indices.push_back(uint16_t(q * 4 + uint32_t(i)));
        }
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (withNormals)
        {
            mesh->SetNormals(normals.data(), uint32_t(normals.size()));
            mesh->SetTangents(tangents.data(), uint32_t(tangents.size()));
        }
        mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
        mesh->SetSubMeshCount(1);
        mesh->SetSubMeshIndices16(indices.data(), uint32_t(indices.size()), 0, false);
        return mesh;
    }

    ParticleDrawingDevice device;
    ChannelAssigns channels;
    std::vector<Corvid::GameObject*> m_Made;
    std::vector<Object*> m_Loose;
};
}

TEST_F(ParticleRendering, SixThousandBillboardsGoOutAsTwoChunksBuiltInViewSpace)
{
    JobScheduler::Create();
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("many", &system);
    // Each particle has its own place on a grid 100 wide: number 5333 sits at (3.3, 5.3). A
    // stretch written at the wrong offset would therefore show up.
    for (int i = 0; i < 6000; ++i)
        AddParticle(*system, Vector3f(float(i % 100) * 0.1F, float(i / 100) * 0.1F, 0.0F), Vector3f::zero, 1.0F);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    // The scheduler is destroyed before the first ASSERT because a failed one returns from the
    // test and would leave it running for the tests that follow.
    JobScheduler::Destroy();

    ASSERT_EQ(2U, device.drawn.size());
    // A quad takes six indices: 5333 x 6 = 31998, and one quad more would pass the 32000 that the
    // mesh test below divides by. The remaining 6000 - 5333 = 667 make the second chunk.
    const size_t counts[] = {5333, 667};
    size_t particle = 0;
    for (size_t chunk = 0; chunk < 2; ++chunk)
    {
        const ParticleChunk& drawn = device.drawn[chunk];
        ASSERT_EQ(counts[chunk] * 4, drawn.vertices.size());
        EXPECT_EQ(int(counts[chunk] * 2), drawn.triangles);
        EXPECT_EQ(kDrawQuads, drawn.renderMode);
        EXPECT_EQ(47U, drawn.channelMask);
        // Already in view space: the device draws them with identity matrices.
        EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, drawn.viewAtDraw));
        EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, drawn.worldAtDraw));
        // Every job's stretch holds its own particles, at their view positions.
        for (size_t q = 0; q < counts[chunk]; ++q, ++particle)
        {
            const Vector3f expected = ViewFromZ10().MultiplyPoint3(system->GetParticles().position[particle]);
            const Vector3f centre = QuadCentre(&drawn.vertices[q * 4]);
            ASSERT_NEAR(expected.x, centre.x, 1e-5F) << particle;
            ASSERT_NEAR(expected.y, centre.y, 1e-5F) << particle;
            ASSERT_NEAR(expected.z, centre.z, 1e-5F) << particle;
        }
    }
    // The identity view was there for the draw alone; afterwards the device has the camera's view
    // again.
    EXPECT_TRUE(SameMatrix(ViewFromZ10(), device.GetViewMatrix()));
}

TEST_F(ParticleRendering, ARefusedChunkEndsTheDrawAndNothingIsDrawnWithoutParticles)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("refused", &system);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    EXPECT_EQ(0, device.chunks.granted);
    for (int i = 0; i < 6000; ++i)
        AddParticle(*system, Vector3f::zero, Vector3f::zero, 1.0F);
    // 6000 billboards need two chunks; with one granted and the next refused, the first chunk
    // still goes out and the rest are left.
    device.chunks.refuseAfter = 1;
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    EXPECT_EQ(1U, device.drawn.size());
}

TEST_F(ParticleRendering, ModulesShapeTheDrawnColoursSizesAndTiles)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("modules", &system);
    AddParticle(*system, Vector3f::zero, Vector3f::zero, 1.0F);
    system->GetParticles().size[0] = 0.5F;
    system->GetLifetimeColor().enabled = true;
    system->GetLifetimeColor().gradient = MakeConstantRangeGradient(ColorRGBA32(255, 0, 255, 255));
    system->GetLifetimeSize().enabled = true;
    system->GetLifetimeSize().curve.SetScalar(2.0F);
    system->GetTextureTiles().enabled = true;
    // 0.75 x 8 tiles = 6, which is 1 x 4 + 2: column 2 of the second row. Rows count from the top
    // while v starts at the bottom, so the lower of two rows has v0 = 0.
    system->GetTextureTiles().frameOverTime.SetScalar(0.75F);
    system->GetState().tilesX = 4;
    system->GetState().tilesY = 2;
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    ASSERT_EQ(1U, device.drawn.size());
    const ParticleVertex* quad = device.drawn[0].vertices.data();
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), quad[0].color);
    // Size 0.5 x 2 = 1: the quad spans one unit.
    EXPECT_NEAR(1.0F, quad[1].position.x - quad[0].position.x, 1e-5F);
    // Frame 0.75 of 4 x 2 tiles: tile 6 (u0 0.5, v0 0), next tile 7.
    EXPECT_FLOAT_EQ(0.5F, quad[3].uv[0]);
    EXPECT_FLOAT_EQ(0.0F, quad[3].uv[1]);
    // The tangent carries the next tile's u: tile 7 is column 3, and 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(0.75F, quad[3].tangent[0]);
    // The particle's own values are left as they were.
    EXPECT_EQ(0.5F, system->GetParticles().size[0]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), system->GetParticles().color[0]);
}

TEST_F(ParticleRendering, DepthSortingMergesRendererlessSubEmittersIntoOneDraw)
{
    ParticleSystem* parent = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("parent", &parent);
    // The child has no renderer of its own; the parent's renderer reaches it through the
    // sub-emitter slot and draws it.
    ParticleSystem* child = Add<ParticleSystem>(*MakeObject("child"));
    parent->GetSubEmitters().enabled = true;
    parent->GetSubEmitters().slots[kSubEmitterDeath] = PPtr<ParticleSystem>(child);
    // The child colours its particles red when drawn on its own.
    child->GetLifetimeColor().enabled = true;
    child->GetLifetimeColor().gradient = MakeConstantRangeGradient(ColorRGBA32(255, 0, 0, 255));
    // Seen from z = 10 these two lie 11 and 7 units away, and the child's particle 9. It falls
    // between them, so two separate draws could not give the right order.
    AddParticle(*parent, Vector3f(0.0F, 0.0F, -1.0F), Vector3f::zero, 1.0F);
    AddParticle(*parent, Vector3f(1.0F, 0.0F, 3.0F), Vector3f::zero, 1.0F);
    AddParticle(*child, Vector3f(2.0F, 0.0F, 1.0F), Vector3f::zero, 1.0F);

    renderer->SetSortMode(kSortNone);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    ASSERT_EQ(2U, device.drawn.size());
    EXPECT_EQ(8U, device.drawn[0].vertices.size());
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), device.drawn[1].vertices[0].color);

    device.drawn.clear();
    renderer->SetSortMode(kSortByDepth);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    ASSERT_EQ(1U, device.drawn.size());
    ASSERT_EQ(12U, device.drawn[0].vertices.size());
    // Farthest first, all with the parent's (white) colour.
    const float expectedX[] = {0.0F, 2.0F, 1.0F};
    for (size_t q = 0; q < 3; ++q)
    {
        EXPECT_NEAR(expectedX[q], QuadCentre(&device.drawn[0].vertices[q * 4]).x, 1e-5F) << q;
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), device.drawn[0].vertices[q * 4].color);
    }
}

TEST_F(ParticleRendering, MeshParticlesAreChunkedPlacedAndIndexedPerParticle)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("meshes", &system);
    // 300 vertices, 450 indices: min(65536 / 300 - 1, 32000 / 450 - 1) = 70 per chunk.
    Mesh* mesh = MakeQuadMesh(75);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    renderer->SetRenderMode(kRenderMesh);
    renderer->WakeUp(0);
    ASSERT_EQ(mesh, renderer->GetCachedMesh());
    for (int i = 0; i < 75; ++i)
        AddParticle(*system, Vector3f(float(i), 0.0F, 0.0F), Vector3f::zero, 1.0F);
    system->GetParticles().size[1] = 2.0F;
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    // Mesh drawing turns particles about their own axes.
    ASSERT_TRUE(system->GetParticles().usesAxisOfRotation);
    ASSERT_EQ(2U, device.drawn.size());
    const ParticleChunk& first = device.drawn[0];
    EXPECT_EQ(kDrawIndexedTriangles, first.renderMode);
    EXPECT_EQ(70U * 300U, first.vertices.size());
    EXPECT_EQ(70U * 450U, first.indices.size());
    EXPECT_EQ(70 * 150, first.triangles);
    EXPECT_EQ(5U * 300U, device.drawn[1].vertices.size());
    // World-space vertices drawn with the camera's view.
    EXPECT_TRUE(SameMatrix(ViewFromZ10(), first.viewAtDraw));
    // Particle 1 at x = 1, size 2: vertex 3 (1, 1, 0) lands at (3, 2, 0).
    const ParticleVertex& v = first.vertices[300 + 3];
    EXPECT_NEAR(3.0F, v.position.x, 1e-5F);
    EXPECT_NEAR(2.0F, v.position.y, 1e-5F);
    // Size scales positions alone: the normal keeps length 1 although the particle is twice as
    // large.
    EXPECT_EQ(Vector3f(1.0F, 0.0F, 0.0F), v.normal);
    EXPECT_EQ(-1.0F, v.tangent[3]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), v.color);
    // Particle 1's indices point at its own vertices.
    EXPECT_EQ(300 + 0, first.indices[450]);
    // Entry 899 is the last of particle 1: mesh index 299 moved up by the 300 vertices of particle
    // 0.
    EXPECT_EQ(300 + 299, first.indices[450 + 449]);
    // The second chunk numbers its vertices from 0 again.
    EXPECT_EQ(0, device.drawn[1].indices[0]);
}

TEST_F(ParticleRendering, MeshesTooLargeOrWithoutNormalsDrawSafely)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("big", &system);
    AddParticle(*system, Vector3f::zero, Vector3f::zero, 1.0F);
    renderer->SetRenderMode(kRenderMesh);
    // 2700 quads: 16200 indices, so not even one particle fits a chunk.
    renderer->SetMesh(PPtr<Mesh>(MakeQuadMesh(2700)));
    // 32000 / 16200 = 1, less 1 is 0 per chunk. The tests call WakeUp after each mesh change,
    // before they draw or read the cached mesh.
    renderer->WakeUp(0);
    {
        LogCapture log;
        renderer->RenderParticles(ParticleTestCameraView(), channels);
        renderer->RenderParticles(ParticleTestCameraView(), channels);
        // Two refused draws give one entry: the message is not repeated on the second attempt.
        EXPECT_EQ(1U, log.Entries().size());
    }
    EXPECT_EQ(0U, device.drawn.size());

    // Absent normals and tangents come out as zeros, absent colours as white.
    renderer->SetMesh(PPtr<Mesh>(MakeQuadMesh(1, false)));
    renderer->WakeUp(0);
    system->GetParticles().color[0] = ColorRGBA32(10, 20, 30, 40);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    ASSERT_EQ(1U, device.drawn.size());
    EXPECT_EQ(Vector3f::zero, device.drawn[0].vertices[0].normal);
    EXPECT_EQ(0.0F, device.drawn[0].vertices[0].tangent[3]);
    EXPECT_EQ(ColorRGBA32(10, 20, 30, 40), device.drawn[0].vertices[0].color);
    // Two submeshes leave no cached mesh: nothing is drawn.
    Mesh* split = MakeQuadMesh(2);
    split->SetSubMeshCount(2);
    renderer->SetMesh(PPtr<Mesh>(split));
    renderer->WakeUp(0);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    // Still the one draw of the mesh without normals; the split mesh added none.
    EXPECT_EQ(1U, device.drawn.size());
}

TEST_F(ParticleRendering, TheSystemReadsItsRendererAndHandsItTheBounds)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = MakeDrawnSystem("hooks", &system);
    system->Play();
    // Life 1 goes in ahead of life 3, the reverse of the order the sort mode asks for, so the sort
    // has to swap them.
    AddParticle(*system, Vector3f(2.0F, 0.0F, 0.0F), Vector3f::zero, 1.0F);
    AddParticle(*system, Vector3f(0.0F, 0.0F, 0.0F), Vector3f::zero, 3.0F);
    renderer->SetSortMode(kSortYoungestFirst);
    renderer->SetRenderMode(kRenderMesh);
    ParticleSystem::UpdateAll(0.02F, nullptr);
    // Sorted by the renderer's mode, most remaining life first; axes made for meshes.
    EXPECT_EQ(Vector3f::zero, system->GetParticles().position[0]);
    EXPECT_TRUE(system->GetParticles().usesAxisOfRotation);
    EXPECT_TRUE(renderer->IsPendingUpdate());
    EXPECT_NEAR(1.0F, renderer->GetParticleBounds().m_Center.x, 1e-5F);

    // Under a scale of 0.5 the local box still reaches every particle once the
    // renderer takes it back to the world.
    Transform* transform = system->GetGameObject().QueryComponent<Transform>();
    transform->SetLocalScale(Vector3f(0.5F, 0.5F, 0.5F));
    // The box is given in world space. Under the scale of 0.5 its local form has centre 20 and
    // extent 2, which come back as 10 and 1.
    renderer->SetParticleBounds(AABB(Vector3f(10.0F, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F)));
    renderer->SetBoundsDirty();
    renderer->SetTransformDirty();
    const AABB& world = renderer->CachedWorldBounds();
    EXPECT_NEAR(10.0F, world.m_Center.x, 1e-4F);
    EXPECT_NEAR(1.0F, world.m_Extent.x, 1e-4F);
}

TEST_F(ParticleRendering, UpdateRendererShowsARendererOnlyBesideItsParticles)
{
    ParticleSystemRenderer* drawn = MakeDrawnSystem("with system");
    ParticleSystemRenderer* alone = Add<ParticleSystemRenderer>(*MakeObject("alone"));
    ParticleRenderer* legacyAlone = Add<ParticleRenderer>(*MakeObject("legacy alone"));
    for (Renderer* renderer : std::initializer_list<Renderer*>{drawn, alone, legacyAlone})
    {
        EXPECT_FALSE(renderer->GetVisible());
        // Set by hand, as no particle update runs here. UpdateRenderer has to take the flag down
        // even for a renderer it keeps hidden.
        renderer->SetPendingUpdate(true);
        renderer->UpdateRenderer();
    }
    EXPECT_TRUE(drawn->GetVisible());
    EXPECT_FALSE(alone->GetVisible());
    EXPECT_FALSE(alone->IsPendingUpdate());
    EXPECT_FALSE(legacyAlone->GetVisible());
}

TEST_F(ParticleRendering, TheLegacyRendererDrawsItsEmittersRecords)
{
    Corvid::GameObject* gameObject = MakeObject("legacy");
    ParticleEmitter* emitter = static_cast<ParticleEmitter*>(Add<EllipsoidParticleEmitter>(*gameObject));
    ParticleRenderer* renderer = Add<ParticleRenderer>(*gameObject);
    emitter->SetUseWorldSpace(false);
    emitter->SetSize(1.0F, 1.0F);
    emitter->SetEmission(100.0F, 100.0F);
    gameObject->QueryComponent<Transform>()->SetPosition(Vector3f(3.0F, 0.0F, 0.0F));
    // Before the first Update the emitter has no particles, so the draw ends without a chunk.
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    EXPECT_EQ(0U, device.drawn.size());

    // 100 a second over 0.1 second makes ten particles, hence 10 x 4 = 40 vertices further down.
    emitter->Update(0.1F);
    // The emitter lists its renderer for the pending pass every frame.
    EXPECT_TRUE(renderer->IsPendingUpdate());
    ParticleArray& particles = emitter->GetParticles();
    ASSERT_EQ(10U, particles.size());
    // Particle 4 at local (0, 1, 0) goes to world (3, 1, 0) and view (3, 1, -10); its quad starts
    // at vertex 4 x 4 = 16.
    particles[4].position = Vector3f(0.0F, 1.0F, 0.0F);
    particles[4].color = ColorRGBA32(1, 2, 3, 4);
    renderer->SetRenderMode(kRenderHorizontalBillboard);
    renderer->RenderParticles(ParticleTestCameraView(), channels);
    ASSERT_EQ(1U, device.drawn.size());
    ASSERT_EQ(40U, device.drawn[0].vertices.size());
    // Local particles are placed by the emitter's transform.
    const ParticleVertex* quad = &device.drawn[0].vertices[16];
    const Vector3f centre = QuadCentre(quad);
    EXPECT_NEAR(3.0F, centre.x, 1e-5F);
    EXPECT_NEAR(1.0F, centre.y, 1e-5F);
    EXPECT_NEAR(-10.0F, centre.z, 1e-5F);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), quad[0].color);
    // Flat in the world's xz plane: every corner at the centre's height.
    EXPECT_NEAR(1.0F, quad[1].position.y, 1e-5F);
}
