/*
 * Measures how fast the shader parser gets through real texts, next to a floor that merely copies
 * and scans the same bytes. The texts are read from disk before any timing, then both sides go
 * over the whole set fifty times a round. Each side keeps its best round, from which the rates and
 * their ratio are worked out.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParserDriver.h"

namespace
{
// The grammar fixtures, and the game's own shader texts where there are any.
std::vector<std::string> LoadShaderTexts()
{
    namespace fs = std::filesystem;
    const fs::path root(CORVID_SOURCE_DIR);
    std::vector<std::string> texts;
    for (const fs::path& folder : {root / "Fuzz/Corpus/ShaderText", root / "Content"})
    {
        // With an error code, a folder that is absent reads as no directory and is skipped instead
        // of throwing.
        std::error_code error;
        if (!fs::is_directory(folder, error))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        {
            if (!entry.is_regular_file() || entry.path().extension() != ".shader")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return texts;
}

// The least any front end does with a text: take its own copy and look at every byte.
size_t ReadBytes(const std::string& text)
{
    // The two extra bytes are never read here; they also keep the request above zero for an empty
    // text.
    char* copy = static_cast<char*>(malloc(text.size() + 2));
    memcpy(copy, text.data(), text.size());
    size_t lines = size_t(std::count(copy, copy + text.size(), '\n'));
    free(copy);
    return lines;
}

void BM_ParseShaderTexts(benchmark::State& state)
{
    const std::vector<std::string> texts = LoadShaderTexts();
    size_t bytes = 0;
    for (const std::string& text : texts)
        bytes += text.size();
    const int kRepeats = 50;
    std::vector<double> best;
    for (auto _ : state)
    {
        // The benchmark is registered for a single iteration, so the repeating happens in these
        // ten rounds; a further iteration would overwrite the result, not add to it.
        best = BestAlternating(
            10,
            [&] {
                for (int i = 0; i < kRepeats; ++i)
                    for (const std::string& text : texts)
                    {
                        ShaderErrors errors;
                        // The parsed shader and its errors die inside the loop, so freeing them is
                        // part of the parse time.
                        std::unique_ptr<ParserShader> shader = ShaderParserDriver(text.data(), text.size(), 8, errors);
                        benchmark::DoNotOptimize(shader.get());
                    }
            },
            [&] {
                for (int i = 0; i < kRepeats; ++i)
                    for (const std::string& text : texts)
                        benchmark::DoNotOptimize(ReadBytes(text));
            });
    }
    // One round covers the set fifty times: 200,000 bytes of text make 10 MB, and a best round of
    // 0.1 s then reads as 100 MB/s.
    const double totalBytes = double(bytes) * kRepeats;
    state.counters["texts"] = double(texts.size());
    state.counters["parse_MB_per_s"] = totalBytes / best[0] * 1e-6;
    state.counters["read_MB_per_s"] = totalBytes / best[1] * 1e-6;
    state.counters["parse_to_read_ratio"] = best[0] / best[1];
}
BENCHMARK(BM_ParseShaderTexts)->Iterations(1)->Unit(benchmark::kMillisecond);
}
