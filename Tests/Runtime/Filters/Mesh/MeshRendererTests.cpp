/*
 * Drives mesh renderers against a recording device and checks what they submit. The fixture builds
 * small procedural meshes and renderers in a RendererWorld, while the BatchTestDevice writes its
 * calls into `trace`, which the tests read directly or through Draws(). The batching tests hand
 * arrays of entries to MeshRenderer::RenderMultiple and compare the order and size of the
 * resulting draws, or the totals the device kept for each batch. The other tests question a
 * renderer directly about its cached mesh, its scaled copy, its bounds and its custom properties.
 * The device is installed before the world is built and removed only after the world is gone.
 */
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Tests/Support/BatchTestDevice.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
const uint32_t kPositionUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);

// Binds the same two channels that kPositionUV names. A mesh made without uv0 lacks one of them,
// which is enough to keep it out of a dynamic batch.
ChannelAssigns PositionAndUV()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    return channels;
}
}

class MeshRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.reset(new BatchTestDevice(trace));
        SetGfxDevice(device.get());
        world.reset(new RendererWorld());
    }
    void TearDown() override
    {
        // The world goes first, while the device is still installed, so that whatever its objects
        // release on the way out still has a device to go to.
        world.reset();
        SetGfxDevice(nullptr);
        device.reset();
    }

    Mesh& NewMesh()
    {
        Mesh& mesh = world->Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        mesh.WakeUp(kWakeUpCreatedByCode);
        return mesh;
    }
    // vertexCount vertices on a line (with uv0 unless told otherwise), and one
    // submesh per entry of indexCounts cycling through the vertices.
    Mesh& NewMesh(uint32_t vertexCount, std::vector<uint32_t> indexCounts, bool strip = false, bool withUV = true)
    {
        // vertexCount must not be zero when an entry of indexCounts is above zero, because the
        // index loop takes a remainder by it.
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> positions(vertexCount);
        std::vector<Vector2f> uvs(vertexCount);
        // y alternates between 0 and 1, so the mesh has height as well as length: four vertices
        // span x 0 to 3 and y 0 to 1, and vertex 3 sits at (3, 1, 0).
        for (uint32_t v = 0; v < vertexCount; ++v)
            positions[v] = Vector3f(float(v), float(v % 2), 0);
        mesh.SetVertices(positions.data(), vertexCount);
        if (withUV)
            mesh.SetUv(0, uvs.data(), vertexCount);
        mesh.SetSubMeshCount(uint32_t(indexCounts.size()));
        for (size_t s = 0; s < indexCounts.size(); ++s)
        {
            std::vector<uint32_t> indices(indexCounts[s]);
            // Wrapping keeps every index inside the vertex array whatever the counts: with 451
            // vertices and 453 indices, the last two indices are 0 and 1.
            for (uint32_t i = 0; i < indexCounts[s]; ++i)
                indices[i] = i % vertexCount;
            mesh.SetSubMeshIndices32(indices.data(), indexCounts[s], uint32_t(s), strip);
        }
        mesh.RecalculateBounds();
        return mesh;
    }
    // Without subsets the renderer keeps its defaults and can only join dynamic batches here. With
    // subsets it gets one material slot per entry and counts as part of a combined mesh, which is
    // what the static batching tests rely on.
    MeshRenderer& NewRenderer(Mesh& mesh, std::vector<uint32_t> subsets = {})
    {
        MeshRenderer& renderer = world->MakeMeshRenderer("renderer", &mesh);
        if (!subsets.empty())
        {
            renderer.SetMaterialCount(int(subsets.size()));
            renderer.SetSubsetIndices(subsets.data(), int(subsets.size()));
        }
        return renderer;
    }
    // The batches and single draws, in order.
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> draws;
        for (const std::string& call : trace)
        {
            // rfind with position 0 can match only at the start, so this is a prefix test:
            // "dynamic 2" and "static 3" pass whatever their count, while other recorded calls
            // such as "properties" are dropped.
            if (call == "single" || call.rfind("static", 0) == 0 || call.rfind("dynamic", 0) == 0)
                draws.push_back(call);
        }
        return draws;
    }

    // Declared before the device that writes into it, so it is also destroyed after it.
    std::vector<std::string> trace;
    std::unique_ptr<BatchTestDevice> device;
    std::unique_ptr<RendererWorld> world;
};

TEST_F(MeshRendererTest, RunsOfEntriesBatchWhereTheyMay)
{
    Mesh& quad = NewMesh(4, {6});
    Mesh& otherQuad = NewMesh(4, {6});
    Mesh& stripQuad = NewMesh(4, {4}, true);
    Mesh& noUV = NewMesh(4, {6}, false, false);
    // With position and uv0 bound, 450 vertices make exactly 900 channel values and 451 make 902,
    // one mesh on each side of the limit. The limit holds for each mesh and not for the batch: 450
    // and 4 vertices together give 908 values and still batch.
    Mesh& vertices450 = NewMesh(450, {450});
    Mesh& vertices451 = NewMesh(451, {453});
    // Two of these hold 31998 indices, just under 32000, yet they must not batch. Batching
    // reserves extra indices per entry: with one for the first and three for the next, as in the
    // totals of the next test, the sum is 32002.
    Mesh& manyIndices = NewMesh(3, {15999});
    Mesh& combined = NewMesh(8, {6, 6, 6});
    Mesh& otherCombined = NewMesh(8, {6, 6});
    // Two submeshes make 48000 indices, which fits in 49152, and a third would make 72000. The
    // third therefore falls out of the static batch and is drawn alone.
    Mesh& bigCombined = NewMesh(8, {24000, 24000, 24000});

    MeshRenderer* quadA = &NewRenderer(quad);
    MeshRenderer* quadB = &NewRenderer(otherQuad);
    MeshRenderer* strip = &NewRenderer(stripQuad);
    MeshRenderer* missingA = &NewRenderer(noUV);
    MeshRenderer* missingB = &NewRenderer(noUV);
    MeshRenderer* at450 = &NewRenderer(vertices450);
    MeshRenderer* at451 = &NewRenderer(vertices451);
    MeshRenderer* manyA = &NewRenderer(manyIndices);
    MeshRenderer* manyB = &NewRenderer(manyIndices);
    MeshRenderer* staticA = &NewRenderer(combined, {0});
    MeshRenderer* staticB = &NewRenderer(combined, {1});
    MeshRenderer* staticC = &NewRenderer(combined, {2});
    MeshRenderer* otherStatic = &NewRenderer(otherCombined, {0});
    MeshRenderer* bigA = &NewRenderer(bigCombined, {0});
    MeshRenderer* bigB = &NewRenderer(bigCombined, {1});
    MeshRenderer* bigC = &NewRenderer(bigCombined, {2});

    struct Item
    {
        MeshRenderer* renderer;
        int subset;
        int kind;
    };
    // The two flags come last and have defaults, so only the rows that switch batching off or make
    // the device refuse need to spell them out.
    struct Case
    {
        const char* name;
        std::vector<Item> entries;
        std::vector<std::string> draws;
        bool dynamicBatching = true;
        bool refuseChunks = false;
    };
    // A run ends where the next entry differs in scale kind, static key or topology, or would pass
    // a limit, and a run of one is drawn as "single". Turning dynamic batching off leaves static
    // batches alone. When the device refuses a chunk, the entries of the run are still drawn, one
    // by one.
    const Case cases[] = {
        {"two small meshes", {{quadA, 0, 1}, {quadB, 0, 1}}, {"dynamic 2"}},
        {"static then dynamic", {{staticA, 0, 1}, {staticB, 1, 1}, {staticC, 2, 1}, {quadA, 0, 1}, {quadB, 0, 1}}, {"static 3", "dynamic 2"}},
        {"scale kinds split a static batch", {{staticA, 0, 1}, {staticB, 1, 2}}, {"single", "single"}},
        {"scale kinds split a dynamic batch", {{quadA, 0, 1}, {quadB, 0, 2}}, {"single", "single"}},
        {"a run of one", {{quadA, 0, 1}, {staticA, 0, 1}}, {"single", "single"}},
        {"dynamic batching off", {{quadA, 0, 1}, {quadB, 0, 1}, {staticA, 0, 1}, {staticB, 1, 1}}, {"single", "single", "static 2"}, false},
        {"static keys differ", {{staticA, 0, 1}, {otherStatic, 0, 1}}, {"single", "single"}},
        {"strips and lists", {{quadA, 0, 1}, {strip, 0, 1}}, {"single", "single"}},
        {"a channel is missing", {{missingA, 0, 1}, {missingB, 0, 1}}, {"single", "single"}},
        {"900 channel values", {{at450, 0, 1}, {quadA, 0, 1}}, {"dynamic 2"}},
        {"past 900 channel values", {{at451, 0, 1}, {quadA, 0, 1}, {quadB, 0, 1}}, {"single", "dynamic 2"}},
        {"past 900 channel values later", {{quadA, 0, 1}, {at451, 0, 1}}, {"single", "single"}},
        {"32000 indices", {{manyA, 0, 1}, {manyB, 0, 1}}, {"single", "single"}},
        {"49152 static indices", {{bigA, 0, 1}, {bigB, 1, 1}, {bigC, 2, 1}}, {"static 2", "single"}},
        {"refused chunk", {{quadA, 0, 1}, {quadB, 0, 1}}, {"single", "single"}, true, true},
    };
    for (const Case& c : cases)
    {
        // Both switches are written for every case, so a row that changes one cannot affect the
        // rows after it.
        world->buildSettings->enableDynamicBatching = c.dynamicBatching;
        device->refuseChunks = c.refuseChunks;
        std::vector<DrawCallBatcher::Entry> entries;
        for (const Item& item : c.entries)
            entries.push_back(DrawCallBatcher::Entry{Matrix4x4f::identity, item.renderer, item.subset, item.kind});
        trace.clear();
        MeshRenderer::RenderMultiple(entries.data(), int(entries.size()), PositionAndUV());
        EXPECT_EQ(c.draws, Draws()) << c.name;
    }
}

TEST_F(MeshRendererTest, DynamicBatchAsksForTheTotalsAndRenormalisesUniformScale)
{
    Mesh& quad = NewMesh(4, {6});
    Mesh& triangle = NewMesh(3, {3});
    MeshRenderer& a = NewRenderer(quad);
    MeshRenderer& b = NewRenderer(triangle);
    MeshRenderer& c = NewRenderer(quad);
    // The third entry has another scale kind and ends the run, so a and b form the batch and c is
    // drawn alone.
    const DrawCallBatcher::Entry entries[] = {
        {Matrix4x4f::identity, &a, 0, kUniformScale}, {Matrix4x4f::identity, &b, 0, kUniformScale}, {Matrix4x4f::identity, &c, 0, kUnitScale}};
    MeshRenderer::RenderMultiple(entries, 3, PositionAndUV());
    ASSERT_EQ(1u, device->dynamicBatches.size());
    const BatchTestDevice::DynamicBatch& batch = device->dynamicBatches[0];
    // The entry that ended the run is counted in the request.
    EXPECT_EQ(4u + 3u + 4u, batch.vertexCount);
    // The meshes have 6, 3 and 6 indices. The terms add one to the first and three to each later
    // one, giving 22 in place of the bare 15.
    EXPECT_EQ(7u + 6u + 9u, batch.indexCount);
    EXPECT_EQ(kPositionUV, batch.channelMask);
    EXPECT_EQ((std::vector<uint32_t>{4, 3}), batch.vertexCounts);
    // Both batched entries are kUniformScale, but the batch reports kNonUniformScale, which is how
    // the request for renormalising shows up.
    EXPECT_EQ(kNonUniformScale, batch.transformType);
    EXPECT_EQ(3, batch.triangles);
    EXPECT_EQ((std::vector<std::string>{"dynamic 2", "single"}), Draws());
}

TEST_F(MeshRendererTest, StaticBatchDrawsTheCombinedMeshSubmeshesThroughItsBuffer)
{
    Mesh& combined = NewMesh(8, {6, 3, 9});
    MeshRenderer& a = NewRenderer(combined, {2});
    MeshRenderer& b = NewRenderer(combined, {0});
    EXPECT_EQ(combined.GetInstanceID(), a.GetStaticBatchKey());
    // A subset past the last submesh draws the last one.
    const DrawCallBatcher::Entry entries[] = {{Matrix4x4f::identity, &a, 2, kUnitScale}, {Matrix4x4f::identity, &b, 0, kUnitScale},
        {Matrix4x4f::identity, &b, 7, kUnitScale}};
    MeshRenderer::RenderMultiple(entries, 3, PositionAndUV());
    ASSERT_EQ(1u, device->staticBatches.size());
    // Subsets 2, 0 and 7 of the submeshes sized {6, 3, 9} give 9, 6 and 9, since 7 is clamped to
    // submesh 2. Dividing by three gives the triangle terms below.
    EXPECT_EQ((std::vector<uint32_t>{9, 6, 9}), device->staticBatches[0].indexCounts);
    EXPECT_EQ(3 + 2 + 3, device->staticBatches[0].triangles);
    uint32_t missing = 0;
    EXPECT_EQ(combined.GetSharedVBO(kPositionUV, missing), device->staticBatches[0].vbo);
}

TEST_F(MeshRendererTest, UndrawableSubmeshIsNeverDrawn)
{
    Mesh& quad = NewMesh(4, {6});
    Mesh& shrunk = NewMesh(4, {6});
    const Vector3f two[] = {{0, 0, 0}, {1, 0, 0}};
    // The indices still reach vertex 3 while only two vertices remain, which is what makes submesh
    // 0 undrawable.
    shrunk.SetVertices(two, 2);
    ASSERT_FALSE(shrunk.IsSubMeshDrawable(0));
    MeshRenderer& good = NewRenderer(quad);
    MeshRenderer& broken = NewRenderer(shrunk);
    const DrawCallBatcher::Entry entries[] = {{Matrix4x4f::identity, &good, 0, 1}, {Matrix4x4f::identity, &broken, 0, 1},
        {Matrix4x4f::identity, &broken, 0, 1}, {Matrix4x4f::identity, &good, 0, 1}};
    // The two good entries would batch if they were neighbours. The broken ones between them are
    // skipped and also split the run, leaving two singles.
    MeshRenderer::RenderMultiple(entries, 4, PositionAndUV());
    EXPECT_EQ((std::vector<std::string>{"single", "single"}), Draws());
    trace.clear();
    broken.Render(0, PositionAndUV());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(MeshRendererTest, FollowsTheMeshItIsGiven)
{
    Mesh& quad = NewMesh(4, {6});
    Mesh& other = NewMesh(3, {3});
    MeshRenderer& renderer = NewRenderer(quad);
    EXPECT_EQ(&quad, renderer.GetCachedMesh());
    // Clears the dirty state left by the setup, so the check below shows that assigning the same
    // mesh again marks nothing.
    renderer.UpdatedTransformInfo();
    renderer.SetSharedMesh(&quad);
    EXPECT_FALSE(renderer.IsTransformOrBoundsDirty());

    MeshFilter& filter = *renderer.GetGameObject().QueryComponent<MeshFilter>();
    filter.SetSharedMeshObject(&other);
    EXPECT_EQ(&other, renderer.GetCachedMesh());
    EXPECT_TRUE(renderer.IsTransformOrBoundsDirty());
    // The renderer must leave the old mesh's user list as it joins the new one, or it would go on
    // hearing messages from a mesh it no longer shows.
    EXPECT_EQ(1, other.GetUserList().Count());
    EXPECT_EQ(0, quad.GetUserList().Count());

    // Bounds of the mesh reach the renderer through the mesh's messages.
    renderer.UpdatedTransformInfo();
    other.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5)));
    EXPECT_EQ(Vector3f(5, 5, 5), renderer.CachedWorldBounds().m_Extent);
}

TEST_F(MeshRendererTest, ScaledCopyFollowsNonUniformScale)
{
    Mesh& quad = NewMesh(4, {6});
    MeshRenderer& renderer = NewRenderer(quad);
    Transform& transform = TransformOf(renderer);
    EXPECT_EQ(&quad, renderer.GetMeshUsedForRendering());

    // Vertex 3 starts at (3, 1, 0), so the copy must hold it at (6, 1, 0).
    transform.SetLocalScale(Vector3f(2, 1, 1));
    Mesh* copy = renderer.GetMeshUsedForRendering();
    ASSERT_NE(&quad, copy);
    EXPECT_EQ(Vector3f(6, 1, 0), copy->GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelVertex)[3]);
    // Taken now because the copy is destroyed below, after which only its ID may be used to look
    // for it.
    const InstanceID copyID = copy->GetInstanceID();
    // Moving keeps the copy.
    transform.SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(copy, renderer.GetMeshUsedForRendering());

    // A uniform scale needs no copy, even though it is not 1, so the renderer returns to the
    // shared mesh and the copy is destroyed.
    transform.SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(&quad, renderer.GetMeshUsedForRendering());
    EXPECT_EQ(nullptr, renderer.GetScaledMesh());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(copyID));
}

TEST_F(MeshRendererTest, ObjectLocalBoundsComeFromTheRendererOrTheMesh)
{
    Mesh& quad = NewMesh(4, {6});
    MeshRenderer& renderer = NewRenderer(quad);
    Transform& transform = TransformOf(renderer);
    // Neither the move nor the scale may show in the result: local bounds have to equal the mesh's
    // own, and a disabled renderer still supplies them.
    transform.SetLocalPosition(Vector3f(10, 0, 0));
    transform.SetLocalScale(Vector3f(2, 1, 1));
    renderer.SetEnabled(false);
    AABB bounds;
    ASSERT_TRUE(GetObjectLocalBounds(renderer.GetGameObject(), bounds));
    EXPECT_EQ(quad.GetBounds().m_Center, bounds.m_Center);
    EXPECT_EQ(quad.GetBounds().m_Extent, bounds.m_Extent);

    renderer.SetVisible(false);
    quad.SetBounds(AABB(Vector3f(1, 1, 1), Vector3f(3, 3, 3)));
    ASSERT_TRUE(GetObjectLocalBounds(renderer.GetGameObject(), bounds));
    EXPECT_EQ(Vector3f(3, 3, 3), bounds.m_Extent);

    Corvid::GameObject& bare = world->MakeGameObject("bare");
    // The output still holds the extent of 3 from the call above, so this shows that a failed call
    // also resets it to zero.
    EXPECT_FALSE(GetObjectLocalBounds(bare, bounds));
    EXPECT_EQ(Vector3f(0, 0, 0), bounds.m_Extent);
}

TEST_F(MeshRendererTest, StaticBatchBoundsJoinTheSlotsSubmeshes)
{
    Mesh& combined = NewMesh();
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 4, 0}};
    combined.SetVertices(positions, 6);
    combined.SetSubMeshCount(2);
    const uint32_t first[] = {0, 1, 2};
    const uint32_t second[] = {3, 4, 5};
    combined.SetSubMeshIndices32(first, 3, 0, false);
    combined.SetSubMeshIndices32(second, 3, 1, false);
    combined.RecalculateBounds();
    MeshRenderer& renderer = NewRenderer(combined, {1});
    // Submesh 1 covers x 10 to 11 and y 0 to 4. Bounds of the whole mesh would put the centre at x
    // 5.5 instead.
    EXPECT_EQ(Vector3f(10.5F, 2, 0), renderer.CachedWorldBounds().m_Center);

    // Slots beyond the submeshes count as the last one.
    const uint32_t subsets[] = {0, 9};
    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndices(subsets, 2);
    // Slot 9 resolves to submesh 1 and joins submesh 0, covering x 0 to 11 and y 0 to 4, so centre
    // and extent are both (5.5, 2, 0).
    EXPECT_EQ(Vector3f(5.5F, 2, 0), renderer.CachedWorldBounds().m_Center);
    EXPECT_EQ(Vector3f(5.5F, 2, 0), renderer.CachedWorldBounds().m_Extent);
}

TEST_F(MeshRendererTest, CustomPropertiesReachTheDeviceBeforeTheDraw)
{
    MeshRenderer& renderer = NewRenderer(NewMesh(4, {6}));
    renderer.Render(0, PositionAndUV());
    // Only the last call is compared, because a first draw may record other work before it. The
    // second render is compared against the whole trace.
    EXPECT_EQ((std::vector<std::string>{"single"}), std::vector<std::string>(trace.end() - 1, trace.end()));
    std::unique_ptr<RendererPropertyBlock> block(new RendererPropertyBlock());
    block->AddFloat(3, 0.5F);
    renderer.SetCustomProperties(std::move(block));
    trace.clear();
    renderer.Render(0, PositionAndUV());
    EXPECT_EQ((std::vector<std::string>{"properties", "single"}), trace);
}
