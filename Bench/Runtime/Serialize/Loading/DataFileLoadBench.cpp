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
    static const std::string path = [] {
        InitializeDataFileTestClasses();
        char folder[] = "/tmp/corvid-loadbench-XXXXXX";
        std::string file = std::string(mkdtemp(folder)) + "/level1";
        SerializedFileWriter writer;
        std::vector<Object*> made;
        DataTransform* root = CreateDataObject<DataTransform>();
        made.push_back(root);
        writer.AddObject(1, *root);
        for (int i = 2; i <= kObjectCount; ++i)
        {
            DataTransform* transform = CreateDataObject<DataTransform>();
            transform->m_Father = root;
            transform->m_Position[0] = float(i);
            transform->m_Children.assign(6, PPtr<DataTransform>(root));
            made.push_back(transform);
            writer.AddObject(i, *transform);
        }
        writer.WriteFile(file);
        for (Object* object : made)
            DestroyObjectNow(object);
        return file;
    }();
    return path;
}

// A bulk load with preallocated IDs and the integration of every object,
// against reading the file's bytes.
void BM_LoadDataFile(benchmark::State& state)
{
    const std::string& path = DataFilePath();
    const int64_t bytes = GetFileSize(path);
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, true, nullptr);
        manager.IntegrateLoadedObjects();
        state.PauseTiming();
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
        for (Object* object : objects)
            DestroyObjectNow(object);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["objects"] = kObjectCount;
}
BENCHMARK(BM_LoadDataFile)->Unit(benchmark::kMillisecond);

void BM_ReadFileBytes(benchmark::State& state)
{
    const std::string& path = DataFilePath();
    const int64_t bytes = GetFileSize(path);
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
