/*
 * Measures two vertex operations, interleaving separate channels and transforming interleaved
 * vertices for a batch, each relative to a memcpy of the same size. One fixture prepares the
 * separate arrays, the interleaved copy and an output buffer. Both operations and the memcpy write
 * to that output buffer, so source and destination sizes agree. The timed loops give the
 * throughput, and a separate alternating run gives the ratio.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/GfxDevice/DrawBatching.h"
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
const int kVertices = 10000;
const int kFullVertexBytes = 60;
const int kRatioRounds = 15;

// 10,000 vertices with all six channels, as separate arrays and interleaved.
struct FullVertices
{
    FullVertices()
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            separate[channel].resize(size_t(kVertices) * size_t(GetChannelByteSize(channel)));
            // A repeating byte pattern that differs by channel and wraps at 256: byte 40 of
            // channel 2 is 282, stored as 26.
            for (size_t i = 0; i < separate[channel].size(); ++i)
                separate[channel][i] = uint8_t(i * 7 + size_t(channel));
        }
        // Zeroed first, so any field not set below is zero.
        memset(&data, 0, sizeof(data));
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            data.channels[channel] = separate[channel].data();
        data.vertexCount = kVertices;
        interleaved.resize(size_t(kVertices) * kFullVertexBytes);
        InterleaveVertexChannels(data, interleaved.data());
        // Floats in the interleaved copy stay finite for the transform.
        float* floats = reinterpret_cast<float*>(interleaved.data());
        // A vertex is 60 bytes, or 15 floats. Slot 6 starts at byte 24, the four-byte channel at
        // offset 24 below, and keeps its raw bytes. Index 21 is skipped because 21 % 15 is 6,
        // while index 100 becomes 3 * 0.25 = 0.75.
        for (size_t i = 0; i < interleaved.size() / 4; ++i)
            if (i % 15 != 6)
                floats[i] = float(i % 97) * 0.25F;
        memset(&stream, 0, sizeof(stream));
        // Byte offsets within one vertex. The gaps give channel sizes of 12, 12, 4, 8 and 8, and
        // the last channel fills the 16 bytes up to 60. These must agree with the layout that
        // InterleaveVertexChannels writes.
        const int offsets[kShaderChannelCount] = {0, 12, 24, 28, 36, 44};
        // These pointers refer into the interleaved vector, as those in data do into the separate
        // ones. Resizing a vector or copying the struct would leave them aimed at the wrong
        // storage.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            stream.channels[channel] = interleaved.data() + offsets[channel];
        stream.stride = kFullVertexBytes;
        output.resize(interleaved.size());
    }
    std::vector<uint8_t> separate[kShaderChannelCount];
    VertexBufferData data;
    std::vector<uint8_t> interleaved;
    VertexStreamData stream;
    std::vector<uint8_t> output;
};

// The length comes from the output, which the constructor made as large as the interleaved source.
void CopyAll(const FullVertices& vertices, std::vector<uint8_t>& out)
{
    memcpy(out.data(), vertices.interleaved.data(), out.size());
    benchmark::ClobberMemory();
}
}

// Interleaving 10,000 full vertices from six arrays against copying the same 600,000 bytes.
static void BM_InterleaveVertexChannels(benchmark::State& state)
{
    FullVertices vertices;
    for (auto _ : state)
    {
        InterleaveVertexChannels(vertices.data, vertices.output.data());
        // Forces the output to count as used, since nothing reads it afterwards.
        benchmark::ClobberMemory();
    }
    const std::vector<double> fastest = BestAlternating(
        kRatioRounds,
        [&] {
            InterleaveVertexChannels(vertices.data, vertices.output.data());
            benchmark::ClobberMemory();
        },
        [&] { CopyAll(vertices, vertices.output); });
    state.counters["vs_memcpy"] = fastest[0] / fastest[1];
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * kFullVertexBytes);
}
BENCHMARK(BM_InterleaveVertexChannels)->Unit(benchmark::kMicrosecond);

// Transforming 10,000 interleaved full vertices to world space for a batch against
// copying the same bytes.
static void BM_TransformVerticesForBatch(benchmark::State& state)
{
    FullVertices vertices;
    Matrix4x4f matrix = Matrix4x4f::identity;
    // Changing these elements makes the matrix differ from the identity, so the positions do not
    // simply pass through.
    matrix.m_Data[0] = 0.5F;
    matrix.m_Data[5] = 2.0F;
    matrix.m_Data[12] = 3.0F;
    for (auto _ : state)
    {
        TransformVerticesForBatch(vertices.output.data(), matrix, vertices.stream, 0, kVertices);
        benchmark::ClobberMemory();
    }
    const std::vector<double> fastest = BestAlternating(
        kRatioRounds,
        [&] {
            TransformVerticesForBatch(vertices.output.data(), matrix, vertices.stream, 0, kVertices);
            benchmark::ClobberMemory();
        },
        [&] { CopyAll(vertices, vertices.output); });
    // Index 0 is the transform and index 1 the copy, so 3 means three times the cost of memcpy.
    state.counters["vs_memcpy"] = fastest[0] / fastest[1];
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertices * kFullVertexBytes);
}
BENCHMARK(BM_TransformVerticesForBatch)->Unit(benchmark::kMicrosecond);
