/*
 * Times whole GUI frames of the manager over C# behaviours against a single managed method that
 * makes the same control-ID requests. Both benchmarks share one scene, made on first use, which
 * holds the behaviours' own ID lists for the baseline. CompareFrames turns the input events into
 * the managed events of a frame's passes, alternates the two sides, and then runs further frames
 * to count managed allocations. The ratio thus shows what the manager's queueing, dispatch and
 * per-behaviour calls add to the requests themselves.
 */
#include "Bench/BenchTiming.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GUI/ImmediateGUIManager.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptingGUIEvent.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    const int kBehaviours = 20;
    // Used by Frames, by the baseline loop and by the divisions of the counters, so the three stay
    // in step.
    const int kFramesPerRound = 20;

    // The parameter count is part of the lookup, so a managed method with a changed signature is
    // reported as missing.
    MonoMethod* LoopMethod(const char* name, int parameters)
    {
        MonoClass* loops = GetMonoManager().FindClassInLoadedModules("GUIBenchLoops", "CorvidApiTests");
        return loops != nullptr ? mono_class_get_method_from_name(loops, name, parameters) : nullptr;
    }

    // Follows Mono's calling convention: value types are passed by address, objects as the object
    // pointer itself. An exception comes back as null.
    MonoObject* Invoke(MonoMethod* method, void** arguments)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &exception);
        return exception == nullptr ? result : nullptr;
    }

    // Every event gets the same position and click count, so the events of one frame differ just
    // in their type.
    NativeGUIEvent Event(int type)
    {
        NativeGUIEvent event;
        event.type = type;
        event.mousePosition = Vector2f(10.0F, 10.0F);
        event.clickCount = 1;
        return event;
    }

    // Twenty GUI behaviours on the GUI manager and their ID lists.
    struct Scene
    {
        // A GC handle to the array of ID lists. It is not freed, since the scene is static and
        // needs the array for later benchmarks.
        uint32_t lists = 0;
        MonoMethod* sameRequests = nullptr;
        MonoMethod* allocatedBytes = nullptr;

        bool Make()
        {
            // All three methods are looked up before any behaviour is made, so a missing one
            // leaves nothing half built.
            MonoMethod* make = LoopMethod("MakeBehaviours", 1);
            sameRequests = LoopMethod("SameRequests", 2);
            allocatedBytes = LoopMethod("AllocatedBytes", 0);
            if (make == nullptr || sameRequests == nullptr || allocatedBytes == nullptr)
                return false;
            int count = kBehaviours;
            void* arguments[] = { &count };
            MonoArray* behaviours = reinterpret_cast<MonoArray*>(Invoke(make, arguments));
            if (behaviours == nullptr)
                return false;
            MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().GetCommonClasses().idList, kBehaviours);
            for (int i = 0; i < kBehaviours; ++i)
            {
                // Goes from the managed wrapper to the native behaviour to reach the ID list it
                // owns. The baseline then works on these very lists instead of on copies.
                Object* object = ScriptingWrapperToObject(mono_array_get(behaviours, MonoObject*, i), kClassIDMonoBehaviour);
                // Stores through the setref macro, because a plain store of a reference would
                // bypass the collector's write barrier.
                mono_array_setref(array, i, static_cast<MonoBehaviour*>(object)->GetScriptGUIIDList());
            }
            // A strong handle keeps the array alive while native code alone refers to it. It does
            // not pin, so the address is asked of the handle when needed.
            lists = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), false);
            return true;
        }

        int64_t AllocatedBytes() const
        {
            MonoObject* result = Invoke(allocatedBytes, nullptr);
            return result != nullptr ? *static_cast<int64_t*>(mono_object_unbox(result)) : 0;
        }
    };

    // The function statics run Make once, on the first call; later calls get the same scene and
    // the same result, even when that result was a failure. Waiting for the first call also
    // matters because Make needs the running managed runtime.
    Scene& SharedScene(bool& ready)
    {
        static Scene scene;
        static bool made = scene.Make();
        ready = made;
        return scene;
    }

    // The managed events of a frame's passes: each input event after its layout pass,
    // then the repaint's layout and repaint.
    uint32_t MakePasses(const NativeGUIEvent* inputs, int inputCount)
    {
        // Holds 2 * inputCount + 2 events: 2 for a frame without input, 10 for four inputs.
        std::vector<NativeGUIEvent> passes;
        for (int i = 0; i < inputCount; ++i)
        {
            passes.push_back(Event(NativeGUIEvent::kLayout));
            passes.push_back(inputs[i]);
        }
        passes.push_back(Event(NativeGUIEvent::kLayout));
        passes.push_back(Event(NativeGUIEvent::kRepaint));
        MonoClass* eventClass = GetMonoManager().GetCommonClasses().guiEvent;
        MonoArray* array = mono_array_new(mono_domain_get(), eventClass, passes.size());
        for (size_t i = 0; i < passes.size(); ++i)
        {
            // mono_object_new runs no constructor, so the fields come from the copy on the next
            // line.
            MonoObject* managed = mono_object_new(mono_domain_get(), eventClass);
            CopyGUIEventToScripting(passes[i], managed);
            mono_array_setref(array, i, managed);
        }
        // The caller owns the handle and has to free it.
        return mono_gchandle_new(reinterpret_cast<MonoObject*>(array), false);
    }

    // The queue is emptied before the repaint in each frame, so no input carries over to the next.
    // With a count of 0, inputs is never read and may be null.
    void Frames(const NativeGUIEvent* inputs, int inputCount)
    {
        ImmediateGUIManager& manager = GetGUIManager();
        for (int frame = 0; frame < kFramesPerRound; ++frame)
        {
            for (int i = 0; i < inputCount; ++i)
                manager.QueueEvent(inputs[i]);
            manager.ProcessQueuedEvents();
            manager.RepaintGUI();
        }
    }

    // Managed bytes the frames allocate, less what reading the count allocates.
    double ManagedBytesPerFrame(const Scene& scene, const NativeGUIEvent* inputs, int inputCount)
    {
        // Two readings in a row show what one reading allocates. If that is 24 bytes and the
        // frames allocate 2000, after - before is 2024, less 24 is 2000, and over 20 frames that
        // makes 100 a frame.
        const int64_t start = scene.AllocatedBytes();
        const int64_t reading = scene.AllocatedBytes() - start;
        const int64_t before = scene.AllocatedBytes();
        Frames(inputs, inputCount);
        const int64_t after = scene.AllocatedBytes();
        return double(after - before - reading) / kFramesPerRound;
    }

    void CompareFrames(benchmark::State& state, const NativeGUIEvent* inputs, int inputCount)
    {
        bool ready = false;
        Scene& scene = SharedScene(ready);
        if (!ready)
        {
            state.SkipWithError("the loops of CorvidApiTests.GUIBenchLoops are missing");
            return;
        }
        // Made once outside the timed loop, so the baseline does not pay for creating its events.
        const uint32_t passes = MakePasses(inputs, inputCount);
        void* arguments[] = { mono_gchandle_get_target(scene.lists), mono_gchandle_get_target(passes) };
        // Entry 0 is the manager, entry 1 the managed method; the last iteration's values are the
        // ones reported.
        std::vector<double> best;
        for (auto _ : state)
        {
            best = BestAlternating(5, [&] { Frames(inputs, inputCount); }, [&] {
                for (int frame = 0; frame < kFramesPerRound; ++frame)
                    Invoke(scene.sameRequests, arguments);
            });
        }
        mono_gchandle_free(passes);
        state.counters["engine_us_per_frame"] = best[0] * 1e6 / kFramesPerRound;
        state.counters["baseline_us_per_frame"] = best[1] * 1e6 / kFramesPerRound;
        state.counters["ratio"] = best[0] / best[1];
        // Runs its own frames after the timing, so reading the allocation count does not disturb
        // the measured rounds.
        state.counters["managed_bytes_per_frame"] = ManagedBytesPerFrame(scene, inputs, inputCount);
    }
}

// A frame's layout and repaint passes over 20 behaviours of 25 controls each, against one
// managed method making the same 2 x 20 x 25 control-ID requests on the same lists.
static void BM_RepaintGUIAgainstOneManagedMethod(benchmark::State& state)
{
    // Without inputs just the layout and repaint passes remain: 2 x 20 x 25 = 1000 requests a
    // frame.
    CompareFrames(state, nullptr, 0);
}
BENCHMARK(BM_RepaintGUIAgainstOneManagedMethod)->Iterations(5);

// The same frame with four queued input events before the repaint, each with its own
// layout pass; the baseline makes the requests of all ten passes.
static void BM_FrameWithFourInputEvents(benchmark::State& state)
{
    // Four inputs with a layout each, plus the final layout and repaint, make ten passes, or 10 x
    // 20 x 25 = 5000 requests a frame.
    const NativeGUIEvent inputs[] = { Event(NativeGUIEvent::kMouseDown), Event(NativeGUIEvent::kMouseDrag), Event(NativeGUIEvent::kMouseUp), Event(NativeGUIEvent::kKeyDown) };
    CompareFrames(state, inputs, 4);
}
BENCHMARK(BM_FrameWithFourInputEvents)->Iterations(5);
