#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/Graphics/Transform.h"

namespace
{
// 100 chains of 100 transforms under one root: 10,001 nodes, deep enough that
// the cache chain overflows into the upward walk.
const int kChains = 100;
const int kChainLength = 100;

class Hierarchy
{
public:
    Hierarchy()
    {
        m_Root = NewTransform();
        for (int chain = 0; chain < kChains; ++chain)
        {
            Transform* parent = m_Root;
            for (int i = 0; i < kChainLength; ++i)
            {
                Transform* node = NewTransform();
                node->SetParent(parent);
                const float angle = 0.01F * float(chain + i);
                node->SetLocalTRS(Vector3f(0.1F, 1.0F, 0.0F), AxisAngleToQuaternion(Vector3f(0, 0, 1), angle),
                                  i % 3 == 0 ? Vector3f(1.0F, 1.01F, 1.0F) : Vector3f::one);
                parent = node;
            }
        }
    }

    ~Hierarchy()
    {
        // Leaves first: a transform never outlives the parent it links to.
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
            CORVID_DELETE(*it, kMemTransform);
    }

    Transform& Root() { return *m_Root; }
    // Parents before children, as a render pass would visit them.
    const std::vector<Transform*>& Nodes() const { return m_Nodes; }

private:
    Transform* NewTransform()
    {
        // No registry here: the hierarchy links by address and sends nothing.
        Transform* transform = CORVID_NEW(Transform, kMemTransform)(kMemTransform, kCreationModeNormal);
        transform->ResetToDefaults();
        m_Nodes.push_back(transform);
        return transform;
    }

    Transform* m_Root;
    std::vector<Transform*> m_Nodes;
};

// Every node's world matrix multiplied out from its local matrices up to the root.
Matrix4x4f WorldFromScratch(const Transform& transform)
{
    Matrix4x4f world;
    transform.GetLocalTRSMatrix(world);
    for (const Transform* ancestor = transform.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        Matrix4x4f local, product;
        ancestor->GetLocalTRSMatrix(local);
        MultiplyMatrices4x4(local.m_Data, world.m_Data, product.m_Data);
        world = product;
    }
    return world;
}

template<class F>
double SecondsPerCall(F&& f, int calls)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void AllThroughCache(const Hierarchy& hierarchy)
{
    for (Transform* node : hierarchy.Nodes())
    {
        Matrix4x4f world;
        node->CalculateLocalToWorldMatrix(world);
        benchmark::DoNotOptimize(world);
    }
}

void AllFromScratch(const Hierarchy& hierarchy)
{
    for (const Transform* node : hierarchy.Nodes())
    {
        Matrix4x4f world = WorldFromScratch(*node);
        benchmark::DoNotOptimize(world);
    }
}

// Runs the cached pass under the benchmark's timing, then reports the ratio of
// the cached pass to the from-scratch one, both timed here with the same preparation.
template<class Prepare>
void MeasureAgainstFromScratch(benchmark::State& state, Hierarchy& hierarchy, Prepare&& prepare)
{
    auto cached = [&] {
        prepare();
        AllThroughCache(hierarchy);
    };
    auto fromScratch = [&] {
        prepare();
        AllFromScratch(hierarchy);
    };
    for (auto _ : state)
        cached();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(hierarchy.Nodes().size()));
    state.counters["vs_from_scratch"] = SecondsPerCall(cached, 20) / SecondsPerCall(fromScratch, 3);
}
}

// Moving the root invalidates all 10,001 cached matrices; the cache then rebuilds
// each once. Baseline: the same matrices recomputed from scratch, node by node.
static void BM_WorldMatricesAfterMovingRoot(benchmark::State& state)
{
    Hierarchy hierarchy;
    float x = 0.0F;
    MeasureAgainstFromScratch(state, hierarchy, [&] {
        x += 0.001F;
        hierarchy.Root().SetLocalPosition(Vector3f(x, 0, 0));
    });
}
BENCHMARK(BM_WorldMatricesAfterMovingRoot)->Unit(benchmark::kMillisecond);

// Nothing moved: every cached query is a copy.
static void BM_WorldMatricesUnchanged(benchmark::State& state)
{
    Hierarchy hierarchy;
    MeasureAgainstFromScratch(state, hierarchy, [] {});
}
BENCHMARK(BM_WorldMatricesUnchanged)->Unit(benchmark::kMillisecond);
