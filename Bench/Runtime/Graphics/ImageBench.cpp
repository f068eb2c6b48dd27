/*
 * Measures two pixel conversions at 1024 x 1024, an ARGB32 to RGBA32 blit and a PVRTC decode,
 * against a memcpy of as many bytes as they output. The inputs are pseudo-random but repeatable,
 * so every run converts the same data. Each benchmark runs its conversion in the timed loop for
 * throughput, then alternates it with the copy to get vs_memcpy, where 2 means twice the time of
 * the copy.
 */
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Kits/Imaging/Blit.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const int kSize = 1024;
const int kRatioRounds = 15;
// Four bytes a pixel, 4,194,304 in total; the cast comes first so that the whole product is
// computed in size_t.
const size_t kOutputBytes = size_t(kSize) * kSize * 4;

// A linear congruential generator from a fixed start, wrapping modulo 2^32. The top byte is used
// because the low bits repeat quickly: the lowest one merely alternates.
void FillPattern(uint8_t* data, size_t size)
{
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        data[i] = uint8_t(state >> 24);
    }
}
}

// Converting a 1024 x 1024 ARGB32 image to RGBA32, against copying the same bytes.
static void BM_BlitImageARGB32ToRGBA32(benchmark::State& state)
{
    Image src(kSize, kSize, kTexFormatARGB32);
    Image dest(kSize, kSize, kTexFormatRGBA32);
    FillPattern(src.GetImageData(), kOutputBytes);
    std::vector<uint8_t> copy(kOutputBytes);
    for (auto _ : state)
    {
        BlitImage(dest, src, Imaging::kBlitCopy);
        benchmark::DoNotOptimize(dest.GetImageData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputBytes));
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { BlitImage(dest, src, Imaging::kBlitCopy); benchmark::DoNotOptimize(dest.GetImageData()); },
        [&] { memcpy(copy.data(), src.GetImageData(), kOutputBytes); benchmark::DoNotOptimize(copy.data()); });
    state.counters["vs_memcpy"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_BlitImageARGB32ToRGBA32)->Unit(benchmark::kMillisecond);

// Decoding 1024 x 1024 PVRTC to RGBA, against copying the decoded bytes.
static void BM_DecompressPVRTC(benchmark::State& state)
{
    const int format = int(state.range(0));
    std::vector<uint8_t> src(size_t(CalculateImageSize(kSize, kSize, format)));
    FillPattern(src.data(), src.size());
    // The copy reads source rather than src, because the compressed input is smaller than
    // kOutputBytes and would be read past its end.
    std::vector<uint8_t> dest(kOutputBytes), source(kOutputBytes, 1), copy(kOutputBytes);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, kSize, kSize, src.data(), dest.data());
        benchmark::DoNotOptimize(dest.data());
    }
    // Counts decoded bytes, not compressed ones, so the rates of the two formats can be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kOutputBytes));
    const std::vector<double> fastest = BestAlternating(kRatioRounds,
        [&] { DecompressNativeTextureFormat(format, kSize, kSize, src.data(), dest.data()); benchmark::DoNotOptimize(dest.data()); },
        [&] { memcpy(copy.data(), source.data(), kOutputBytes); benchmark::DoNotOptimize(copy.data()); });
    state.counters["vs_memcpy"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_DecompressPVRTC)->ArgName("format")->Arg(kTexFormatPVRTC_RGBA4)->Arg(kTexFormatPVRTC_RGBA2)->Unit(benchmark::kMillisecond);
