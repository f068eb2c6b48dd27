/*
 * Measures the cost of calling audio source methods from C# against calling them natively on the
 * same object. A shared fixture finds the C# loop class, starts the audio probes and creates one
 * playing source. Each benchmark then alternates a C# loop with a native loop of equal length and
 * reports the time per call and the ratio. When setup fails the source stays null, and the
 * benchmarks are skipped with an error.
 */
#include "Bench/BenchTiming.h"

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoManager.h"
#include "Tests/Support/ScriptAudioProbes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    const int kCallsPerLoop = 1000;

    // One playing source on the kit's memory output, reached from C# and natively.
    struct BenchSource
    {
        // Set only after every setup step has succeeded, so null tells RunAgainstNative that the
        // fixture cannot be used.
        AudioSource* source = nullptr;
        uint32_t sourceHandle = 0;
        MonoClass* loops = nullptr;

        BenchSource()
        {
            loops = GetMonoManager().FindClassInLoadedModules("AudioBenchLoops", "CorvidApiTests");
            MonoMethod* make = loops != nullptr ? mono_class_get_method_from_name(loops, "NewSource", 1) : nullptr;
            // The method is checked first, so the probes are not started when the C# class or its
            // factory is absent.
            if (make == nullptr || !ScriptAudioProbes::Start(44100))
                return;
            void* arguments[] = { ScriptAudioProbes::NewClip(0.5F, 4096, 1, 44100) };
            MonoObject* exception = nullptr;
            MonoObject* wrapper = mono_runtime_invoke(make, nullptr, arguments, &exception);
            if (wrapper == nullptr || exception != nullptr)
                return;
            // The handle keeps the managed wrapper from being collected while only native code
            // refers to it. The false argument leaves it unpinned, so the collector may still move
            // it.
            sourceHandle = mono_gchandle_new(wrapper, false);
            source = static_cast<AudioSource*>(ScriptingWrapperToObject(wrapper, kClassIDAudioSource));
            // Playing, as a source whose volume scripts change usually is: the setter reaches its channel.
            source->Play(0);
        }

        double RunLoop(const char* name) const
        {
            // Looks up the loop by name with two parameters, the source and the count. The lookup
            // stays outside the timed part.
            MonoMethod* method = mono_class_get_method_from_name(loops, name, 2);
            if (method == nullptr)
                return 0.0;
            int count = kCallsPerLoop;
            // The wrapper is fetched from the handle on each run because its address may have
            // changed. Mono takes value types such as the count by address.
            void* arguments[] = { mono_gchandle_get_target(sourceHandle), &count };
            // One invoke covers all the calls, so the cost of entering the runtime is spread over
            // 1000 of them.
            return SecondsOnce([&] {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(method, nullptr, arguments, &exception);
            });
        }
    };

    BenchSource& SharedSource()
    {
        // Built on first use and then shared by both benchmarks, so the audio setup runs once.
        static BenchSource source;
        return source;
    }

    void Report(benchmark::State& state, const std::vector<double>& best)
    {
        // Seconds for a whole loop become microseconds per call: 0.002 s is 2000 microseconds, or
        // 2 for each of the 1000 calls.
        state.counters["engine_us_per_call"] = best[0] * 1e6 / kCallsPerLoop;
        state.counters["baseline_us_per_call"] = best[1] * 1e6 / kCallsPerLoop;
        state.counters["ratio"] = best[0] / best[1];
    }

    // The C# loop against the same calls made natively, alternating rounds.
    template<class F>
    void RunAgainstNative(benchmark::State& state, const char* loop, F&& nativeCall)
    {
        BenchSource& b = SharedSource();
        if (b.source == nullptr)
        {
            state.SkipWithError("the loops are missing or the kit did not start");
            return;
        }
        std::vector<double> best;
        // The result is assigned anew in each iteration, so the counters describe the last one.
        for (auto _ : state)
            best = BestAlternatingSelfTimed(7, [&] { return b.RunLoop(loop); }, [&] {
                return SecondsOnce([&] {
                    for (int call = 0; call < kCallsPerLoop; ++call)
                        nativeCall(*b.source);
                });
            });
        Report(state, best);
    }
}

// AudioSource.Play from a C# loop against AudioSource::Play called natively on the same source.
static void BM_AudioSourcePlayFromScript(benchmark::State& state)
{
    // The name must match a C# method of the loop class, and the lambda is its native counterpart.
    RunAgainstNative(state, "Play", [](AudioSource& source) { source.Play(0); });
}
// The iteration count is fixed because each iteration already runs several rounds of both loops.
BENCHMARK(BM_AudioSourcePlayFromScript)->Iterations(10);

// AudioSource.volume set from a C# loop against AudioSource::SetVolume called natively.
static void BM_AudioSourceVolumeFromScript(benchmark::State& state)
{
    RunAgainstNative(state, "SetVolume", [](AudioSource& source) {
        source.SetVolume(0.5F);
        // Makes the stored volume count as observed, so repeated writes of the same value cannot
        // be merged into one.
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_AudioSourceVolumeFromScript)->Iterations(10);
