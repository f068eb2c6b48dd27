/*
 * Measures what one call from native into managed code costs, using an empty-argument static
 * method looked up once and cached. One benchmark times runtime invoke and divides it by a thunk
 * loop run just before; the other times the thunk under the library's own loop. Both skip with an
 * error when the method wasn't found.
 */
#include "BenchScriptManager.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
    struct ScriptTarget
    {
        MonoMethod* method = nullptr;
    };

    // The lookup happens once, and a failed one is remembered too: method stays null when either
    // the class or the method is missing.
    ScriptTarget& Target()
    {
        static ScriptTarget target = [] {
            ScriptTarget t;
            MonoClass* klass = LoadedBenchManager().FindClassInLoadedModules("Benchmarks", "CorvidTests");
            t.method = klass != nullptr ? mono_class_get_method_from_name(klass, "Nothing", 0) : nullptr;
            return t;
        }();
        return target;
    }

    // Must match the managed method, which takes no arguments, leaving only the exception slot. A
    // different signature would break the call.
    typedef void (*NoArgumentThunk)(MonoException** exception);

    // Nanoseconds per call of the fastest call the runtime offers: the compiled thunk.
    double ThunkNanosecondsPerCall(NoArgumentThunk thunk)
    {
        // 1,048,576 calls, enough to spread the two clock reads until they no longer matter. At 4
        // ns a call the loop lasts about 4 ms.
        const int kCalls = 1 << 20;
        MonoException* exception = nullptr;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            thunk(&exception);
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / kCalls;
    }
}

// The engine's invoke path (runtime invoke with an exception slot) against the
// thunk baseline measured in the same run; "ratio" is invoke time over thunk time.
static void BM_RuntimeInvokeAgainstThunk(benchmark::State& state)
{
    ScriptTarget& target = Target();
    if (target.method == nullptr)
    {
        state.SkipWithError("CorvidTests.Benchmarks.Nothing not found");
        return;
    }
    // Fetched only after the null check, and outside the timed loops, so that the lookup is not
    // counted.
    NoArgumentThunk thunk = reinterpret_cast<NoArgumentThunk>(GetFastEntry(target.method));
    double thunkNanoseconds = ThunkNanosecondsPerCall(thunk);

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // With a slot given, a managed exception is stored there instead of being left unhandled.
        // It is reset per call, and that small cost is part of the result.
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(target.method, nullptr, nullptr, &exception));
    }
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    double invokeNanoseconds = elapsed.count() / (double)state.iterations();
    state.counters["thunk_ns"] = thunkNanoseconds;
    state.counters["invoke_ns"] = invokeNanoseconds;
    // An invoke of 60 ns over a thunk of 5 ns gives 12.
    state.counters["ratio"] = invokeNanoseconds / thunkNanoseconds;
}
BENCHMARK(BM_RuntimeInvokeAgainstThunk);

// Gives the thunk's cost as the library measures it, including the slot reset per call, which the
// hand-written baseline loop does only once.
static void BM_UnmanagedThunk(benchmark::State& state)
{
    ScriptTarget& target = Target();
    if (target.method == nullptr)
    {
        state.SkipWithError("CorvidTests.Benchmarks.Nothing not found");
        return;
    }
    NoArgumentThunk thunk = reinterpret_cast<NoArgumentThunk>(GetFastEntry(target.method));
    for (auto _ : state)
    {
        MonoException* exception = nullptr;
        thunk(&exception);
        benchmark::DoNotOptimize(exception);
    }
}
BENCHMARK(BM_UnmanagedThunk);
