/*
 * Times C# loops over Transform against baseline loops of the same managed class. The engine's
 * native bindings and two empty functions are registered as internal calls of that class, so a
 * baseline can cross into native code without the engine's managed layer or without doing any work
 * there. The shared Loops object registers them, makes the transform and finds the class before a
 * loop is run. CompareLoops then looks up two loops by name and reports the cost of one iteration
 * of each.
 */
#include "Bench/BenchTiming.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <benchmark/benchmark.h>

namespace
{
    const int kCallsPerLoop = 10000;

    // Passed by pointer from C#, so it has to keep the layout of the managed vector: three floats
    // in a row.
    struct Vector3Block
    {
        float x, y, z;
    };

    // Still writes a value, since the caller reads the result. What is left is nearly the bare
    // cost of the call.
    void EmptyGet(MonoObject*, Vector3Block* value)
    {
        *value = { 0.0F, 0.0F, 0.0F };
    }

    void EmptySet(MonoObject*, const Vector3Block*)
    {
    }

    // The -1 accepts any number of parameters, so the name alone decides.
    MonoMethod* EngineMethod(const char* className, const char* name)
    {
        MonoClass* klass = GetMonoManager().FindClassInLoadedModules(className, "CorvidEngine");
        return klass != nullptr ? mono_class_get_method_from_name(klass, name, -1) : nullptr;
    }

    // The transform's own bindings, bound a second time under the loop class's names.
    void BindTransformCall(const char* transformName, const char* loopName)
    {
        // Asks Mono for the native function behind the engine's method and registers that same
        // pointer again. "GetPosition", for one, becomes
        // "CorvidApiTests.TransformBenchLoops::GetPosition", which the C# class can declare as its
        // own external method.
        MonoMethod* method = EngineMethod("Transform", transformName);
        const std::string name = std::string("CorvidApiTests.TransformBenchLoops::") + loopName;
        RegisterInternalCall(name.c_str(), method != nullptr ? mono_lookup_internal_call(method) : nullptr);
    }

    struct Loops
    {
        MonoObject* transform = nullptr;
        // Keeps the wrapper alive for the whole process; Run takes its target from here and not
        // from the raw pointer above.
        uint32_t handle = 0;
        MonoClass* klass = nullptr;

        Loops()
        {
            // Registration comes first, because Mono has to find the native function by the time a
            // loop calls it.
            RegisterInternalCall("CorvidApiTests.TransformBenchLoops::EmptyGet", (const void*)&EmptyGet);
            RegisterInternalCall("CorvidApiTests.TransformBenchLoops::EmptySet", (const void*)&EmptySet);
            BindTransformCall("INTERNAL_get_position", "GetPosition");
            BindTransformCall("INTERNAL_set_position", "SetPosition");
            BindTransformCall("INTERNAL_CALL_TransformDirection", "TransformDirection");
            // The null ends the variable list of component names.
            Corvid::GameObject* gameObject = CreateGameObjectWithComponents("bench", "Transform", nullptr);
            Transform* t = gameObject->QueryComponent<Transform>();
            // A turned transform makes local and world directions differ, so TransformDirection
            // has a real rotation to apply.
            t->SetLocalEulerAngles(Vector3f(0.0F, 90.0F, 0.0F));
            transform = ObjectToScriptingObject(t);
            handle = mono_gchandle_new(transform, false);
            klass = GetMonoManager().FindClassInLoadedModules("TransformBenchLoops", "CorvidApiTests");
        }

        // Seconds of one call of the loop with kCallsPerLoop iterations.
        double Run(MonoMethod* method) const
        {
            int count = kCallsPerLoop;
            MonoObject* target = mono_gchandle_get_target(handle);
            void* arguments[] = { target, &count };
            // The handle lookup and the arguments stay outside the timed call. The single invoke
            // is spread over 10,000 iterations, so its own cost hardly shows.
            return SecondsOnce([&] {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(method, nullptr, arguments, &exception);
            });
        }

        // The 2 is the parameter count each loop has to have: the transform and the number of
        // iterations.
        MonoMethod* Method(const char* name) const
        {
            return klass != nullptr ? mono_class_get_method_from_name(klass, name, 2) : nullptr;
        }
    };

    // Delays construction until a benchmark runs, when main has already started the runtime.
    Loops& SharedLoops()
    {
        static Loops loops;
        return loops;
    }

    // The engine's loop against its baseline, alternating rounds, best of each.
    void CompareLoops(benchmark::State& state, const char* measured, const char* baseline)
    {
        Loops& loops = SharedLoops();
        MonoMethod* engine = loops.Method(measured);
        MonoMethod* plain = loops.Method(baseline);
        if (engine == nullptr || plain == nullptr)
        {
            state.SkipWithError("the loops of CorvidApiTests.TransformBenchLoops are missing");
            return;
        }
        // BestAlternating times the callbacks itself, so the seconds that Run returns are ignored
        // here.
        std::vector<double> best;
        for (auto _ : state)
            best = BestAlternating(5, [&] { loops.Run(engine); }, [&] { loops.Run(plain); });
        // A call here means one loop iteration: 0.001 s over 10,000 iterations is 100 ns, and for
        // the position loop that covers a read and a write together.
        state.counters["engine_ns_per_call"] = best[0] * 1e9 / kCallsPerLoop;
        state.counters["baseline_ns_per_call"] = best[1] * 1e9 / kCallsPerLoop;
        state.counters["ratio"] = best[0] / best[1];
    }
}

// Transform.position read and written 10,000 times against empty internal calls of the same shape.
static void BM_PositionGetSetAgainstEmptyCalls(benchmark::State& state)
{
    CompareLoops(state, "PositionGetSet", "EmptyGetSet");
}
BENCHMARK(BM_PositionGetSetAgainstEmptyCalls)->Iterations(20);

// Transform.Translate in its own space against the three internal calls it composes, called directly.
static void BM_TranslateAgainstItsThreeCalls(benchmark::State& state)
{
    // The gap between the two is what Translate's managed code adds, since both reach the same
    // native functions.
    CompareLoops(state, "TranslateSelf", "TranslateByCalls");
}
BENCHMARK(BM_TranslateAgainstItsThreeCalls)->Iterations(20);
