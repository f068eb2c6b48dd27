#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Bench/BenchTiming.h"

// Labelled allocation against the C heap it stands on. Each iteration makes
// and frees a batch of blocks of mixed sizes, so both the fast path and the
// heap behind it are measured, or makes and frees one block at a time;
// "x_malloc" is the time relative to malloc/free of the same work, measured in
// the same run, on one thread or on four threads at once.
namespace
{
enum { kBatch = 64 };
const size_t kSizes[kBatch] = {
    16, 48, 24, 200, 64, 32, 512, 96, 16, 40, 128, 8, 1024, 72, 24, 300,
    16, 48, 24, 200, 64, 32, 512, 96, 16, 40, 128, 8, 1024, 72, 24, 300,
    16, 48, 24, 200, 64, 32, 512, 96, 16, 40, 128, 8, 1024, 72, 24, 300,
    16, 48, 24, 200, 64, 32, 512, 96, 16, 40, 128, 8, 1024, 72, 24, 300,
};

void MallocBatch()
{
    void* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i)
        blocks[i] = malloc(kSizes[i]);
    benchmark::DoNotOptimize(blocks);
    for (int i = kBatch - 1; i >= 0; --i)
        free(blocks[i]);
}

void MallocSingle()
{
    for (int i = 0; i < kBatch; ++i)
    {
        void* block = malloc(kSizes[i]);
        benchmark::DoNotOptimize(block);
        free(block);
    }
}

void LabeledSingle(MemoryLabel label)
{
    for (int i = 0; i < kBatch; ++i)
    {
        void* block = LabeledAlloc(kSizes[i], 16, label, 0, "Bench", 1);
        benchmark::DoNotOptimize(block);
        LabeledFree(block, label);
    }
}

void LabeledBatch(MemoryLabel label)
{
    void* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i)
        blocks[i] = LabeledAlloc(kSizes[i], 16, label, 0, "Bench", 1);
    benchmark::DoNotOptimize(blocks);
    for (int i = kBatch - 1; i >= 0; --i)
        LabeledFree(blocks[i], label);
}

void NewDeleteBatch()
{
    char* blocks[kBatch];
    for (int i = 0; i < kBatch; ++i)
        blocks[i] = new char[kSizes[i]];
    benchmark::DoNotOptimize(blocks);
    for (int i = kBatch - 1; i >= 0; --i)
        delete[] blocks[i];
}

// On the thread's CPU clock, so time spent descheduled on a busy machine is left out
// (the allocators never block: time spent waiting for another thread is spinning).
template<class Batch>
double SecondsPerBatch(Batch batch)
{
    const int rounds = 5000;
    return SecondsOnce([&] {
        for (int i = 0; i < rounds; ++i)
            batch();
    }) / rounds;
}

// The slowest of threadCount threads running the batch at once (each with its
// own temp arena, as engine threads have).
template<class Batch>
double SecondsPerBatchOnThreads(Batch batch, int threadCount)
{
    if (threadCount == 1)
        return SecondsPerBatch(batch);
    std::vector<double> seconds(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([&, t] {
            CreateThreadTempAllocator(kThreadTempAllocatorSize);
            seconds[t] = SecondsPerBatch(batch);
            DestroyThreadTempAllocator();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return *std::max_element(seconds.begin(), seconds.end());
}

// Alternating rounds of both, best of each, so load on the machine hits both alike.
template<class Batch, class Baseline>
double RatioTo(Batch batch, Baseline baseline, int threadCount)
{
    double best = 1e9, bestBaseline = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        best = std::min(best, SecondsPerBatchOnThreads(batch, threadCount));
        bestBaseline = std::min(bestBaseline, SecondsPerBatchOnThreads(baseline, threadCount));
    }
    return best / bestBaseline;
}

template<class Batch, class Baseline>
void Run(benchmark::State& state, Batch batch, Baseline baseline)
{
    const int threadCount = int(state.range(0));
    for (auto _ : state)
        batch();
    state.counters["threads"] = threadCount;
    state.counters["x_malloc"] = RatioTo(batch, baseline, threadCount);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocFree(benchmark::State& state) { Run(state, MallocBatch, MallocBatch); }
void BM_LabeledDefault(benchmark::State& state) { Run(state, [] { LabeledBatch(kMemDefault); }, MallocBatch); }
void BM_LabeledDefaultSingleBlock(benchmark::State& state) { Run(state, [] { LabeledSingle(kMemDefault); }, MallocSingle); }
void BM_LabeledGameObject(benchmark::State& state) { Run(state, [] { LabeledBatch(kMemBaseObject); }, MallocBatch); }
void BM_GlobalNewDelete(benchmark::State& state) { Run(state, NewDeleteBatch, MallocBatch); }

void BM_LabeledTempArena(benchmark::State& state)
{
    CreateThreadTempAllocator(kMainThreadTempAllocatorSize);
    Run(state, [] { LabeledBatch(kMemDefaultTemp); }, MallocBatch);
    DestroyThreadTempAllocator();
}
}

BENCHMARK(BM_MallocFree)->Arg(1);
BENCHMARK(BM_LabeledDefault)->Arg(1)->Arg(4);
BENCHMARK(BM_LabeledDefaultSingleBlock)->Arg(1)->Arg(4);
BENCHMARK(BM_LabeledGameObject)->Arg(1);
BENCHMARK(BM_GlobalNewDelete)->Arg(1)->Arg(4);
BENCHMARK(BM_LabeledTempArena)->Arg(1)->Arg(4);
