/*
 * Compares loading a serialized file of many objects with two parts of that work done alone:
 * reading the raw bytes and creating equal objects in code. The three benchmarks share one
 * generated file, which is written on first use. The two that create objects destroy them after
 * each iteration with the clock paused, so each pass starts without the objects of the last.
 */
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Support/DataFileTestClasses.h"

namespace
{
const int kObjectCount = 240000;

// About 20 MB of small objects: rigid bodies and transforms referring to each other.
const std::string& DataFilePath()
{
    // The static initialiser builds the file once per process, and later calls return the same
    // path. It also initialises the test classes, which must happen before any object is created.
    static const std::string path = [] {
        InitializeDataFileTestClasses();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // string literal.
        char folder[] = "/tmp/corvid-loadbench-XXXXXX";
        std::string file = std::string(mkdtemp(folder)) + "/level1";
        SerializedFileWriter writer;
        std::vector<Object*> made;
        DataTransform* root = CreateDataObject<DataTransform>();
        made.push_back(root);
        writer.AddObject(1, *root);
        // The root took ID 1, so the loop starts at 2 and the file ends up with exactly
        // kObjectCount objects.
        for (int i = 2; i <= kObjectCount; ++i)
        {
            DataTransform* transform = CreateDataObject<DataTransform>();
            transform->m_Father = root;
            transform->m_Position[0] = float(i);
            // Every child holds six references to the root besides its father, which gives the
            // loader references to deal with in each object.
            transform->m_Children.assign(6, PPtr<DataTransform>(root));
            made.push_back(transform);
            writer.AddObject(i, *transform);
        }
        writer.WriteFile(file);
        // The objects stay alive until the file has been written.
        for (Object* object : made)
            DestroyObjectNow(object);
        return file;
    }();
    return path;
}

void DestroyEveryObject()
{
    std::vector<Object*> objects;
    // The pointers are collected first and destroyed afterwards, so the search never runs over a
    // set that is shrinking.
    FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
    for (Object* object : objects)
        DestroyObjectNow(object);
    // Clears the wake-up records as well, so they do not pile up over the iterations.
    WakeUpRecords().clear();
}

// A bulk load with preallocated IDs and the integration of every object,
// against reading the file's bytes.
void BM_LoadDataFile(benchmark::State& state)
{
    // Fetched before the loop, so that generating the file is not timed.
    const std::string& path = DataFilePath();
    const int64_t bytes = GetFileSize(path);
    for (auto _ : state)
    {
        // Each iteration gets a new manager, so nothing it remembers about the file carries over
        // to the next load.
        PathNamePersistentManager manager(2);
        manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, nullptr);
        manager.IntegrateLoadedObjects();
        state.PauseTiming();
        DestroyEveryObject();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["objects"] = kObjectCount;
    // The rate is objects per second over all iterations, and inverting it gives the time per
    // object: 24 ms for one pass is 100 ns each.
    state.counters["ns_per_object"] = benchmark::Counter(double(kObjectCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond);

// The same objects made by code, as the engine makes them: factory, run-time
// ID in the instance map, the same field values, wake-up.
void BM_CreateObjectsByCode(benchmark::State& state)
{
    // Called for its side effects: the classes are initialised and the file is written before
    // timing starts.
    DataFilePath();
    for (auto _ : state)
    {
        DataTransform* root = CreateDataObject<DataTransform>();
        root->WakeUp(kWakeUpCreatedByCode);
        // Starts at 2 because the root is the first object, which matches the count in the file.
        for (int i = 2; i <= kObjectCount; ++i)
        {
            DataTransform* transform = CreateDataObject<DataTransform>();
            transform->m_Father = root;
            transform->m_Position[0] = float(i);
            transform->m_Children.assign(6, PPtr<DataTransform>(root));
            // Wake-up comes after the fields are filled in, so it sees the final values.
            transform->WakeUp(kWakeUpCreatedByCode);
        }
        state.PauseTiming();
        DestroyEveryObject();
        state.ResumeTiming();
    }
    state.counters["objects"] = kObjectCount;
}
BENCHMARK(BM_CreateObjectsByCode)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytes(benchmark::State& state)
{
    const std::string& path = DataFilePath();
    const int64_t bytes = GetFileSize(path);
    // Allocated once outside the loop, so an iteration times only the read.
    std::vector<uint8_t> buffer(bytes);
    for (auto _ : state)
    {
        ReadFileIntoBuffer(path, buffer.data(), int(bytes));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
}
