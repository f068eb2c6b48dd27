/*
 * Draws mesh renderers with a one-colour pass and checks the pixels of a lone renderer, of batched
 * runs and of a non-uniformly scaled one. BatchedAndSingly draws the same entries twice, each time
 * into a fresh frame, so that the one-by-one picture serves as the reference for the batch. The
 * global environment registers the classes and messages once, before the first test runs.
 */
#include <vector>
#include "MeshPassReadback.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Tests/Support/EngineObjects.h"

namespace
{
class RendererClassEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Classes are registered before the registry is initialised, and the handler tables are
        // built last, when classes and message identifiers are both in place.
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        RegisterTestClass<Shader>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

// The initialiser adds the environment during static initialisation; the test framework then owns
// it and calls its SetUp before any fixture's.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new RendererClassEnvironment);
}

// Mesh renderers drawn with a flat-colour material pass.
class MeshRendererReadback : public MeshPassReadback
{
protected:
    void SetUp() override
    {
        MeshPassReadback::SetUp();
        material = NewMaterial(
            "Shader \"Test/Flat\" {\n"
            "  Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) }\n"
            "  SubShader { Pass { Cull Off Color [_Color] } }\n"
            "}\n");
        material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1.0F, 0.5F, 0.0F, 1.0F));
    }

    // Two triangles covering [x0, x1] x [y0, y1] in clip space.
    Mesh& NewRect(float x0, float y0, float x1, float y1)
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
        const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
        mesh.SetVertices(positions, 4);
        mesh.SetSubMeshIndices32(triangles, 6, 0, false);
        mesh.RecalculateBounds();
        return mesh;
    }

    // This overload hides the inherited one, so the base version has to be called by its qualified
    // name.
    const ChannelAssigns& BeginFrame() { return MeshPassReadback::BeginFrame(*material); }
    // The entries drawn as one run, then each on its own; both pictures are returned.
    std::pair<Pixels, Pixels> BatchedAndSingly(const std::vector<DrawCallBatcher::Entry>& entries, int& batches)
    {
        const ChannelAssigns& channels = BeginFrame();
        MeshRenderer::RenderMultiple(entries.data(), int(entries.size()), channels);
        // The batch count and the picture must both be read before the next BeginFrame, which
        // resets the statistics and clears the target.
        batches = Device().GetFrameStats().batches;
        const Pixels batched = ReadTarget();
        const ChannelAssigns& again = BeginFrame();
        for (const DrawCallBatcher::Entry& entry : entries)
            DrawSingleBatchEntry(entry, again);
        return {batched, ReadTarget()};
    }

    Corvid::Material* material = nullptr;
};

TEST_F(MeshRendererReadback, RendererDrawsItsSubsetWithThePass)
{
    // The rectangle fills the left half of the target, so pixel (4, 8) is lit, (12, 8) stays black
    // and exactly half of all pixels count as lit.
    MeshRenderer& renderer = world->MakeMeshRenderer("left", &NewRect(-1, -1, 0, 1));
    const ChannelAssigns& channels = BeginFrame();
    Device().SetWorldMatrixAndType(Matrix4x4f::identity.m_Data, kUnitScale);
    renderer.Render(0, channels);
    const std::array<uint8_t, 4> inside = ReadPixel(4, 8);
    EXPECT_EQ(255, inside[0]);
    // A green of 0.5 is 127.5 out of 255, so the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR(128, inside[1], 1);
    EXPECT_EQ(0, inside[2]);
    EXPECT_EQ(0, ReadPixel(12, 8)[0]);
    EXPECT_EQ(kSize * kSize / 2, CountLitPixels(ReadTarget()));
}

TEST_F(MeshRendererReadback, StaticBatchOfACombinedMeshDrawsAsItsRenderersDoSingly)
{
    const MeshCombineEntry sources[] = {{&NewRect(-1, -1, -0.5F, 0), 0, Matrix4x4f::identity}, {&NewRect(0, 0, 1, 1), 0, Matrix4x4f::identity}};
    Mesh& combined = NewMesh();
    // Without merging, each source becomes its own submesh of the combined mesh, which is what
    // lets two renderers share it.
    CombineMeshes(sources, 2, combined, false, false);
    ASSERT_EQ(2u, combined.GetSubMeshCount());
    std::vector<DrawCallBatcher::Entry> entries;
    for (uint32_t s = 0; s < 2; ++s)
    {
        MeshRenderer& renderer = world->MakeMeshRenderer("part", &combined);
        // Each renderer is limited to one submesh, and its entry names that same index.
        renderer.SetSubsetIndices(&s, 1);
        entries.push_back(DrawCallBatcher::Entry{Matrix4x4f::identity, &renderer, int(s), kUnitScale});
    }
    int batches = 0;
    const std::pair<Pixels, Pixels> pictures = BatchedAndSingly(entries, batches);
    EXPECT_EQ(1, batches);
    // The first rectangle is 0.5 x 1 of the 2 x 2 clip square, an eighth of the target, and the
    // second is 1 x 1, a quarter. They don't overlap, so the counts add up.
    EXPECT_EQ(kSize * kSize / 8 + kSize * kSize / 4, CountLitPixels(pictures.first));
    EXPECT_EQ(pictures.second, pictures.first);
}

TEST_F(MeshRendererReadback, DynamicBatchOfTwoSmallMeshesDrawsAsTheyDoSingly)
{
    Mesh& square = NewRect(-0.25F, -0.25F, 0.25F, 0.25F);
    std::vector<DrawCallBatcher::Entry> entries;
    // Both entries use the same mesh and differ only in the x translation of their matrices, yet
    // they must go out as one batch. The squares end up at [-0.75, -0.25] and [0.25, 0.75], so
    // they never overlap.
    for (float x : {-0.5F, 0.5F})
    {
        MeshRenderer& renderer = world->MakeMeshRenderer("square", &square);
        Matrix4x4f matrix = Matrix4x4f::identity;
        matrix.Get(0, 3) = x;
        entries.push_back(DrawCallBatcher::Entry{matrix, &renderer, 0, kUnitScale});
    }
    int batches = 0;
    const std::pair<Pixels, Pixels> pictures = BatchedAndSingly(entries, batches);
    EXPECT_EQ(1, batches);
    // A side of 0.5 is a quarter of the clip range, 4 pixels here, so each square lights 4 x 4
    // pixels.
    EXPECT_EQ(2 * 4 * 4, CountLitPixels(pictures.first));
    EXPECT_EQ(pictures.second, pictures.first);
}

TEST_F(MeshRendererReadback, NonUniformlyScaledRendererDrawsAsAPrescaledMesh)
{
    MeshRenderer& scaled = world->MakeMeshRenderer("scaled", &NewRect(-0.25F, -0.25F, 0.25F, 0.25F));
    Transform& transform = TransformOf(scaled);
    transform.SetLocalScale(Vector3f(3, 2, 1));
    transform.SetLocalPosition(Vector3f(0.125F, 0, 0));
    // The scale is already in these corners: 0.25 x 3 = 0.75 across and 0.25 x 2 = 0.5 up. Both
    // renderers get the same offset, so their pictures should be identical.
    MeshRenderer& prescaled = world->MakeMeshRenderer("prescaled", &NewRect(-0.75F, -0.5F, 0.75F, 0.5F));
    TransformOf(prescaled).SetLocalPosition(Vector3f(0.125F, 0, 0));

    std::vector<Pixels> pictures;
    for (MeshRenderer* renderer : {&scaled, &prescaled})
    {
        const ChannelAssigns& channels = BeginFrame();
        // The matrix and its type come from the renderer's own transform and are set after
        // BeginFrame, which puts the identity there.
        const TransformInfo& info = renderer->UpdatedTransformInfo();
        Device().SetWorldMatrixAndType(info.worldMatrix.m_Data, int(info.transformType));
        renderer->Render(0, channels);
        pictures.push_back(ReadTarget());
    }
    // For the non-uniform scale the renderer must draw a mesh other than the one assigned to it.
    // Without this check the pictures could also match through the matrix alone.
    EXPECT_NE(scaled.GetCachedMesh(), scaled.GetMeshUsedForRendering());
    // Two blank pictures would be equal as well, so something has to be lit.
    EXPECT_GT(CountLitPixels(pictures[0]), 0);
    EXPECT_EQ(pictures[1], pictures[0]);
}
