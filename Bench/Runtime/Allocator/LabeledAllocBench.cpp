#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include "Runtime/Allocator/MemoryManager.h"

// Labelled allocation against the C heap it stands on. Each iteration makes
// and frees a batch of blocks of mixed sizes, so both the fast path and the
// heap behind it are measured; "x_malloc" is the time relative to malloc/free
// of the same batch, measured in the same run.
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

template<class Batch>
double SecondsPerBatch(Batch batch)
{
    const int rounds = 5000;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        batch();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Alternating rounds of both, best of each, so load on the machine hits both alike.
template<class Batch>
double RatioToMalloc(Batch batch)
{
    double best = 1e9, bestMalloc = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        best = std::min(best, SecondsPerBatch(batch));
        bestMalloc = std::min(bestMalloc, SecondsPerBatch(MallocBatch));
    }
    return best / bestMalloc;
}

template<class Batch>
void Run(benchmark::State& state, Batch batch)
{
    for (auto _ : state)
        batch();
    state.counters["x_malloc"] = RatioToMalloc(batch);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocFree(benchmark::State& state) { Run(state, MallocBatch); }
void BM_LabeledDefault(benchmark::State& state) { Run(state, [] { LabeledBatch(kMemDefault); }); }
void BM_LabeledGameObject(benchmark::State& state) { Run(state, [] { LabeledBatch(kMemBaseObject); }); }
void BM_LabeledNewDelete(benchmark::State& state) { Run(state, NewDeleteBatch); }

void BM_LabeledTempArena(benchmark::State& state)
{
    CreateThreadTempAllocator(kMainThreadTempAllocatorSize);
    Run(state, [] { LabeledBatch(kMemDefaultTemp); });
    DestroyThreadTempAllocator();
}
}

BENCHMARK(BM_MallocFree);
BENCHMARK(BM_LabeledDefault);
BENCHMARK(BM_LabeledGameObject);
BENCHMARK(BM_LabeledNewDelete);
BENCHMARK(BM_LabeledTempArena);
