/*
 * Times the Update pass over script behaviours by three call routes. A shared world grows to the
 * wanted number of behaviours, the chosen route is built into the script's method cache, and a
 * managed baseline is measured before the pass itself is timed. The world and the route switches
 * are process-wide, so sizes must ascend, and a completed run sets the managed route again.
 */
#include "BenchScriptManager.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptPassDispatcher.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

// The Update pass over script behaviours, through the engine's pass manager, against a
// managed loop that calls the same Update methods directly, measured in the same run.
namespace
{
    enum PassRoute
    {
        kManagedRun,      // one call into managed code per run of script behaviours
        kCachedThunks,    // one unmanaged thunk call per behaviour
        kRuntimeInvoke    // one runtime invoke per behaviour
    };

    // A parameter count of -1 matches any number of parameters, so one lookup serves TakeBaseline,
    // which has one, and the others. The result is null when the class or method is missing.
    MonoMethod* ProbeMethod(const char* name)
    {
        MonoClass* klass = LoadedBenchManager().FindClassInLoadedModules("PassProbe", "CorvidTests");
        return klass != nullptr ? mono_class_get_method_from_name(klass, name, -1) : nullptr;
    }

    // The exception is caught in a local and dropped, so a failing method shows only through its
    // result.
    MonoObject* CallProbeStatic(const char* name, void** arguments = nullptr)
    {
        MonoObject* exception = nullptr;
        return mono_runtime_invoke(ProbeMethod(name), nullptr, arguments, &exception);
    }

    long long AllocatedBytes()
    {
        // Unboxing yields a pointer into the managed object, so the value is copied out at once.
        // The managed method has to return a 64-bit integer.
        return *static_cast<int64_t*>(mono_object_unbox(CallProbeStatic("AllocatedBytes")));
    }

    // The behaviours made so far, each on its own active game object, sharing one script.
    struct PassWorld
    {
        MonoScript* script = nullptr;
        int count = 0;

        // Only ever adds. From 1,000, a wanted 10,000 makes 9,000 more, while a wanted 1,000 after
        // that makes none and leaves count at 10,000.
        void Grow(int wanted)
        {
            if (script == nullptr)
            {
                script = static_cast<MonoScript*>(CreateObjectOfClass(kClassIDMonoScript, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
                script->SetClassIdentity("CorvidTestScripts.dll", "CorvidTests", "PassProbe");
                LoadedBenchManager().AddScriptToSet(*script);
                script->WakeUp(kWakeUpCreatedByCode);
            }
            for (; count < wanted; ++count)
            {
                Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
                gameObject->AttachComponent(*behaviour);
                behaviour->SetScript(PPtr<MonoScript>(script));
                gameObject->MakeActive();
                behaviour->WakeUp(kWakeUpCreatedByCode);
            }
            // Start runs in the first pass; the measured frames are the ones after.
            GetBehaviourManager().UpdatePass();
        }

        // Turns the route into two switches: the dispatcher is on for kManagedRun only, and fast
        // entries are on for kCachedThunks only, so kRuntimeInvoke has both off.
        void UseRoute(PassRoute route)
        {
            ScriptPassDispatcher::SetEnabled(route == kManagedRun);
            MonoScript::SetFastCallEntriesEnabled(route == kCachedThunks);
            // Rebuilt while the switch is set, because the entries are chosen when the cache is
            // made and would otherwise stay those of the previous route.
            script->BuildMethodCache();
            // Switched off again so that the choice is confined to this script's cache.
            MonoScript::SetFastCallEntriesEnabled(false);
        }
    };

    PassWorld& World(int count)
    {
        static PassWorld world;
        world.Grow(count);
        return world;
    }

    double BaselineNanosecondsPerBehaviour(int count)
    {
        int32_t n = count;
        void* arguments[] = { &n };
        // Hands the managed side the number of behaviours its loop is to cover, before RunBaseline
        // is called.
        CallProbeStatic("TakeBaseline", arguments);
        MonoMethod* run = ProbeMethod("RunBaseline");
        const int kFrames = 200;
        MonoObject* exception = nullptr;
        // An unmeasured first run, which takes the compilation of the loop out of the timing.
        mono_runtime_invoke(run, nullptr, nullptr, &exception);
        auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            mono_runtime_invoke(run, nullptr, nullptr, &exception);
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        // With 1,000 behaviours, 200 frames make 200,000 updates, so 1,000,000 ns in total gives 5
        // ns for each.
        return elapsed.count() / kFrames / count;
    }

    void RunUpdatePass(benchmark::State& state, PassRoute route)
    {
        const int count = (int)state.range(0);
        PassWorld& world = World(count);
        // The script did not resolve to a behaviour class, so there would be no Update to time and
        // no probe methods to call.
        if (world.script->GetScriptState() != kScriptStateMonoBehaviour)
        {
            state.SkipWithError("CorvidTests.PassProbe not found");
            return;
        }
        world.UseRoute(route);
        // Only the benchmark's own behaviours take part: the world holds exactly count of them.
        if (world.count != count)
        {
            state.SkipWithError("run the sizes in ascending order in one process");
            return;
        }
        const double baseline = BaselineNanosecondsPerBehaviour(count);

        // One pass outside the timing, so that one-time costs of the new route are paid before the
        // allocation count and the clock start.
        GetBehaviourManager().UpdatePass();
        const long long allocatedBefore = AllocatedBytes();
        auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            GetBehaviourManager().UpdatePass();
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        // The difference covers the timed passes, and is later divided by the iterations to show
        // how much managed memory a frame allocates.
        const long long allocated = AllocatedBytes() - allocatedBefore;

        const double perBehaviour = elapsed.count() / (double)state.iterations() / count;
        state.counters["ns_per_behaviour"] = perBehaviour;
        state.counters["loop_ns_per_behaviour"] = baseline;
        state.counters["ratio"] = perBehaviour / baseline;
        state.counters["managed_bytes_per_frame"] = (double)allocated / (double)state.iterations();
        // The dispatcher switch is static and would otherwise carry over into whatever runs next.
        world.UseRoute(kManagedRun);
    }
}

static void BM_UpdatePassManagedRun(benchmark::State& state)
{
    RunUpdatePass(state, kManagedRun);
}

static void BM_UpdatePassCachedThunks(benchmark::State& state)
{
    RunUpdatePass(state, kCachedThunks);
}

static void BM_UpdatePassRuntimeInvoke(benchmark::State& state)
{
    RunUpdatePass(state, kRuntimeInvoke);
}

// Sizes ascend: the behaviours of 1,000 stay and 9,000 more join for 10,000.
BENCHMARK(BM_UpdatePassManagedRun)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassCachedThunks)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassRuntimeInvoke)->Arg(1000)->Unit(benchmark::kMicrosecond);
// Registered after all the runs of 1,000, since the library runs benchmarks in the order of
// registration and the world can't return to a smaller size.
BENCHMARK(BM_UpdatePassManagedRun)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassCachedThunks)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePassRuntimeInvoke)->Arg(10000)->Unit(benchmark::kMicrosecond);
