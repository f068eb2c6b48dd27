/*
 * Times two renderer paths, the pass over pending renderers and the drawing of many entries in one
 * batch, each against a hand-written loop that does the same work without the engine's
 * bookkeeping. Both benchmarks register the classes once, install a fake graphics device, fill a
 * world with renderers that share one quad, and hand two lambdas to a helper that runs them in
 * turn and returns the best time of each. The installed device has to outlive the world, so the
 * world sits in an inner scope that ends before the device is taken out. Before the figures are
 * published, a check on the results confirms that the engine path did the expected work.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/DrawBatching.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Shaders/VBO.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Tests/Support/MeshTestDevice.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
// The static's initialiser runs on the first call alone, so both benchmarks can call this in
// whatever order or selection they are run. The steps go from class registration through the
// registry and message identifiers to the handler tables, which come last.
void RegisterOnce()
{
    static bool done = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)done;
}

// Builds a unit quad in the xy plane with normals along +z. The mesh is handed to the world
// through Keep, and callers hold only a reference, so it must not be used once the world is gone.
Mesh& NewQuad(RendererWorld& world)
{
    Mesh& mesh = world.Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    mesh.WakeUp(kWakeUpCreatedByCode);
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The two triangles share the edge from vertex 1 to vertex 2 and wind the same way.
    const uint32_t triangles[] = {0, 2, 1, 1, 2, 3};
    mesh.SetVertices(positions, 4);
    mesh.SetNormals(normals, 4);
    mesh.SetUv(0, uvs, 4);
    mesh.SetSubMeshIndices32(triangles, 6, 0, false);
    // Has to follow SetVertices, since the bounds come from the positions: the centre is (0.5,
    // 0.5, 0). The pending-renderer benchmark transforms exactly these bounds.
    mesh.RecalculateBounds();
    return mesh;
}

struct Pose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// Depends on the index alone, so the engine and the loop see identical input. Index 250 gives
// position (50, 2, 5), a turn of 250 degrees about y (about 4.363 radians) and a uniform scale of
// 2, because 250 % 3 is 1.
Pose PoseOf(int i)
{
    const float angle = float(i % 360) * 0.0174533F;
    const float scale = 1.0F + float(i % 3);
    return Pose{Vector3f(float(i % 100), float(i / 100), float(i % 7)), AxisAngleToQuaternion(Vector3f(0, 1, 0), angle), Vector3f(scale, scale, scale)};
}
}

// The pending-renderer pass over 10,000 moved renderers (world matrix and world
// bounds of each, then its scene node) against a tight loop building the same
// matrices from the same poses and transforming the same bounds. Target: at most 2x.
// 1,000 renderers stay in the caches: what is left there is look-ups, not memory.
static void BM_UpdateAllPendingRenderers(benchmark::State& state)
{
    RegisterOnce();
    const int count = int(state.range(0));
    std::vector<std::string> trace;
    MeshTestDevice device(trace);
    SetGfxDevice(&device);
    {
        RendererWorld world;
        Mesh& quad = NewQuad(world);
        std::vector<MeshRenderer*> renderers;
        std::vector<Transform*> transforms;
        std::vector<Pose> poses;
        for (int i = 0; i < count; ++i)
        {
            renderers.push_back(&world.MakeMeshRenderer("renderer", &quad));
            transforms.push_back(&TransformOf(*renderers.back()));
            poses.push_back(PoseOf(i));
            transforms.back()->SetLocalTRS(poses.back().position, poses.back().rotation, poses.back().scale);
        }
        // Works off whatever creating and placing the renderers left pending, so the first timed
        // pass starts from the same state as the later ones.
        UpdateAllPendingRenderers();
        const AABB local = quad.GetBounds();
        // Sized up front because the loop writes by index; an allocation inside the timed part
        // would count against it.
        std::vector<AABB> looped(static_cast<size_t>(count));
        std::vector<double> best;
        for (auto _ : state)
        {
            // Each lambda returns the thread time it measured itself, which keeps the preparation
            // in the first one out of the result.
            best = BestAlternatingSelfTimed(
                15,
                [&] {
                    // Preparation for one round, outside the clock. The poses are the same each
                    // round, so the explicit SetPendingUpdate(true) puts the renderer up for
                    // update whether or not setting an equal position does so.
                    for (int i = 0; i < count; ++i)
                    {
                        transforms[size_t(i)]->SetLocalPosition(poses[size_t(i)].position);
                        renderers[size_t(i)]->SetPendingUpdate(true);
                    }
                    const double start = ThreadSeconds();
                    UpdateAllPendingRenderers();
                    return ThreadSeconds() - start;
                },
                [&] {
                    const double start = ThreadSeconds();
                    for (int i = 0; i < count; ++i)
                    {
                        const Pose& pose = poses[size_t(i)];
                        Matrix4x4f matrix;
                        Matrix4x4SetTRS(matrix, pose.position, pose.rotation, pose.scale);
                        looped[size_t(i)] = TransformBoundingBox(local, matrix);
                    }
                    // Makes the results count as used, so the compiler has no ground to drop the
                    // loop.
                    benchmark::DoNotOptimize(looped.data());
                    return ThreadSeconds() - start;
                });
        }
        for (int i = 0; i < count; ++i)
        {
            // Looks the node up by the renderer's own scene index instead of assuming that nodes
            // lie in creation order. For index 1 the loop's centre x is 1 + 2 * 0.5 * cos(1
            // degree), about 1.9998; the tolerance of 0.001 leaves room for rounding.
            const AABB& bounds = world.scene->GetBoundingBoxes()[renderers[size_t(i)]->GetSceneIndex()];
            if (std::abs(bounds.m_Center.x - looped[size_t(i)].m_Center.x) > 1e-3F)
                state.SkipWithError("the two passes found different bounds");
        }
        // The helper's times are in seconds, the engine pass first and the loop second. A ratio of
        // 2 means the pass took twice as long as the loop.
        state.counters["pass_us"] = best[0] * 1e6;
        state.counters["loop_us"] = best[1] * 1e6;
        state.counters["ratio"] = best[0] / best[1];
    }
    SetGfxDevice(nullptr);
}
// One framework iteration is enough because the helper repeats the work itself. The time the
// framework reports covers all rounds with their preparation, so the counters are the figures to
// read.
BENCHMARK(BM_UpdateAllPendingRenderers)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMicrosecond);

namespace
{
// Chunks in memory reused from batch to batch, so the device's own batching (indices
// rebased, vertices moved to world space) is what each batch costs.
class MemoryDynamicVBO : public DynamicVBO
{
public:
    // Sizes both buffers for the request and hands out their addresses. These hold until the next
    // call, since a larger request may reallocate; requests that fit the capacity reached earlier
    // allocate nothing.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode, void** outVertices, void** outIndices) override
    {
        vertices.resize(size_t(maxVertices) * size_t(GetChannelMaskStride(channelMask)));
        indices.resize(maxIndices);
        *outVertices = vertices.data();
        *outIndices = indices.data();
        return true;
    }
    // The memory stays with the vectors, so there is nothing to hand back.
    void ReleaseChunk(uint32_t, uint32_t) override {}
    // Draws nothing and adds up triangles, which lets the benchmark tell whether its entries came
    // through here.
    void DrawChunk(const ChannelAssigns&, int triangleCount) override { triangles += triangleCount; }

    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    int64_t triangles = 0;
};

// Directs dynamic batches into the in-memory chunks. The device keeps ownership of the buffer it
// returns.
class BatchBenchDevice : public MeshTestDevice
{
public:
    explicit BatchBenchDevice(std::vector<std::string>& trace) : MeshTestDevice(trace) {}
    DynamicVBO* GetDynamicVBO() override { return &chunks; }
    MemoryDynamicVBO chunks;
};
}

// Mesh-renderer batch drawing of 128 entries of small meshes on the fake device
// against the same device calls made directly with arguments prepared beforehand.
// Target: at most 1.5x.
static void BM_RenderMultiple(benchmark::State& state)
{
    RegisterOnce();
    const int count = int(state.range(0));
    std::vector<std::string> trace;
    BatchBenchDevice device(trace);
    SetGfxDevice(&device);
    {
        RendererWorld world;
        Mesh& quad = NewQuad(world);
        std::vector<DrawCallBatcher::Entry> entries;
        for (int i = 0; i < count; ++i)
        {
            MeshRenderer& renderer = world.MakeMeshRenderer("renderer", &quad);
            Matrix4x4f matrix;
            const Pose pose = PoseOf(i);
            // Replaces the pose's scale with 1 so that the matrix agrees with the kUnitScale
            // stored in the entry.
            Matrix4x4SetTRS(matrix, pose.position, pose.rotation, Vector3f(1, 1, 1));
            entries.push_back(DrawCallBatcher::Entry{matrix, &renderer, 0, kUnitScale});
        }
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        // Entries of up to 900 / 3 vertices batch: split into the runs the renderer forms.
        const uint32_t channelMask = quad.GetAvailableChannels();
        // Fetched once, outside the timing, so the direct side pays for the device calls alone.
        // The index pointer leads into the mesh's own buffer, so the mesh must stay unchanged
        // while it is in use.
        VertexBufferData vertices;
        uint32_t missing = 0;
        quad.GetVertexBufferData(channelMask, vertices, missing);
        const SubMesh subMesh = quad.GetSubMesh(0);
        const void* indexData = quad.GetIndexBuffer().data();
        MeshRenderer::RenderMultiple(entries.data(), count, channels);
        // Read straight after the first draw, because the timed rounds add to the same total. For
        // 128 quads of two triangles it should be 256.
        const int64_t batchedTriangles = device.chunks.triangles;
        std::vector<double> best;
        for (auto _ : state)
        {
            best = BestAlternating(
                200,
                [&] { MeshRenderer::RenderMultiple(entries.data(), count, channels); },
                [&] {
                    // As the renderer asks: vertex counts of the run and index counts with their joins.
                    device.BeginDynamicBatching(channels, channelMask, subMesh.vertexCount * uint32_t(count), (subMesh.indexCount + 3) * uint32_t(count),
                        false);
                    // The begin call above asks for 128 * 4 = 512 vertices and 128 * (6 + 3) =
                    // 1152 indices; each quad then adds 4 vertices and 6 indices.
                    for (int i = 0; i < count; ++i)
                        device.DynamicBatchMesh(entries[size_t(i)].matrix, vertices, subMesh.firstVertex, subMesh.vertexCount, indexData, subMesh.firstByte,
                            subMesh.indexCount);
                    device.EndDynamicBatching(kUnitScale, int(subMesh.triangleCount) * count);
                });
        }
        if (batchedTriangles != int64_t(subMesh.triangleCount) * count)
            state.SkipWithError("the entries were not drawn as one batch");
        state.counters["render_us"] = best[0] * 1e6;
        state.counters["direct_us"] = best[1] * 1e6;
        state.counters["ratio"] = best[0] / best[1];
    }
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderMultiple)->Arg(128)->Iterations(1)->Unit(benchmark::kMicrosecond);
