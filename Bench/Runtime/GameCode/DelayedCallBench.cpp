/*
 * Compares the engine's delayed-call manager with a standard multimap on the same job: queue 256
 * calls with scattered delays, then run them in order. Both sides use the same callback, delays
 * and target object, so the ratio reflects the queueing and dispatch alone. An Engine must exist
 * before a batch runs, because CallDelayed is a free function that is handed no manager.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <map>
#include <new>
#include <memory>
#include "Bench/BenchTiming.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"

// Scheduling a batch of calls and running them in one pass, against the same
// work on a plain standard multimap with the C heap and a direct call loop;
// "x_std_multimap" is the ratio, measured in the same run.
namespace
{
enum { kBatch = 256 };
// Both paths add to this total, and handing it to DoNotOptimize keeps the calls from being
// optimised away.
int s_Sink = 0;

void CountCall(Object*, void* userData) { s_Sink += *static_cast<int*>(userData); }

// Delays run from -1.0 to -0.904, so they are due without the clock advancing. Index 3 gives 111 %
// 97 = 14, thus -0.986. The values repeat after 97 indices, so a batch also holds equal keys.
float DelayOf(int i) { return float((i * 37) % 97) * 0.001F - 1.0F; }

struct Engine
{
    // The instance map comes before the object receives its ID. The manager slots take raw
    // pointers while the Engine keeps ownership, so it has to outlive its batches.
    Engine()
    {
        CreateInstanceMap();
        time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
        calls = std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerTimeManager, time.get());
        SetManagerByIndex(kManagerDelayedCallManager, calls.get());
        object = std::make_unique<Object>(kMemBaseObject, kCreationModeNormal);
        AssignNewInstanceID(object.get());
    }
    std::unique_ptr<TimeManager> time;
    std::unique_ptr<DelayedCallManager> calls;
    std::unique_ptr<Object> object;
};

void DelayedCallBatch(Engine& engine)
{
    static int one = 1;
    for (int i = 0; i < kBatch; ++i)
        CallDelayed(CountCall, engine.object.get(), DelayOf(i), &one, 0.0F, nullptr, DelayedCallManager::kRunDynamicFrameRate);
    engine.calls->Update(DelayedCallManager::kRunDynamicFrameRate);
}

// Straight to malloc and free: the global operators are the engine's tracked ones.
template<class T>
struct CHeapAllocator
{
    typedef T value_type;
    CHeapAllocator() = default;
    // The multimap rebinds the allocator to its node type and needs this conversion.
    template<class U> CHeapAllocator(const CHeapAllocator<U>&) {}
    T* allocate(size_t count)
    {
        if (void* block = std::malloc(count * sizeof(T)))
            return static_cast<T*>(block);
        throw std::bad_alloc();
    }
    void deallocate(T* block, size_t) { std::free(block); }
    // There is no state, so a block from one instance may be freed through another.
    template<class U> bool operator==(const CHeapAllocator<U>&) const { return true; }
    template<class U> bool operator!=(const CHeapAllocator<U>&) const { return false; }
};

struct PlainRecord
{
    DelayedCall* call;
    void* userData;
    Object* object;
};

void StdMultimapBatch(Engine& engine)
{
    static int one = 1;
    std::multimap<float, PlainRecord, std::less<float>, CHeapAllocator<std::pair<const float, PlainRecord>>> calls;
    for (int i = 0; i < kBatch; ++i)
        calls.insert(std::make_pair(DelayOf(i), PlainRecord{CountCall, &one, engine.object.get()}));
    while (!calls.empty())
    {
        // Copied before the erase, which frees the node holding it.
        const PlainRecord record = calls.begin()->second;
        calls.erase(calls.begin());
        record.call(record.object, record.userData);
    }
}

void BM_DelayedCallPass(benchmark::State& state)
{
    Engine engine;
    auto batch = [&] { DelayedCallBatch(engine); };
    for (auto _ : state)
        batch();
    const std::vector<double> best = BestAlternating(2000, batch, [&] { StdMultimapBatch(engine); });
    // Above 1 the manager is the slower side.
    state.counters["x_std_multimap"] = best[0] / best[1];
    state.SetItemsProcessed(state.iterations() * kBatch);
    benchmark::DoNotOptimize(s_Sink);
}

void BM_StdMultimapBaseline(benchmark::State& state)
{
    Engine engine;
    for (auto _ : state)
        StdMultimapBatch(engine);
    state.SetItemsProcessed(state.iterations() * kBatch);
    benchmark::DoNotOptimize(s_Sink);
}
}

BENCHMARK(BM_DelayedCallPass);
BENCHMARK(BM_StdMultimapBaseline);
