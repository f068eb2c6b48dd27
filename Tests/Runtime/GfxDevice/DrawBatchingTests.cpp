/*
 * Checks static batching, dynamic batching, skinning into vertex buffers and the queue that
 * gathers draws into batches, all without a real graphics device. The fakes hand out plain memory
 * and keep what they are given, so a test can compare exact indices, vertices and draw arguments
 * after the call. The fixtures install a recording device before each test and remove it
 * afterwards. Batches follow a begin, add meshes, end order, and the results are read once the end
 * call has drawn. Two helpers, the vertex transform and the index copy, are also tested directly.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/GfxDevice/DrawBatching.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Runtime/Shaders/VBO.h"
#include "Support/RecordingGfxDevice.h"
#include "Support/TestRenderer.h"

namespace
{
// Chunks in plain memory, kept for the test to read.
class MemoryDynamicVBO : public DynamicVBO
{
public:
    // The buffers are sized to exactly what was asked for, so their sizes show the request. The
    // fill values make elements that were never written easy to spot. The pointers given out stay
    // good until the next successful call reassigns the vectors.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override
    {
        // A refusal returns before the output pointers or the recorded state change.
        if (refuse)
            return false;
        mode = renderMode;
        vertices.assign(size_t(maxVertices) * size_t(GetChannelMaskStride(channelMask)), 0xCD);
        indices.assign(maxIndices, 0xEEEE);
        *outVertices = vertices.data();
        *outIndices = indices.data();
        m_ChunkOpen = true;
        return true;
    }
    // The counts are those really written, which may be below the maxima given to GetChunk. The
    // contents stay in place for the test to read.
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
    {
        m_ChunkOpen = false;
        releasedVertices = actualVertices;
        releasedIndices = actualIndices;
    }
    // One element is added per draw, so an empty list proves that nothing was drawn.
    void DrawChunk(const ChannelAssigns& channels, int triangleCount) override { drawnTriangles.push_back(triangleCount); }

    bool refuse = false;
    DynamicVBORenderMode mode = kDrawIndexedTriangles;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t releasedVertices = 0;
    uint32_t releasedIndices = 0;
    std::vector<int> drawnTriangles;
};

// Records custom-indexed draws; maps into memory of its own unless told to refuse.
class RecordingVBO : public VBO
{
public:
    void UpdateVertexData(const VertexBufferData& data) override {}
    void UpdateIndexData(const IndexBufferData& data) override {}
    void DrawVBO(const ChannelAssigns&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    // Copies the indices, so the test can read them after the call without relying on the caller's
    // memory.
    void DrawCustomIndexed(const ChannelAssigns& channels, const void* indexData, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t rangeBegin, uint32_t rangeEnd, uint32_t vertexCount, uint32_t missing, uint32_t bufferChannels) override
    {
        const uint16_t* first = static_cast<const uint16_t*>(indexData);
        indices.assign(first, first + indexCount);
        // The order here is the order in which the tests list their expected values.
        drawn = {topology, triangleCount, rangeBegin, rangeEnd, vertexCount, missing, bufferChannels};
    }
    bool MapVertexStream(VertexBufferData& out) override
    {
        if (refuseMapping)
            return false;
        // Clearing the whole struct leaves the position channel as the only one with a pointer.
        memset(&out, 0, sizeof(out));
        out.channels[kShaderChannelVertex] = mapped.data();
        m_IsMapped = true;
        return true;
    }
    void UnmapVertexStream() override
    {
        m_IsMapped = false;
        ++unmaps;
    }
    bool IsVertexBufferLost() const override { return false; }
    int32_t GetRuntimeMemorySize() const override { return 0; }

    std::vector<uint16_t> indices;
    std::vector<uint32_t> drawn;
    bool refuseMapping = false;
    // Room for four vertices, which matches the vertex count of the skinning job below. A larger
    // job would write past the end.
    std::vector<Vector3f> mapped = std::vector<Vector3f>(4, Vector3f(0, 0, 0));
    int unmaps = 0;
};

// Supplies its own dynamic buffer, so a test can make it refuse chunks and read back what a batch
// wrote.
class BatchingDevice : public RecordingGfxDevice
{
public:
    explicit BatchingDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace) {}
    DynamicVBO* GetDynamicVBO() override { return &dynamic; }
    MemoryDynamicVBO dynamic;
};

class DrawBatching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Makes this the current device for code that looks it up globally. TearDown clears it
        // again before the fixture, and the device with it, is destroyed.
        SetGfxDevice(&device);
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    // Declared before the device, which is constructed from it: members are built in declaration
    // order and destroyed in reverse.
    std::vector<std::string> trace;
    BatchingDevice device{trace};
    ChannelAssigns channels;
};

// The matrix is stored column by column, so the translation sits in elements 12 to 14.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

TEST_F(DrawBatching, StaticStripsAreJoinedAndPaddedToKeepTheirWinding)
{
    const uint16_t meshIndices[] = {0, 1, 2, 3, 10, 11, 12, 13, 14};
    RecordingVBO vbo;
    device.BeginStaticBatching(channels, true);
    // The fourth argument is an offset in bytes: 8 in the next call skips four 16-bit indices and
    // starts at the value 10.
    device.StaticBatchMesh(0, 4, meshIndices, 0, 4);
    device.StaticBatchMesh(10, 5, meshIndices, 8, 5);
    device.EndStaticBatching(vbo, Matrix4x4f::identity, 8, 7, 16, 9);

    // The join repeats the last index 3 and the next first index 10, which makes degenerate
    // triangles between the strips. The second strip then starts at position 6, an even one, so
    // its winding holds. Its five indices bring the total to 11, and repeating 14 pads that to 12.
    EXPECT_EQ(vbo.indices, (std::vector<uint16_t>{0, 1, 2, 3, 3, 10, 10, 11, 12, 13, 14, 14}));
    // Topology, triangles, lowest first vertex, highest end vertex, vertex total, the two channel masks.
    EXPECT_EQ(vbo.drawn, (std::vector<uint32_t>{1, 7, 0, 15, 9, 16, 9}));
    // The statistics take triangles from the joined strip, 12 - 2 = 10, while the draw above
    // received the 7 passed to EndStaticBatching. The vertices are 4 + 5 = 9.
    EXPECT_EQ(device.GetFrameStats().batches, 1);
    EXPECT_EQ(device.GetFrameStats().batchedDrawCalls, 2);
    EXPECT_EQ(device.GetFrameStats().batchedTriangles, 10);
    EXPECT_EQ(device.GetFrameStats().batchedVertices, 9);
    EXPECT_TRUE(device.backfaceMode) << "the transform type's mirror bit reaches the device";
}

TEST_F(DrawBatching, BatchTrianglesCountFromTheIndices)
{
    struct Case
    {
        bool strips;
        int triangles;
    };
    const uint16_t twelve[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    // Twelve indices give 12 - 2 = 10 triangles as a strip and 12 / 3 = 4 as a list. The count is
    // even, so the strip needs no padding and both cases keep 12 indices.
    for (const Case& c : {Case{true, 10}, Case{false, 4}})
    {
        RecordingVBO vbo;
        // Both rounds use the same device, so without the reset the second would add to the first.
        device.ResetFrameStats();
        device.BeginStaticBatching(channels, c.strips);
        device.StaticBatchMesh(0, 8, twelve, 0, 12);
        // The triangle count passed here is 0, so the expected numbers can only come from the
        // indices.
        device.EndStaticBatching(vbo, Matrix4x4f::identity, 0, 0, 0, 0);
        EXPECT_EQ(vbo.indices.size(), 12u);
        EXPECT_EQ(device.GetFrameStats().batchedTriangles, c.triangles) << (c.strips ? "strip" : "list");
    }
}

// A mesh of positions only: vertex i of 20 at (i, 0, 0).
struct PositionMesh
{
    // The pointer to the positions is taken after the last push_back, because growth may move the
    // storage. Thirty positions cover the highest index the tests use, 25.
    PositionMesh()
    {
        for (int i = 0; i < 30; ++i)
            positions.push_back(Vector3f(float(i), 0, 0));
        // The zeroed stride marks each channel as an array of its own rather than part of an
        // interleaved vertex, and the other channels stay null.
        memset(&streams, 0, sizeof(streams));
        streams.channels[kShaderChannelVertex] = positions.data();
    }
    std::vector<Vector3f> positions;
    VertexStreamData streams;
};

TEST_F(DrawBatching, DynamicListBatchRebasesIndicesAndTransformsVertices)
{
    PositionMesh mesh;
    const uint16_t indices[] = {10, 11, 12, 20, 21, 25};
    // Reserves room for both meshes together: 4 + 6 vertices and 3 + 3 indices.
    device.BeginDynamicBatching(channels, kChannelMaskVertex, 10, 6, false);
    device.DynamicBatchMesh(Translation(0, 1, 0), mesh.streams, 10, 4, indices, 0, 3);
    device.DynamicBatchMesh(Translation(0, 2, 0), mesh.streams, 20, 6, indices, 6, 3);
    device.EndDynamicBatching(2, 2);

    MemoryDynamicVBO& chunk = device.dynamic;
    EXPECT_EQ(chunk.mode, kDrawIndexedTriangles);
    // The second mesh's indices move by 4 - 20 = -16.
    EXPECT_EQ(std::vector<uint16_t>(chunk.indices.begin(), chunk.indices.begin() + 6), (std::vector<uint16_t>{0, 1, 2, 4, 5, 9}));
    EXPECT_EQ(chunk.releasedVertices, 10u);
    EXPECT_EQ(chunk.releasedIndices, 6u);
    const Vector3f* vertices = reinterpret_cast<const Vector3f*>(chunk.vertices.data());
    EXPECT_EQ(vertices[0].x, 10.0F);
    EXPECT_EQ(vertices[0].y, 1.0F);
    // Vertex 4 is the first of the second mesh, right after the four of the first. The x values
    // show which source vertex was read, and the y values which matrix was applied.
    EXPECT_EQ(vertices[4].x, 20.0F);
    EXPECT_EQ(vertices[9].x, 25.0F);
    EXPECT_EQ(vertices[9].y, 2.0F);
    EXPECT_EQ(chunk.drawnTriangles, (std::vector<int>{2}));
    // The vertices already carry their own transforms, so the draw must use an identity world
    // matrix or they would be moved twice.
    EXPECT_TRUE(CompareApproximately(device.world, Matrix4x4f::identity, 1e-6F));
    EXPECT_EQ(device.normalization, 2);
    EXPECT_EQ(device.GetFrameStats().batchedVertices, 10);
    EXPECT_EQ(device.GetFrameStats().batchedDrawCalls, 2);
}

TEST_F(DrawBatching, DynamicStripBatchJoinsFromTheSecondMeshOn)
{
    PositionMesh mesh;
    const uint16_t strip[] = {5, 6, 7, 8, 20, 21, 22};
    // The strips hold 7 indices, but joining and padding add three more here, so the index limit
    // has to be larger than the plain sum.
    device.BeginDynamicBatching(channels, kChannelMaskVertex, 7, 12, true);
    device.DynamicBatchMesh(Matrix4x4f::identity, mesh.streams, 5, 4, strip, 0, 4);
    device.DynamicBatchMesh(Matrix4x4f::identity, mesh.streams, 20, 3, strip, 8, 3);
    device.EndDynamicBatching(4, 5);

    MemoryDynamicVBO& chunk = device.dynamic;
    EXPECT_EQ(chunk.mode, kDrawIndexedTriangleStrip);
    // No join before the first; the second joins with 3 and its first index rebased
    // to the 4 vertices written, then its odd count is padded.
    EXPECT_EQ(std::vector<uint16_t>(chunk.indices.begin(), chunk.indices.begin() + 10), (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}));
    EXPECT_EQ(chunk.releasedIndices, 10u);
    // Counted from the ten indices written, joins included: 10 - 2 = 8.
    EXPECT_EQ(device.GetFrameStats().batchedTriangles, 8);
}

TEST_F(DrawBatching, RefusedOrFullChunksTakeNoMeshes)
{
    PositionMesh mesh;
    const uint16_t indices[] = {0, 1, 2};
    // When no chunk is given, the mesh and end calls must still be harmless: there is no memory to
    // write, nothing is drawn and no batch is counted.
    device.dynamic.refuse = true;
    device.BeginDynamicBatching(channels, kChannelMaskVertex, 3, 3, false);
    device.DynamicBatchMesh(Matrix4x4f::identity, mesh.streams, 0, 3, indices, 0, 3);
    device.EndDynamicBatching(2, 1);
    EXPECT_TRUE(device.dynamic.drawnTriangles.empty());
    EXPECT_EQ(device.GetFrameStats().batches, 0);

    // A mesh beyond the counts asked for at begin would overrun the chunk.
    device.dynamic.refuse = false;
    // The same device can begin again after a refused batch. The first mesh fills the chunk
    // exactly, so the second is dropped whole.
    device.BeginDynamicBatching(channels, kChannelMaskVertex, 3, 3, false);
    device.DynamicBatchMesh(Matrix4x4f::identity, mesh.streams, 0, 3, indices, 0, 3);
    device.DynamicBatchMesh(Matrix4x4f::identity, mesh.streams, 0, 3, indices, 0, 3);
    device.EndDynamicBatching(2, 1);
    EXPECT_EQ(device.dynamic.releasedVertices, 3u);
    // Three positions of 12 bytes each, which confirms that the chunk did not grow for the second
    // mesh.
    EXPECT_EQ(device.dynamic.vertices.size(), 36u);
}

// The same vertices laid out interleaved (the vector path) and as separate arrays
// (the reference path) transform alike.
TEST(TransformVerticesForBatch, InterleavedAndSeparateChannelsAgree)
{
    const int count = 37;
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-10.0F, 10.0F);
    std::vector<float> interleaved(size_t(count) * 15);
    for (float& f : interleaved)
        f = value(random);
    // The sizes in bytes add up to 60, or 15 floats per vertex, and each offset is the sum of the
    // sizes before it. The two tables must change together, along with the stride of 60 and the
    // word numbers tested below.
    const int sizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
    const int offsets[kShaderChannelCount] = {0, 12, 24, 28, 36, 44};
    std::vector<std::vector<uint8_t>> separate(kShaderChannelCount);
    VertexStreamData packed;
    VertexStreamData split;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        for (int v = 0; v < count; ++v)
        {
            const uint8_t* from = reinterpret_cast<const uint8_t*>(interleaved.data()) + v * 60 + offsets[c];
            separate[size_t(c)].insert(separate[size_t(c)].end(), from, from + sizes[c]);
        }
        packed.channels[c] = reinterpret_cast<uint8_t*>(interleaved.data()) + offsets[c];
        split.channels[c] = separate[size_t(c)].data();
    }
    packed.stride = 60;
    // Zero selects the separate arrays, each stepped by its own element size.
    split.stride = 0;

    Matrix4x4f matrix;
    for (float& f : matrix.m_Data)
        f = value(random);
    // Makes the bottom row 0, 0, 0, 1, so the matrix is affine and no division by w is needed.
    matrix.m_Data[3] = matrix.m_Data[7] = matrix.m_Data[11] = 0.0F;
    matrix.m_Data[15] = 1.0F;
    // A start other than zero checks that both layouts skip the leading vertices. That leaves 37 -
    // 5 = 32 to transform.
    const uint32_t first = 5;
    const uint32_t n = count - first;
    std::vector<float> fromPacked(n * 15), fromSplit(n * 15);
    EXPECT_EQ(TransformVerticesForBatch(fromPacked.data(), matrix, packed, first, n), n);
    EXPECT_EQ(TransformVerticesForBatch(fromSplit.data(), matrix, split, first, n), n);
    for (uint32_t v = 0; v < n; ++v)
    {
        // Output vertex v comes from source vertex first + v, so output 0 is source vertex 5,
        // which begins at float 75.
        const float* a = fromPacked.data() + v * 15;
        const float* b = fromSplit.data() + v * 15;
        for (int i = 0; i < 15; ++i)
        {
            // Words 6 to 10 and the tangent's w are copied, so they must match bit for bit. The
            // others are computed, and the two paths may round differently.
            if (i == 6 || (i >= 7 && i <= 10) || i == 14)
                EXPECT_EQ(memcmp(a + i, b + i, 4), 0) << "copied word " << i << " of vertex " << v;
            else
                EXPECT_NEAR(a[i], b[i], 1e-3F) << "word " << i << " of vertex " << v;
        }
        // The reference: position fully transformed, normal by the 3x3 part unnormalised.
        const float* source = interleaved.data() + (first + v) * 15;
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(source[0], source[1], source[2]));
        const Vector3f nrm = matrix.MultiplyVector3(Vector3f(source[3], source[4], source[5]));
        // Only the separate layout is compared with the reference, because the loop above already
        // ties the interleaved result to it.
        EXPECT_NEAR(b[0], p.x, 1e-3F);
        EXPECT_NEAR(b[5], nrm.z, 1e-3F);
        EXPECT_EQ(memcmp(b + 14, source + 14, 4), 0) << "tangent w";
    }
}

TEST(CopyIndicesRebased, ShiftsWrapInSixteenBits)
{
    const uint16_t source[] = {0, 1, 2, 65535, 7};
    uint16_t out[8] = {};
    // The shift is 2 - 0, so 65535 becomes 65537, which wraps to 1. With strip joining off, five
    // indices in give five out, although the count is odd.
    EXPECT_EQ(CopyIndicesRebased(out + 1, source, 0, 5, 0, 2, false), 5u);
    EXPECT_EQ(std::vector<uint16_t>(out + 1, out + 6), (std::vector<uint16_t>{2, 3, 4, 1, 9}));
    EXPECT_EQ(GetStaticBatchIndexLimit(), 49152);
}

// Vertices 0..3 at x = 0..3, skinned by one bone that moves them up by 5.
struct OneBoneJob
{
    // The job holds pointers into this object's own members, so the object must stay where it is
    // and outlive the skinning. The source pointer is taken only after the vector has its final
    // size.
    OneBoneJob()
    {
        for (int i = 0; i < 4; ++i)
            source.push_back(Vector3f(float(i), 0, 0));
        job = SkinMeshJob{};
        job.bonesPerVertex = 1;
        job.influences = bones;
        job.boneCount = 1;
        job.source = source.data();
        job.destination = ownDestination.data();
        job.sourceStride = job.destinationStride = 12;
        job.vertexCount = 4;
        // Must come before the next line, which writes into the matrices reserved here.
        AllocateSkinJobBoneMatrices(job, 1);
        job.boneMatrices[0] = Translation(0, 5, 0);
    }
    // One bone index for each vertex, all naming bone 0.
    int32_t bones[4] = {0, 0, 0, 0};
    std::vector<Vector3f> source;
    std::vector<Vector3f> ownDestination = std::vector<Vector3f>(4, Vector3f(0, 0, 0));
    SkinMeshJob job;
};

TEST_F(DrawBatching, SkinningWritesIntoTheMappedTargetOrRefuses)
{
    // The count matches the three SkinMesh calls made before EndSkinning.
    device.BeginSkinning(3);
    {
        OneBoneJob skin;
        RecordingVBO target;
        // With a target, the result goes to the mapped memory and the job's own destination stays
        // zero. The target is mapped and unmapped once within the call.
        EXPECT_TRUE(device.SkinMesh(skin.job, &target));
        EXPECT_EQ(target.mapped[3].x, 3.0F);
        EXPECT_EQ(target.mapped[3].y, 5.0F);
        EXPECT_EQ(target.unmaps, 1);
        EXPECT_FALSE(target.IsMapped());
        EXPECT_EQ(skin.ownDestination[3].y, 0.0F);
    }
    {
        OneBoneJob skin;
        // Without a target, the destination set in the job is used.
        EXPECT_TRUE(device.SkinMesh(skin.job, nullptr));
        EXPECT_EQ(skin.ownDestination[2].y, 5.0F);
    }
    {
        OneBoneJob skin;
        RecordingVBO target;
        target.refuseMapping = true;
        // A failed mapping does not fall back to the job's own destination: nothing is written,
        // and there is no unmap because no map succeeded.
        EXPECT_FALSE(device.SkinMesh(skin.job, &target));
        EXPECT_EQ(target.mapped[3].y, 0.0F);
        EXPECT_EQ(skin.ownDestination[3].y, 0.0F);
        EXPECT_EQ(target.unmaps, 0);
    }
    device.EndSkinning();
}

// A mesh renderer (or not) that notes each draw.
class CountingRenderer : public TestRenderer
{
public:
    // The type decides how the batcher treats the renderer: the mesh type can be queued, while the
    // particle type is drawn directly.
    explicit CountingRenderer(RendererType type) { m_RendererType = uint8_t(type); }
    void Render(int subsetIndex, const ChannelAssigns& channels) override { draws.push_back(subsetIndex); }
    std::vector<int> draws;
};

// Kept outside the fixture because the batch drawer is a plain function and has no access to the
// test object. SetUp empties it so that tests do not see each other's batches.
std::vector<int> s_BatchSizes;
void RecordBatch(const DrawCallBatcher::Entry* entries, int count, const ChannelAssigns& channels)
{
    s_BatchSizes.push_back(count);
}

class Batcher : public DrawBatching
{
protected:
    void SetUp() override
    {
        DrawBatching::SetUp();
        s_BatchSizes.clear();
        SetBatchedMeshRendererDrawer(&RecordBatch);
    }
    void TearDown() override
    {
        // Removes the hook first and the device after it, the reverse of SetUp.
        SetBatchedMeshRendererDrawer(nullptr);
        DrawBatching::TearDown();
    }
    DrawCallBatcher batcher;
};

TEST_F(Batcher, OneEntryDrawsAloneAndMoreGoToTheBatchDrawing)
{
    CountingRenderer mesh(kRendererMesh);
    batcher.Add(&mesh, 3, channels, Translation(1, 2, 3), 8);
    // A lone entry goes through the renderer's own Render, after its matrix and transform type
    // have been handed to the device: y is 2 in element 13, and type 8 sets the backface mode.
    batcher.Flush();
    EXPECT_EQ(mesh.draws, (std::vector<int>{3}));
    EXPECT_TRUE(s_BatchSizes.empty());
    EXPECT_EQ(device.world.m_Data[13], 2.0F);
    EXPECT_TRUE(device.backfaceMode);

    batcher.Add(&mesh, 0, channels, Matrix4x4f::identity, 1);
    batcher.Add(&mesh, 1, channels, Matrix4x4f::identity, 1);
    batcher.Flush();
    EXPECT_EQ(s_BatchSizes, (std::vector<int>{2}));
    EXPECT_EQ(batcher.GetEntryCount(), 0);
    // The previous flush emptied the queue, so this one has nothing to draw and the list of
    // batches stays at one.
    batcher.Flush();
    EXPECT_EQ(s_BatchSizes.size(), 1u);
}

TEST_F(Batcher, AChangedBindingFlushesAndUnbatchableDrawsHappenAtOnce)
{
    CountingRenderer mesh(kRendererMesh);
    CountingRenderer particles(kRendererParticleSystem);
    batcher.Add(&mesh, 0, channels, Matrix4x4f::identity, 1);
    batcher.Add(&mesh, 1, channels, Matrix4x4f::identity, 1);
    // Drawn at once without flushing, so the two mesh entries stay queued and are drawn later than
    // the particles.
    batcher.Add(&particles, 5, channels, Matrix4x4f::identity, 1);
    EXPECT_EQ(particles.draws, (std::vector<int>{5}));
    EXPECT_EQ(batcher.GetEntryCount(), 2);

    ChannelAssigns other = channels;
    other.Bind(kShaderChannelColor, kVertexCompColor);
    // Entries in one batch share their channel binding. The two queued ones are therefore flushed
    // first, and the new entry starts a queue of its own.
    batcher.Add(&mesh, 2, other, Matrix4x4f::identity, 1);
    EXPECT_EQ(s_BatchSizes, (std::vector<int>{2}));
    EXPECT_EQ(batcher.GetEntryCount(), 1);

    // Without a vertex input nothing can be batched.
    ChannelAssigns colorOnly;
    colorOnly.Bind(kShaderChannelColor, kVertexCompColor);
    // The changed binding first flushes the waiting entry, which is alone and so renders subset 2
    // by itself. Subset 4 is then drawn directly, which gives the order 2, 4 and an empty queue.
    batcher.Add(&mesh, 4, colorOnly, Matrix4x4f::identity, 1);
    EXPECT_EQ(mesh.draws, (std::vector<int>{2, 4}));
    EXPECT_EQ(batcher.GetEntryCount(), 0);
}
} // namespace
