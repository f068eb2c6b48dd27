#include <benchmark/benchmark.h>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Graphics/Transform.h"

namespace
{
enum Shape
{
    kWide,  // 100 chains of 100 transforms under one root: 10,001 nodes
    kDeep   // one chain of 3,000 transforms
};

class Hierarchy
{
public:
    Hierarchy(Shape shape, bool mirroredRoot)
    {
        m_Root = NewTransform(-1);
        const int chains = shape == kWide ? 100 : 1;
        const int chainLength = shape == kWide ? 100 : 3000;
        for (int chain = 0; chain < chains; ++chain)
        {
            int parent = 0;
            for (int i = 0; i < chainLength; ++i)
            {
                Transform* node = NewTransform(parent);
                node->SetParent(m_Nodes[size_t(parent)]);
                const float angle = 0.01F * float(chain + i);
                node->SetLocalTRS(Vector3f(0.1F, 1.0F, 0.0F), AxisAngleToQuaternion(Vector3f(0, 0, 1), angle),
                                  i % 3 == 0 ? Vector3f(1.0F, 1.01F, 1.0F) : Vector3f::one);
                parent = int(m_Nodes.size()) - 1;
            }
        }
        if (mirroredRoot)
            m_Root->SetLocalScale(Vector3f(-1.0F, 1.0F, 1.0F));
        m_TopDownWorlds.resize(m_Nodes.size());
    }

    ~Hierarchy()
    {
        // Leaves first: a transform never outlives the parent it links to.
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
            CORVID_DELETE(*it, kMemTransform);
    }

    Transform& Root() { return *m_Root; }

    // Parents before children, as a render pass would visit them.
    void AllThroughCache() const
    {
        for (Transform* node : m_Nodes)
        {
            Matrix4x4f world;
            node->CalculateLocalToWorldMatrix(world);
            benchmark::DoNotOptimize(world);
        }
    }

    // The baseline: every world matrix in one tight pass from the root down,
    // into a plain array by node, with no cache, flags or scale kinds.
    void TopDownPass()
    {
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            Matrix4x4f local;
            m_Nodes[i]->GetLocalTRSMatrix(local);
            const int parent = m_ParentIndices[i];
            if (parent < 0)
                m_TopDownWorlds[i] = local;
            else
                MultiplyMatrices4x4(m_TopDownWorlds[size_t(parent)].m_Data, local.m_Data, m_TopDownWorlds[i].m_Data);
        }
        benchmark::DoNotOptimize(m_TopDownWorlds.data());
        benchmark::ClobberMemory();
    }

private:
    Transform* NewTransform(int parentIndex)
    {
        // No registry here: the hierarchy links by address and sends nothing.
        Transform* transform = CORVID_NEW(Transform, kMemTransform)(kMemTransform, kCreationModeNormal);
        transform->ResetToDefaults();
        m_Nodes.push_back(transform);
        m_ParentIndices.push_back(parentIndex);
        return transform;
    }

    Transform* m_Root;
    std::vector<Transform*> m_Nodes;
    std::vector<int> m_ParentIndices;
    std::vector<Matrix4x4f> m_TopDownWorlds;
};

// Moving the root invalidates every cached matrix; the refresh after it is timed, not the move.
double SecondsForRefreshAfterMove(Hierarchy& hierarchy)
{
    static int moves = 0;
    hierarchy.Root().SetLocalPosition(Vector3f(0.001F * float(++moves), 0, 0));
    return SecondsOnce([&] { hierarchy.AllThroughCache(); });
}

const int kRatioRounds = 50;
}

// After the root moved, the cache rebuilds each matrix once. vs_top_down: the
// refresh over the tight top-down pass; a mirrored root also reports vs_plain,
// its refresh over the same hierarchy's refresh with a plain root.
static void BM_WorldMatricesAfterMovingRoot(benchmark::State& state)
{
    const Shape shape = Shape(state.range(0));
    const bool mirrored = state.range(1) != 0;
    Hierarchy hierarchy(shape, mirrored);
    int moves = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        hierarchy.Root().SetLocalPosition(Vector3f(0.001F * float(++moves), 0, 0));
        state.ResumeTiming();
        hierarchy.AllThroughCache();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (shape == kWide ? 10001 : 3001));
    Hierarchy plain(shape, false);
    const std::vector<double> fastest = BestAlternatingSelfTimed(kRatioRounds,
        [&] { return SecondsForRefreshAfterMove(hierarchy); },
        [&] { return SecondsOnce([&] { hierarchy.TopDownPass(); }); },
        [&] { return SecondsForRefreshAfterMove(plain); });
    state.counters["vs_top_down"] = fastest[0] / fastest[1];
    if (mirrored)
        state.counters["vs_plain"] = fastest[0] / fastest[2];
}
BENCHMARK(BM_WorldMatricesAfterMovingRoot)
    ->ArgNames({"deep", "mirrored"})
    ->Args({kWide, 0})
    ->Args({kWide, 1})
    ->Args({kDeep, 0})
    ->Args({kDeep, 1})
    ->Unit(benchmark::kMillisecond);

// Nothing moved: every cached query is a copy, against recomputing the pass.
static void BM_WorldMatricesUnchanged(benchmark::State& state)
{
    Hierarchy hierarchy(kWide, false);
    hierarchy.AllThroughCache();
    for (auto _ : state)
        hierarchy.AllThroughCache();
    state.SetItemsProcessed(int64_t(state.iterations()) * 10001);
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { hierarchy.AllThroughCache(); },
        [&] { hierarchy.TopDownPass(); });
    state.counters["vs_top_down"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_WorldMatricesUnchanged)->Unit(benchmark::kMillisecond);
