/*
 * Compares the engine's per-frame coroutine drain with a managed loop stepping as many
 * enumerators. A world built once holds the time and delayed-call managers, one script component
 * and the loop's thunk. Each run starts the coroutines afresh on that component, measures the
 * managed loop, and then times frames made of a time update followed by a drain.
 */
#include "BenchScriptManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    const int kCoroutines = 10000;

    // The shape of a thunk for a static managed method without arguments: the exception slot is
    // the only parameter.
    typedef void (*StaticThunk)(MonoException** exception);

    template<class T>
    T* Make(ClassID classID)
    {
        return static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    }

    // A frame's worth of the engine's managers and one script component; kept for the process.
    struct CoroutineWorld
    {
        TimeManager* time = nullptr;
        DelayedCallManager* delayed = nullptr;
        MonoBehaviour* behaviour = nullptr;
        StaticThunk stepLoop = nullptr;
    };

    CoroutineWorld& World()
    {
        // Built once, because it installs managers globally and the managed side keeps the
        // enumerators that Make creates.
        static CoroutineWorld world = [] {
            CoroutineWorld w;
            MonoManager& manager = LoadedBenchManager();
            SetManagerByIndex(kManagerMonoManager, &manager);
            w.time = new TimeManager(kMemBaseObject, kCreationModeNormal);
            w.delayed = new DelayedCallManager(kMemBaseObject, kCreationModeNormal);
            SetManagerByIndex(kManagerTimeManager, w.time);
            SetManagerByIndex(kManagerDelayedCallManager, w.delayed);

            MonoScript* script = Make<MonoScript>(kClassIDMonoScript);
            // The identity must be set before the script wakes and before the component refers to
            // it, as it names the class to run.
            script->SetClassIdentity("CorvidTestScripts.dll", "CorvidTests", "ForeverProbe");
            manager.AddScriptToSet(*script);
            script->WakeUp(kWakeUpCreatedByCode);
            Corvid::GameObject* gameObject = Make<Corvid::GameObject>(kClassIDGameObject);
            w.behaviour = Make<MonoBehaviour>(kClassIDMonoBehaviour);
            // The component is attached and given its script before the object becomes active and
            // the component wakes.
            gameObject->AttachComponent(*w.behaviour);
            w.behaviour->SetScript(PPtr<MonoScript>(script));
            gameObject->MakeActive();
            w.behaviour->WakeUp(kWakeUpCreatedByCode);

            MonoClass* loop = manager.FindClassInLoadedModules("EnumeratorLoop", "CorvidTests");
            int32_t count = kCoroutines;
            // Runtime invoke takes value-type arguments by address, so the array holds a pointer
            // to an int32_t matching the managed parameter.
            void* arguments[] = { &count };
            mono_runtime_invoke(mono_class_get_method_from_name(loop, "Make", 1), nullptr, arguments, nullptr);
            w.stepLoop = reinterpret_cast<StaticThunk>(GetFastEntry(mono_class_get_method_from_name(loop, "StepAll", 0)));
            return w;
        }();
        return world;
    }

    // Nanoseconds per frame of one native call into a managed loop that steps the same
    // number of enumerators, each in its own try/catch.
    double ManagedLoopNanosecondsPerFrame(StaticThunk stepLoop)
    {
        const int kFrames = 200;
        MonoException* exception = nullptr;
        // One unmeasured call, so that first-call costs such as compilation stay out of the
        // average.
        stepLoop(&exception);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i)
            stepLoop(&exception);
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        // The total over 200 frames is divided by 200 only, so the result is for a whole frame of
        // 10,000 steps and not for one step.
        return elapsed.count() / kFrames;
    }
}

// One frame's drain after Update, stepping 10,000 coroutines that yield null, against the
// managed loop measured in the same run; argument 1 steps through the cached thunks,
// 0 through runtime invoke. "ratio" is drain time over managed-loop time.
static void BM_CoroutineFrameAgainstManagedLoop(benchmark::State& state)
{
    CoroutineWorld& world = World();
    // Set before the coroutines start, so that they are both started and stepped under the route
    // being measured.
    MonoScript::SetFastCallEntriesEnabled(state.range(0) != 0);
    // The library may call this function several times while it settles on an iteration count.
    // Clearing the component first makes the count check below hold on each call.
    StopBehaviourCoroutines(*world.behaviour);
    MonoObject* exception = nullptr;
    int32_t count = kCoroutines;
    void* arguments[] = { &count };
    mono_runtime_invoke(mono_class_get_method_from_name(world.behaviour->GetScriptClass(), "StartMany", 1), world.behaviour->GetInstance(), arguments, &exception);
    // Anything but exactly 10,000 active coroutines would make the ratio compare unequal work, so
    // the run is given up.
    if (exception != nullptr || world.behaviour->GetActiveCoroutines().Count() != kCoroutines)
    {
        state.SkipWithError("the coroutines did not start");
        return;
    }
    const double loopNanoseconds = ManagedLoopNanosecondsPerFrame(world.stepLoop);

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Time advances before the drain, in the order of a frame, so the delayed calls are judged
        // against the new frame's time.
        world.time->Update();
        world.delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double frameNanoseconds = elapsed.count() / (double)state.iterations();
    // The coroutines never finish by themselves within a run, so they are stopped here, and the
    // fast entries are switched off for the benchmarks that follow.
    StopBehaviourCoroutines(*world.behaviour);
    MonoScript::SetFastCallEntriesEnabled(false);
    state.counters["frame_ns"] = frameNanoseconds;
    state.counters["managed_loop_ns"] = loopNanoseconds;
    // Both values are per frame: 2,000,000 ns against 500,000 ns gives a ratio of 4.
    state.counters["ratio"] = frameNanoseconds / loopNanoseconds;
}
// The library runs the arguments in this order, cached thunks first and then runtime invoke.
BENCHMARK(BM_CoroutineFrameAgainstManagedLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
