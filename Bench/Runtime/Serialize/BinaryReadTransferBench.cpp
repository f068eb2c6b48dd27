/*
 * Measures how fast many small records are read through the binary transfer code, relative to
 * copying the same bytes. A BinaryWriteTransfer first serialises the records into a block writer,
 * whose blocks are joined into one buffer and then cut into read blocks of another size. Each
 * iteration times a BinaryReadTransfer over those blocks, then a block-by-block memcpy. The
 * Transfer templates serve both directions, so the order of their calls is the stream layout that
 * writer and reader share.
 */
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
struct Float3
{
    float x, y, z;
    DECLARE_SERIALIZED_PLAIN_RECORD(Vector3f)
};
template<class TransferFunction>
void Float3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

// A small object's field list, shaped like a transform with a few extras.
struct SmallObject
{
    Float3 position{1, 2, 3};
    Float3 scale{1, 1, 1};
    float rotation[4] = {0, 0, 0, 1};
    int32_t layer = 5;
    bool enabled = true;
    uint8_t flags = 3;

    static const char* GetTypeString() { return "SmallObject"; }
    static constexpr bool kSerializedFixedSize = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "m_LocalPosition");
        transfer.Transfer(scale, "m_LocalScale");
        // The array goes through as four separately named floats, not as one array field.
        transfer.Transfer(rotation[0], "x");
        transfer.Transfer(rotation[1], "y");
        transfer.Transfer(rotation[2], "z");
        transfer.Transfer(rotation[3], "w");
        transfer.Transfer(layer, "m_Layer");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Transfer(flags, "m_Flags");
        // The one-byte fields come last, so the alignment follows them and the next record starts
        // from an aligned position.
        transfer.Align();
    }
};

const int kObjectCount = 100000;

// Reads the objects from blocks the size a web archive hands over, against a
// memcpy of the same bytes.
void BM_ReadSmallObjectsFromMemory(benchmark::State& state)
{
    // Declared outside the inner scope because the blocks are still read after the transfer object
    // is gone.
    BlockMemoryCacheWriter writer(kMemIOTemp);
    {
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(writer);
        SmallObject object;
        for (int i = 0; i < kObjectCount; ++i)
            transfer.TransferRoot(object, "SmallObject");
        // Writing is completed before the length and the blocks are used below.
        transfer.GetCachedWriter().CompleteWriting();
    }
    const size_t total = writer.TotalLength();
    const size_t blockSize = 102400;
    std::vector<uint8_t> stream(total);
    // The last block is usually only partly filled, so the minimum stops the copy at the end of
    // the data.
    for (size_t i = 0; i < total; i += BlockMemoryCacheWriter::kBlockSize)
        memcpy(stream.data() + i, writer.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize], std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, total - i));
    std::vector<uint8_t*> blocks;
    // These pointers refer into stream, so it must outlive source and must not be resized. For a
    // total of 250,000 bytes the blocks would start at 0, 102,400 and 204,800, the last with
    // 45,200 bytes.
    for (size_t i = 0; i < total; i += blockSize)
        blocks.push_back(stream.data() + i);
    MemoryCacherReadBlocks source(blocks.data(), total, blockSize);

    std::vector<SmallObject> objects(kObjectCount);
    std::vector<uint8_t> copy(total);
    double transferSeconds = 0;
    double memcpySeconds = 0;
    for (auto _ : state)
    {
        // Creating the transfer, InitRead and EndRead all fall inside the timed span, while the
        // destination objects are allocated beforehand.
        auto start = std::chrono::steady_clock::now();
        BinaryReadTransfer transfer;
        transfer.GetCachedReader().InitRead(source, 0, total);
        for (SmallObject& object : objects)
            transfer.TransferRoot(object, "SmallObject");
        transfer.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(objects.data());
        auto middle = std::chrono::steady_clock::now();
        for (size_t i = 0; i < blocks.size(); ++i)
            memcpy(copy.data() + i * blockSize, blocks[i], std::min(blockSize, total - i * blockSize));
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as observed, so the memcpy calls cannot be
        // removed.
        benchmark::ClobberMemory();
        auto end = std::chrono::steady_clock::now();
        transferSeconds += std::chrono::duration<double>(middle - start).count();
        memcpySeconds += std::chrono::duration<double>(end - middle).count();
    }
    // The library's own time covers both the read and the copy, which is why the two are also
    // summed separately.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    // For example, 0.5 seconds over 10 iterations is 5e8 ns for 1,000,000 records, or 500 ns each.
    state.counters["transfer_ns_per_object"] = transferSeconds * 1e9 / (double(state.iterations()) * kObjectCount);
    state.counters["memcpy_ns_per_object"] = memcpySeconds * 1e9 / (double(state.iterations()) * kObjectCount);
    state.counters["transfer_to_memcpy_ratio"] = transferSeconds / memcpySeconds;
}
BENCHMARK(BM_ReadSmallObjectsFromMemory)->Unit(benchmark::kMillisecond);
}
