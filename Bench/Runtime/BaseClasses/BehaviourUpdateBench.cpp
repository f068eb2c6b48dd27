#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"

// One Update pass over 10,000 enabled native behaviours against a plain loop
// calling Update on the same objects. "x_loop" is the pass's time relative to
// the loop's, measured in the same run; the difference is the cost of the
// intrusive lists that make joining and leaving during a pass safe.
namespace
{
enum { kBehaviourCount = 10000 };

class CountingBehaviour : public Behaviour
{
public:
    CountingBehaviour() : Behaviour(kMemBaseObject, kCreationModeNormal), m_Node(this) {}
    void JoinUpdateManager() override { GetBehaviourManager().InsertPending(m_Node, 0); }
    void LeaveUpdateManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
    void Update() override { ++m_Count; }

    int m_Count = 0;

private:
    BehaviourListNode m_Node;
};

struct Scene
{
    Scene()
    {
        CreateBehaviourManagers();
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            gameObjects.push_back(new Corvid::GameObject(kMemBaseObject, kCreationModeNormal));
            behaviours.push_back(new CountingBehaviour());
            gameObjects.back()->AttachComponent(*behaviours.back());
            gameObjects.back()->MakeActive();
        }
        GetBehaviourManager().UpdatePass(); // joins the pending behaviours
    }
    ~Scene()
    {
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            delete behaviours[i];
            delete gameObjects[i];
        }
        DestroyBehaviourManagers();
    }

    std::vector<Corvid::GameObject*> gameObjects;
    std::vector<Behaviour*> behaviours;
};

void PlainLoop(const std::vector<Behaviour*>& behaviours)
{
    for (Behaviour* behaviour : behaviours)
        behaviour->Update();
}

template<class Pass>
double SecondsPerPass(Pass pass)
{
    const int rounds = 200;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_BehaviourUpdatePass(benchmark::State& state)
{
    Scene scene;
    auto pass = [] { GetBehaviourManager().UpdatePass(); };
    auto loop = [&scene] { PlainLoop(scene.behaviours); };
    for (auto _ : state)
        pass();

    // Alternating rounds, best of each, so load on the machine hits both alike.
    double bestPass = 1e9, bestLoop = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        bestPass = std::min(bestPass, SecondsPerPass(pass));
        bestLoop = std::min(bestLoop, SecondsPerPass(loop));
    }
    state.counters["x_loop"] = bestPass / bestLoop;
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourUpdatePass);

void BM_PlainUpdateLoop(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        PlainLoop(scene.behaviours);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_PlainUpdateLoop);
}
