/*
 * Times transforming an interleaved vertex stream for combinations of normals, tangents and
 * carried words, against a memcpy of the whole stream. The static initialiser at the end registers
 * the combinations, and the benchmark derives the stride and the channel pointers from the layout
 * it is given. The kernel and the portable routine get identical arguments, and a null pointer
 * marks a channel as absent.
 */
#include <benchmark/benchmark.h>
#include <string>
#include "Bench/Runtime/Filters/Mesh/BandwidthBench.h"
#include "Runtime/Filters/Mesh/TransformVerticesStrided.h"

namespace
{
const int kVertexCount = 1000000;

// Which channels a batch wants: normals, tangents, and the carried words W = colour 1 + uv0 2 + uv1 2.
struct StridedLayout
{
    bool normals, tangents;
    int words;
};

std::string LayoutName(const StridedLayout& layout)
{
    // Tangents are tested first because the tangent layouts registered below have normals too; the
    // fullest one is named XYZNT_5.
    return std::string(layout.tangents ? "XYZNT_" : layout.normals ? "XYZN_" : "XYZ_") + std::to_string(layout.words);
}

// A million vertices of a stream holding just the wanted channels through TransformVerticesStrided
// (its kernel) against memcpy of the stream; the portable routine reported beside it.
void BM_TransformVerticesStrided(benchmark::State& state, StridedLayout layout)
{
    // The word count alone decides the channels: 1 is colour, 2 uv0, 3 colour and uv0, 4 both uvs,
    // 5 all three.
    const bool colours = layout.words == 1 || layout.words == 3 || layout.words == 5;
    const bool uv0 = layout.words >= 2;
    const bool uv1 = layout.words >= 4;
    // Ranges from 12 bytes for bare positions to 12 + 12 + 20 + 16 = 60 for everything.
    const int stride = 12 + (layout.normals ? 12 : 0) + layout.words * 4 + (layout.tangents ? 16 : 0);
    std::mt19937 random(143);
    const std::vector<uint8_t> stream = RandomFloats(size_t(stride) * kVertexCount, random);
    std::vector<uint8_t> output(stream.size()), copy(stream.size());
    const uint8_t* p = stream.data();
    const uint8_t* normals = layout.normals ? p + 12 : nullptr;
    const uint8_t* extra = p + (layout.normals ? 24 : 12);
    const uint8_t* tangents = layout.tangents ? extra + layout.words * 4 : nullptr;
    const uint8_t* colourPointer = colours ? extra : nullptr;
    const uint8_t* uv0Pointer = uv0 ? extra + (colours ? 4 : 0) : nullptr;
    // Skips the 8 bytes of uv0, plus 4 when a colour comes first. With 5 words the colour is at 0,
    // uv0 at 4, uv1 at 12 and the tangent at 20, counted from extra.
    const uint8_t* uv1Pointer = uv1 ? extra + (colours ? 12 : 8) : nullptr;
    Matrix4x4f m;
    const std::vector<uint8_t> elements = RandomFloats(sizeof(m), random);
    std::memcpy(m.m_Data, elements.data(), sizeof(m));

    auto transform = [&] {
        TransformVerticesStrided(p, normals, colourPointer, uv0Pointer, uv1Pointer, tangents, output.data(), m,
                                 kVertexCount, stride);
        benchmark::ClobberMemory();
    };
    auto portable = [&] {
        TransformVerticesStridedGeneric(p, normals, colourPointer, uv0Pointer, uv1Pointer, tangents, output.data(), m,
                                        kVertexCount, stride);
        benchmark::ClobberMemory();
    };
    auto baseline = [&] {
        std::memcpy(copy.data(), stream.data(), stream.size());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        transform();
    const std::vector<double> best = BestAlternating(7, transform, portable, baseline);
    state.counters["x_memcpy"] = best[0] / best[2];
    state.counters["portable_x_memcpy"] = best[1] / best[2];
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

const bool kRegistered = [] {
    for (int kind = 0; kind < 3; ++kind)
        for (int words = 0; words <= 5; ++words)
        {
            // Kind 0 is positions only, 1 adds normals, 2 adds tangents as well; with 0 to 5 words
            // that makes 18 benchmarks.
            const StridedLayout layout{kind >= 1, kind == 2, words};
            benchmark::RegisterBenchmark(("BM_TransformVerticesStrided/" + LayoutName(layout)).c_str(),
                                         BM_TransformVerticesStrided, layout)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
    return true;
}();
} // namespace
