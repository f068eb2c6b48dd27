/*
 * Times finding objects by instance ID through the engine's registry against a std::unordered_map
 * holding the same IDs. Population creates the objects, fills the baseline map and shuffles the
 * order of lookups. One benchmark looks up live IDs and another looks up destroyed ones, both
 * reporting the ratio of best pass times, while a third times the standard map alone.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_map>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
// A scene-sized population of run-time objects, looked up in random order.
struct Population
{
    // The population owns these objects and destroys whatever is still listed, so an object
    // destroyed earlier must be taken out first.
    std::vector<Object*> objects;
    std::vector<InstanceID> lookupOrder;
    std::unordered_map<InstanceID, Object*> baseline;

    explicit Population(int count)
    {
        EditorExtension::RegisterClass();
        InitializeClassRegistry();
        for (int i = 0; i < count; ++i)
        {
            // The ID is read back from the object rather than chosen here, so both maps are keyed
            // by what the registry knows.
            Object* object = CreateObjectOfClass(kClassIDEditorExtension, 0, kMemBaseObject, kCreationModeNormal);
            objects.push_back(object);
            baseline[object->GetInstanceID()] = object;
            lookupOrder.push_back(object->GetInstanceID());
        }
        // The fixed seed gives the same order on each run, which keeps runs comparable.
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), std::mt19937(7));
    }
    ~Population()
    {
        for (Object* object : objects)
            DestroyObjectNow(object);
    }
};

// Returns the seconds for one pass over all keys, not for one lookup. DoNotOptimize keeps the
// results in use, or the compiler could drop the loop.
template<class Lookup>
double SecondsPerPass(const std::vector<InstanceID>& keys, Lookup lookup)
{
    auto start = std::chrono::steady_clock::now();
    for (InstanceID key : keys)
        benchmark::DoNotOptimize(lookup(key));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InstanceMapLookup(benchmark::State& state)
{
    Population population(int(state.range(0)));
    auto registry = [](InstanceID key) { return LookupInstanceMap(key); };
    // Dereferences without checking for the end, which holds because each key here is in the
    // baseline.
    auto standard = [&](InstanceID key) { return population.baseline.find(key)->second; };
    // Passes alternate; the best pass of each counts, so load on the machine hits both alike.
    double registrySeconds = 1e9;
    double standardSeconds = 1e9;
    for (auto _ : state)
    {
        // Only the registry's pass runs with the library's timer on, so the reported time and item
        // rate are the registry's. The standard pass is measured by its own clock while that timer
        // is paused.
        registrySeconds = std::min(registrySeconds, SecondsPerPass(population.lookupOrder, registry));
        state.PauseTiming();
        standardSeconds = std::min(standardSeconds, SecondsPerPass(population.lookupOrder, standard));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    // Below 1 the registry's map is faster than std::unordered_map on the same keys.
    state.counters["vs_unordered_map"] = registrySeconds / standardSeconds;
}
BENCHMARK(BM_InstanceMapLookup)->Arg(1000)->Arg(100000);

// Gives the standard map its own row of absolute times. The returned seconds are ignored because
// the library's timer covers the pass.
void BM_UnorderedMapLookupBaseline(benchmark::State& state)
{
    Population population(int(state.range(0)));
    for (auto _ : state)
        SecondsPerPass(population.lookupOrder, [&](InstanceID key) { return population.baseline.find(key)->second; });
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
// Level changes destroy whole scenes and then ask for the gone IDs again:
// lookups that miss among the freed entries of a dense run of IDs.
void BM_InstanceMapLookupDestroyed(benchmark::State& state)
{
    Population population(int(state.range(0)));
    // The order is shuffled, so its first half is a random half of the IDs: 500 of 1000, scattered
    // among the survivors.
    std::vector<InstanceID> gone(population.lookupOrder.begin(), population.lookupOrder.begin() + population.lookupOrder.size() / 2);
    for (InstanceID key : gone)
    {
        // The pointer is fetched before the baseline entry goes. The object also leaves the
        // population's list, or the destructor would destroy it a second time.
        Object* object = population.baseline[key];
        population.baseline.erase(key);
        population.objects.erase(std::find(population.objects.begin(), population.objects.end(), object));
        DestroyObjectNow(object);
    }
    auto registry = [](InstanceID key) { return LookupInstanceMap(key); };
    // These keys are absent, so find returns the end iterator, which must not be dereferenced. The
    // lookup therefore yields whether the key was found.
    auto standard = [&](InstanceID key) { return population.baseline.find(key) != population.baseline.end(); };
    double registrySeconds = 1e9;
    double standardSeconds = 1e9;
    for (auto _ : state)
    {
        registrySeconds = std::min(registrySeconds, SecondsPerPass(gone, registry));
        state.PauseTiming();
        standardSeconds = std::min(standardSeconds, SecondsPerPass(gone, standard));
        state.ResumeTiming();
    }
    // Only the destroyed half is looked up, so an argument of 100000 counts 50000 items per
    // iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gone.size()));
    state.counters["vs_unordered_map"] = registrySeconds / standardSeconds;
}
BENCHMARK(BM_InstanceMapLookupDestroyed)->Arg(1000)->Arg(100000);

BENCHMARK(BM_UnorderedMapLookupBaseline)->Arg(1000)->Arg(100000);
}
