/*
 * Times LODGroupManager's mask computation over ten thousand groups against a plain loop over
 * packed data. Every group has the same size and levels and differs only in its random position.
 * Once the timing is done, the share of equal masks is reported as a counter and does not fail the
 * run.
 */
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"

namespace
{
// The same selection over a packed array: position, three squared level distances and
// the squared culling distance per group, no cross-fade.
struct PackedGroup
{
    Vector3f point;
    float levelSqr[3];
    float maxSqr;
};

void PlainSelection(const std::vector<PackedGroup>& groups, const Vector3f& eye, float scaleSqr, std::vector<uint8_t>& masks)
{
    for (size_t s = 0; s < groups.size(); ++s)
    {
        const PackedGroup& group = groups[s];
        const float d = SqrMagnitude(group.point - eye) * scaleSqr;
        uint8_t mask = 0;
        // A distance exactly at the limit passes here but matches no level, because the level
        // tests are strict, so its mask stays 0.
        if (d <= group.maxSqr)
        {
            // Levels go from near to far and the first match wins. With size 4 the squared limits
            // are about 44.4, 177.8 and 1600, so a scaled squared distance of 100 picks level 1
            // and mask 2.
            for (int i = 0; i < 3; ++i)
            {
                if (d < group.levelSqr[i])
                {
                    mask = uint8_t(1u << i);
                    break;
                }
            }
        }
        masks[s] = mask;
    }
}
}

static void BM_ComputeLODMasks(benchmark::State& state)
{
    const int count = int(state.range(0));
    LODGroupManager manager;
    std::vector<std::unique_ptr<LODGroup>> groups;
    std::vector<PackedGroup> packed;
    // The fixed seed gives the same positions on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-200.0F, 200.0F);
    LODGroup::LODArray lods(3);
    lods[0].screenRelativeHeight = 0.6F;
    lods[1].screenRelativeHeight = 0.3F;
    lods[2].screenRelativeHeight = 0.1F;
    for (int i = 0; i < count; ++i)
    {
        groups.push_back(std::make_unique<LODGroup>(kMemBaseObject, kCreationModeNormal));
        LODGroup& group = *groups.back();
        group.SetLODs(lods);
        const Vector3f point(coordinate(random), coordinate(random), coordinate(random));
        const float size = 4.0F;
        manager.AddLODGroup(group, point, size);
        packed.push_back({point, {size / 0.6F * size / 0.6F, size / 0.3F * size / 0.3F, size / 0.1F * size / 0.1F}, size / 0.1F * size / 0.1F});
    }
    CullingParameters params = {};
    params.fieldOfView = 60.0F;
    params.lodPosition = Vector3f(0.0F, 0.0F, 0.0F);
    // Half of 60 degrees in radians, so the scale is about 1.155 and its square about 1.333.
    // Squaring it lets the loop compare squared distances without a root.
    const float scale = 2.0F * std::tan(60.0F * float(M_PI) / 360.0F);
    std::vector<uint8_t> masks(packed.size());

    std::vector<double> best;
    for (auto _ : state)
    {
        best = BestAlternating(
            50, [&] { benchmark::DoNotOptimize(manager.ComputeLODMasks(params)); },
            [&] {
                PlainSelection(packed, params.lodPosition, scale * scale, masks);
                benchmark::DoNotOptimize(masks.data());
            });
    }
    int agree = 0;
    const uint8_t* computed = manager.ComputeLODMasks(params);
    // Group i is compared with entry i + 1 of the manager's masks, and entry 0 is left out.
    for (int i = 0; i < count; ++i)
        agree += computed[i + 1] == masks[size_t(i)] ? 1 : 0;
    state.counters["agree"] = double(agree) / double(count);
    state.counters["lod_us"] = best[0] * 1e6;
    state.counters["loop_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];
}
BENCHMARK(BM_ComputeLODMasks)->Arg(10000)->Iterations(1)->Unit(benchmark::kMicrosecond);
