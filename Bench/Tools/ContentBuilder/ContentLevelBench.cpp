#include "ContentLevelBench.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Support/RecordingPlayerShell.h"
#include "Support/QuietGfxDevice.h"

// The player loop over the level's behaviours against a managed loop calling the same
// Update methods, in ns per behaviour per frame, and the difference, the player's
// dispatch; loading the level (mainData and its shared assets) against reading the two
// files and making the same objects by code, in ns per object (a game object, its
// transform and its script component are three).
namespace
{
const int kObjectsPerGameObject = 3;

std::vector<std::string> s_ShellTrace;

struct LevelBench
{
    std::string bundle;
    int gameObjects;
    MonoClass* moverClass = nullptr;
    MonoMethod* runBaseline = nullptr;
    MonoScript* script = nullptr;
};
LevelBench s_Bench;

int CountMovers()
{
    return FindAllDerivedObjects(kClassIDMonoBehaviour, nullptr, false);
}

void Frame()
{
    PlayerLoop();
    s_ShellTrace.clear();
}

// The managed loop's array: the level's script instances in the order the player's pass
// calls them, the order they joined it while the level woke, which is that of their IDs:
// each Update moves its transform, so another order would make the loop miss the cache
// where the pass does not.
void TakeBaseline()
{
    std::vector<Object*> behaviours;
    FindAllDerivedObjectPointers(kClassIDMonoBehaviour, &behaviours, false);
    std::sort(behaviours.begin(), behaviours.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    MonoArray* movers = mono_array_new(mono_domain_get(), s_Bench.moverClass, behaviours.size());
    for (size_t i = 0; i < behaviours.size(); ++i)
        mono_array_setref(movers, i, static_cast<MonoBehaviour*>(behaviours[i])->GetInstance());
    void* arguments[] = {movers};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(mono_class_get_method_from_name(s_Bench.moverClass, "TakeBaseline", 1), nullptr, arguments, &exception);
}

void ManagedLoop()
{
    MonoObject* exception = nullptr;
    mono_runtime_invoke(s_Bench.runBaseline, nullptr, nullptr, &exception);
}

void BM_PlayerFrameOverBuiltLevel(benchmark::State& state)
{
    TakeBaseline();
    for (auto _ : state)
        Frame();
    const int frames = 10;
    const std::vector<double> best = BestAlternating(7,
        [frames] { for (int i = 0; i < frames; ++i) Frame(); },
        [frames] { for (int i = 0; i < frames; ++i) GetBehaviourManager().UpdatePass(); },
        [frames] { for (int i = 0; i < frames; ++i) ManagedLoop(); });
    const double perBehaviour = 1e9 / frames / s_Bench.gameObjects;
    state.counters["frame_ns_per_behaviour"] = best[0] * perBehaviour;
    state.counters["pass_ns_per_behaviour"] = best[1] * perBehaviour;
    state.counters["loop_ns_per_behaviour"] = best[2] * perBehaviour;
    // What the player adds to the Update bodies the loop runs too: its dispatch.
    state.counters["dispatch_ns_per_behaviour"] = (best[0] - best[2]) * perBehaviour;
    state.counters["frame_x_loop"] = best[0] / best[2];
    state.counters["pass_x_loop"] = best[1] / best[2];
}

void LoadLevelZero()
{
    AsyncOperation* operation = LoadLevelAsync(std::string(), 0, false, true);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    if (operation != nullptr)
        operation->Release();
}

// Every byte of the file through one small buffer, as the loader's block cache reads
// it: a buffer of the whole file would add the faults of its fresh pages, which the
// load never pays.
void ReadThroughBuffer(const std::string& path)
{
    std::vector<char> buffer(65536);
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    while (fread(buffer.data(), 1, buffer.size(), file) != 0)
        benchmark::DoNotOptimize(buffer.data());
    fclose(file);
}

void MakeMoversByCode()
{
    for (int i = 0; i < s_Bench.gameObjects; ++i)
    {
        Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->SetName("Mover");
        Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        transform->ResetToDefaults();
        gameObject->AttachComponent(*transform);
        transform->SetLocalPosition(Vector3f(float(i % 100), 0.0F, float(i / 100)));
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->AttachComponent(*behaviour);
        behaviour->SetScript(PPtr<MonoScript>(s_Bench.script));
        gameObject->MakeActive();
    }
}

// The load's work is split between the loading thread and the main thread, so both
// sides count every thread's CPU time; the wall time, with the loader's waits, is shown
// too, as the median of the loads: a best one would hide a wait that only some loads pay.
void BM_LoadBuiltLevel(benchmark::State& state)
{
    const std::string data = s_Bench.bundle + "/Data/";
    std::vector<double> wallSeconds;
    // Each level is played for a frame before the next load, as in the player: without
    // it, every load would find the first-frame calls of all the levels before it.
    auto load = [&wallSeconds] {
        Frame();
        DestroyObjectsForLevelLoad();
        const auto started = std::chrono::steady_clock::now();
        const double seconds = ProcessSecondsOnce(LoadLevelZero);
        wallSeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        return seconds;
    };
    auto byCode = [&data] {
        DestroyObjectsForLevelLoad();
        return ProcessSecondsOnce([&data] {
            ReadThroughBuffer(data + "mainData");
            ReadThroughBuffer(data + "sharedassets0.assets");
            MakeMoversByCode();
        });
    };
    for (auto _ : state)
        state.SetIterationTime(load());
    // A small level loads in a millisecond or two, where one stray interruption doubles a
    // figure: smaller levels take more rounds, so every size is timed over some 100,000 objects.
    const int rounds = std::clamp(100000 / s_Bench.gameObjects, 3, 100);
    const std::vector<double> best = BestAlternatingSelfTimed(rounds, load, byCode);
    const bool complete = CountMovers() == s_Bench.gameObjects;
    const double perObject = 1e9 / (double(s_Bench.gameObjects) * kObjectsPerGameObject);
    state.counters["load_ns_per_object"] = best[0] * perObject;
    std::nth_element(wallSeconds.begin(), wallSeconds.begin() + wallSeconds.size() / 2, wallSeconds.end());
    state.counters["load_wall_ns_per_object"] = wallSeconds[wallSeconds.size() / 2] * perObject;
    state.counters["floor_ns_per_object"] = best[1] * perObject;
    state.counters["load_x_floor"] = best[0] / best[1];
    if (!complete)
        state.SkipWithError("the level did not come back whole");
}

bool StartPlayer()
{
    PlatformUseVirtualClock(true);
    static RecordingPlayerShell shell(s_ShellTrace);
    SetPlayerShell(&shell);
    SetGfxDeviceFactory(&MakeQuietGfxDevice);
    PlayerStartEngine(s_Bench.bundle);
    PlayerPrepareRunLoop();
    Frame();
    MonoManager& manager = GetMonoManager();
    s_Bench.moverClass = manager.FindClassInLoadedModules("BenchMover", "");
    s_Bench.runBaseline = s_Bench.moverClass != nullptr ? mono_class_get_method_from_name(s_Bench.moverClass, "RunBaseline", 0) : nullptr;
    s_Bench.script = static_cast<MonoScript*>(manager.FindScriptByClassName("BenchMover"));
    return s_Bench.runBaseline != nullptr && s_Bench.script != nullptr && CountMovers() == s_Bench.gameObjects;
}
}

int RunContentLevelBenchmarks(const std::string& bundle, int gameObjects)
{
    s_Bench.bundle = bundle;
    s_Bench.gameObjects = gameObjects;
    if (!StartPlayer())
    {
        std::fprintf(stderr, "the level of %d game objects did not start as built\n", gameObjects);
        return 1;
    }
    const std::string size = "/" + std::to_string(gameObjects);
    benchmark::RegisterBenchmark(("BM_PlayerFrameOverBuiltLevel" + size).c_str(), BM_PlayerFrameOverBuiltLevel)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_LoadBuiltLevel" + size).c_str(), BM_LoadBuiltLevel)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
