#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Player/Support/PlayerTestSupport.h"
#include "Support/QuietGfxDevice.h"

// One PlayerLoop over 1,000 enabled native behaviours against the Update pass over
// the same behaviours alone, in the same run: "x_pass" is the frame's time relative
// to the pass's, so the difference is the fixed cost of a frame (every other step on
// a device that draws nothing, neighbours that do nothing). The virtual clock keeps
// the frame limiter's waits out of the measurement.
namespace
{
enum { kBehaviourCount = 1000 };

class CountingBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(CountingBehaviour, Behaviour, 211)
    CountingBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    void JoinUpdateManager() override { GetBehaviourManager().InsertPending(m_Node, 0); }
    void LeaveUpdateManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
    void Update() override { ++m_Count; }

private:
    int m_Count = 0;
    BehaviourListNode m_Node;
};
CORVID_IMPLEMENT_CLASS(CountingBehaviour)

void StartPlayerOnce()
{
    static const bool started = [] {
        PlatformUseVirtualClock(true);
        static std::vector<std::string> shellTrace;
        static RecordingPlayerShell shell(shellTrace);
        SetPlayerShell(&shell);
        SetGfxDeviceFactory(&MakeQuietGfxDevice);
        RegisterClassCallbacks(CountingBehaviour::kClassID, &CountingBehaviour::RegisterClass, nullptr, nullptr);
        static TestBundle bundle(true, RequiredManagers());
        StartPlayerOn(bundle);
        for (int i = 0; i < kBehaviourCount; ++i)
            CreateGameObjectWithComponents("Counter", "Transform", "CountingBehaviour", nullptr);
        PlayerLoop();
        return true;
    }();
    (void)started;
}

template<class Pass>
double SecondsPerRound(Pass pass)
{
    const int rounds = 500;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_PlayerLoop(benchmark::State& state)
{
    StartPlayerOnce();
    auto frame = [] { PlayerLoop(); };
    auto pass = [] { GetBehaviourManager().UpdatePass(); };
    for (auto _ : state)
        frame();

    // Alternating rounds, best of each, so load on the machine hits both alike.
    double bestFrame = 1e9, bestPass = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        bestFrame = std::min(bestFrame, SecondsPerRound(frame));
        bestPass = std::min(bestPass, SecondsPerRound(pass));
    }
    state.counters["x_pass"] = bestFrame / bestPass;
    state.counters["fixed_us"] = (bestFrame - bestPass) * 1e6;
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_PlayerLoop);

void BM_BehaviourUpdatePassAlone(benchmark::State& state)
{
    StartPlayerOnce();
    for (auto _ : state)
        GetBehaviourManager().UpdatePass();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourUpdatePassAlone);
}
