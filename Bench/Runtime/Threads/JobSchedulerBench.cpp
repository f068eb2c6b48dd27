/*
 * Measures the overhead and gain of running a batch of small jobs on the job scheduler. Every
 * iteration sums the same slices twice, first in a plain loop and then as one job group, and adds
 * up the time of each separately. The benchmarks differ only in worker count and slice size.
 */
#include "Runtime/Threads/JobScheduler.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace
{
// One slice of data-parallel work per job; the argument is its size in floats.
const int kSlices = 64;

// Each job gets its own Slice and writes only that slice's sum, so the jobs need no lock.
struct Slice
{
    std::vector<float> values;
    float sum;
};

// Has the signature of a job, so the plain loop and the scheduler run exactly the same function.
void* SumSlice(void* userData)
{
    Slice* slice = static_cast<Slice*>(userData);
    // Summed in a local and stored once, so the loop does not keep writing to memory that
    // neighbouring slices may share a cache line with. Values 0 and 1 give 1 + 1.5 = 2.5.
    float sum = 0.0f;
    for (float value : slice->values)
        sum += value * 0.5f + 1.0f;
    slice->sum = sum;
    return nullptr;
}

std::vector<Slice> MakeSlices(int sliceFloats)
{
    std::vector<Slice> slices(kSlices);
    for (int s = 0; s < kSlices; ++s)
    {
        slices[s].values.resize(sliceFloats);
        for (int i = 0; i < sliceFloats; ++i)
            slices[s].values[i] = static_cast<float>(s + i);
    }
    return slices;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One batch through the scheduler against the same slices in a plain loop,
// both timed in every iteration; ratio = scheduler time / loop time.
void RunBatchAgainstLoop(benchmark::State& state, int workers)
{
    JobScheduler scheduler(workers, 4, -1);
    std::vector<Slice> slices = MakeSlices(static_cast<int>(state.range(0)));
    double loopSeconds = 0.0;
    double schedulerSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (Slice& slice : slices)
            SumSlice(&slice);
        benchmark::DoNotOptimize(slices.data());
        loopSeconds += SecondsSince(start);

        start = std::chrono::steady_clock::now();
        const int group = scheduler.AcquireGroup(0);
        // The jobs keep pointers into the vector, so it must not be resized or destroyed before
        // the wait returns.
        for (Slice& slice : slices)
            scheduler.SubmitJob(group, &SumSlice, &slice, nullptr);
        // Without this wait the clock would stop before the work was done, and the next plain loop
        // could write to slices that jobs are still using.
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(slices.data());
        schedulerSeconds += SecondsSince(start);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["workers"] = workers;
    state.counters["loop_us"] = loopSeconds / iterations * 1e6;
    state.counters["scheduler_us"] = schedulerSeconds / iterations * 1e6;
    // Below 1 the scheduler beats the plain loop; 0.25 means a quarter of its time.
    state.counters["scheduler_over_loop"] = schedulerSeconds / loopSeconds;
    state.SetItemsProcessed(state.iterations() * kSlices);
}

void BM_JobBatchWithWorkers(benchmark::State& state)
{
    // One worker fewer than the processors leaves one for the submitting thread. On a single
    // processor this gives 0, the same as the inline case.
    RunBatchAgainstLoop(state, QueryProcessorCount() - 1);
}

// The inline path: no workers, every submit runs at once.
void BM_JobBatchInline(benchmark::State& state)
{
    RunBatchAgainstLoop(state, 0);
}
}

// Wall-clock time is needed because the CPU time of the calling thread leaves out work done on the
// workers.
BENCHMARK(BM_JobBatchWithWorkers)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK(BM_JobBatchInline)->Arg(1024)->UseRealTime();
