/*
 * Compares deserializing script fields from memory blocks with a plain copy of those blocks. The
 * data is made once: instances are created, held by handles and written back to back into a block
 * cache. Each measured iteration then reads that stream into the same instances, while the copy
 * baseline walks the same blocks with memcpy.
 */
#include "BenchScriptManager.h"

#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    const int kComponents = 10000;

    // Script instances of mixed fields (ints, bool, float, string, vector, rect, nested
    // object), held by handles, and their fields written one after another.
    struct ScriptFieldData
    {
        // The collector can't see references held in native memory, so these handles are what
        // keeps the instances alive between iterations.
        std::vector<uint32_t> handles;
        MonoClass* klass = nullptr;
        BlockMemoryCacheWriter* sink = nullptr;
        size_t size = 0;
    };

    ScriptFieldData& Data()
    {
        static ScriptFieldData data = [] {
            ScriptFieldData d;
            d.klass = LoadedBenchManager().FindClassInLoadedModules("Mixed", "CorvidTests");
            // Returns with klass still null, which the benchmark checks before it touches the
            // sink.
            if (d.klass == nullptr)
                return d;
            // Not deleted, as its blocks are the source for each later read and copy.
            d.sink = new BlockMemoryCacheWriter(kMemSerialization);
            BinaryWriteTransfer write(kNoTransferOptions);
            write.GetCachedWriter().InitWrite(*d.sink);
            for (int i = 0; i < kComponents; ++i)
            {
                MonoObject* instance = NewScriptFieldObject(d.klass);
                // The false means not pinned: the object may be moved, so later reads ask the
                // handle for its current address instead of keeping the pointer.
                d.handles.push_back(mono_gchandle_new(instance, false));
                TransferScriptInstance(write, instance, d.klass);
            }
            // The number of bytes written, taken while the writer is still active. It bounds both
            // the copy and the read.
            d.size = write.GetCachedWriter().GetPosition();
            write.GetCachedWriter().CompleteWriting();
            return d;
        }();
        return data;
    }

    // Nanoseconds to copy the same bytes out of the same blocks.
    double CopyNanoseconds(ScriptFieldData& data, std::vector<uint8_t>& target)
    {
        const int kRounds = 20;
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round)
        {
            uint8_t** blocks = data.sink->GetCacheBlocks();
            for (size_t done = 0, block = 0; done < data.size; ++block)
            {
                // Full blocks are copied until the last, which may be partly filled. With data of
                // two and a half blocks, the three passes copy one, one and a half.
                const size_t bytes = std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, data.size - done);
                memcpy(target.data() + done, blocks[block], bytes);
                done += bytes;
            }
            // Makes the compiler treat the copied bytes as used, so that it can't drop the
            // repeated copies.
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / kRounds;
    }
}

// Reading 10,000 script instances' fields from memory against copying their bytes in the
// same run; "ratio" is read time over copy time.
static void BM_ReadScriptFieldsAgainstCopy(benchmark::State& state)
{
    ScriptFieldData& data = Data();
    if (data.klass == nullptr)
    {
        state.SkipWithError("CorvidTests.Mixed not found");
        return;
    }
    // The vector is zero-filled here, so its memory has been touched before the copy is timed.
    std::vector<uint8_t> target(data.size);
    const double copyNanoseconds = CopyNanoseconds(data, target);

    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // The source and reader are made anew so that each iteration starts at position 0. Their
        // set-up is part of the read time.
        MemoryCacherReadBlocks source(data.sink->GetCacheBlocks(), data.size, BlockMemoryCacheWriter::kBlockSize);
        BinaryReadTransfer read(kNoTransferOptions);
        read.GetCachedReader().InitRead(source, 0, data.size);
        // The stream is read in the order it was written. Each instance's fields begin where the
        // previous ones ended, so a changed order or class would misread everything after it.
        for (uint32_t handle : data.handles)
            TransferScriptInstance(read, mono_gchandle_get_target(handle), data.klass);
        read.GetCachedReader().EndRead();
    }
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double readNanoseconds = elapsed.count() / state.iterations();
    state.counters["copy_us"] = copyNanoseconds / 1000.0;
    state.counters["read_us"] = readNanoseconds / 1000.0;
    // A read of 6 ms against a copy of 2 ms gives 3.
    state.counters["ratio"] = readNanoseconds / copyNanoseconds;
}
BENCHMARK(BM_ReadScriptFieldsAgainstCopy)->Unit(benchmark::kMillisecond);
