/*
 * Fills a scene with small boxes, a chosen share of them inside an orthographic view, and times
 * the scene's culling against a bare plane test over a parallel vector of the same boxes. Both
 * sides append node indices to lists reserved beforehand. After the timing the lists must match
 * exactly, which also relies on the scene keeping its nodes in the order they were added.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Tests/Support/CullingFixtures.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// Of each hundred nodes the first `visiblePercent` lie inside the view.
AABB NodeBounds(int i, int visiblePercent)
{
    // At 50 percent, node 137 gives 37 and lands inside at x = 62, while node 160 gives 60 and
    // lands outside at x = 310.
    const bool inside = i % 100 < visiblePercent;
    const float x = inside ? float(i % 150) - 75.0F : 300.0F + float(i % 50);
    return AABB(Vector3f(x, float(i % 170) - 85.0F, -10.0F - float(i % 900)), Vector3f(0.5F, 0.5F, 0.5F));
}

struct CollectedIndices
{
    // Base for turning a node reference into an index by pointer subtraction, so it must be the
    // start of the array being culled.
    const SceneNode* firstNode = nullptr;
    std::vector<int32_t> indices;
};

bool CollectVisible(void* culler, const SceneNode& node, const AABB& bounds)
{
    CollectedIndices& collected = *static_cast<CollectedIndices*>(culler);
    collected.indices.push_back(int32_t(&node - collected.firstNode));
    return true;
}
}

// The level's culling walk against a plain loop testing the same bounds against the
// same planes and collecting the indices; target: at most 2x at 20k nodes.
static void BM_CullScene(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int visiblePercent = int(state.range(1));
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::unique_ptr<Corvid::Scene> scene = std::make_unique<Corvid::Scene>(kMemBaseObject, kCreationModeNormal);
    std::vector<AABB> bounds;
    for (int i = 0; i < count; ++i)
    {
        renderers.push_back(std::make_unique<TestRenderer>(NodeBounds(i, visiblePercent), i % 32));
        renderers.back()->handle = scene->AddRenderer(renderers.back().get());
        bounds.push_back(NodeBounds(i, visiblePercent));
    }
    CullingParameters params = OrthographicCullingParameters(100.0F, 1000.0F);
    CollectedIndices culled, looped;
    // Read after the last AddRenderer, when the node array has its final size.
    culled.firstNode = scene->GetRendererNodes();
    culled.indices.reserve(count);
    looped.indices.reserve(count);
    std::vector<double> best;
    for (auto _ : state)
    {
        best = BestAlternatingSelfTimed(
            20,
            [&] {
                // Resetting stays outside the span between the two clock reads, so it costs the
                // measurement nothing.
                scene->NotifyInvisible();
                culled.indices.clear();
                const double start = ThreadSeconds();
                scene->CullScene(params, &CollectVisible, &culled);
                return ThreadSeconds() - start;
            },
            [&] {
                looped.indices.clear();
                const double start = ThreadSeconds();
                for (int i = 0; i < count; ++i)
                    if (BoxInsideAllPlanes(bounds[i], params.planes, params.planeCount))
                        looped.indices.push_back(i);
                benchmark::DoNotOptimize(looped.indices.data());
                return ThreadSeconds() - start;
            });
    }
    // Vector equality checks order as well as content.
    if (culled.indices != looped.indices)
        state.SkipWithError("the two passes found different nodes");
    state.counters["visible"] = double(culled.indices.size());
    state.counters["cull_us"] = best[0] * 1e6;
    state.counters["loop_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];
    // Removing from the end keeps the remaining indices unchanged.
    while (scene->GetRendererNodeCount() != 0)
        scene->RemoveRenderer(scene->GetRendererNodeCount() - 1);
}
BENCHMARK(BM_CullScene)->ArgsProduct({{1000, 5000, 20000}, {10, 50, 90}})->Iterations(1)->Unit(benchmark::kMicrosecond);
