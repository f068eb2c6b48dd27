#include <benchmark/benchmark.h>
#include <string>
#include "Bench/BenchTiming.h"
#include "Platform/PlatformString.h"

namespace
{
// A long script text, as a name or a downloaded page reaches native code.
const size_t kUnits = 1 << 20;

// ASCII text both ways through the repairing converters against a plain narrowing
// (widening) loop into a string of the known size: the same work with no checks.
void BM_UTF16ToUTF8AgainstNarrowingLoop(benchmark::State& state)
{
    const std::u16string text(kUnits, u'q');
    std::string out;
    auto convert = [&] {
        out = UTF16ToUTF8(text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
    };
    auto narrow = [&] {
        std::string plain(text.size(), '\0');
        for (size_t i = 0; i < text.size(); ++i)
            plain[i] = char(text[i]);
        out = std::move(plain);
        benchmark::DoNotOptimize(out.data());
    };
    for (auto _ : state)
        convert();
    const std::vector<double> best = BestAlternating(7, convert, narrow);
    state.counters["x_loop"] = best[0] / best[1];
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnits * 2));
}

void BM_UTF8ToUTF16AgainstWideningLoop(benchmark::State& state)
{
    const std::string text(kUnits, 'q');
    std::u16string out;
    auto convert = [&] {
        out = UTF8ToUTF16(text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
    };
    auto widen = [&] {
        std::u16string plain(text.size(), u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            plain[i] = char16_t((unsigned char)text[i]);
        out = std::move(plain);
        benchmark::DoNotOptimize(out.data());
    };
    for (auto _ : state)
        convert();
    const std::vector<double> best = BestAlternating(7, convert, widen);
    state.counters["x_loop"] = best[0] / best[1];
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnits));
}

BENCHMARK(BM_UTF16ToUTF8AgainstNarrowingLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8ToUTF16AgainstWideningLoop)->Unit(benchmark::kMillisecond);
} // namespace
