/*
 * Runs two independent comparisons, each with a fixture that installs a recording device and
 * undoes its global changes when it goes. The lookup half fills a sheet, the global properties and
 * an ordered map, then walks one list of names through both. The selection half builds a program
 * of sixteen variants under a fixed global keyword mask and picks from it with SelectVariant or
 * with a full scoring loop. In both, the benchmark loop gives the item rate and twenty later
 * alternating rounds give the ratio.
 */
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "External/hueform/Program.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/RecordingGfxDevice.h"

// Property lookups and variant selection as a draw does them, each against the
// plain alternative doing the same work in the same run: "x_map" is the time of
// GetVector over a mix of sheet, global and built-in names relative to one ordered
// map holding all those values; "x_scoring" the time of SelectVariant under an
// unchanged keyword set relative to scoring every variant each time.
namespace
{
// Three kinds of 24 names make a list of 72, so 4096 lookups walk it almost 57 times.
enum { kNamesPerKind = 24, kLookups = 4096, kVariants = 16, kSelections = 4096 };

struct LookupFixture
{
    std::vector<std::string> trace;
    RecordingGfxDevice device{trace};
    Hueform::PropertySheet sheet;
    std::vector<FastPropertyName> names;
    std::map<int32_t, Vector4f> plain;

    LookupFixture()
    {
        SetGfxDevice(&device);
        InitShaderRuntime();
        Hueform::PropertySheet& global = *Hueform::GetGlobalProperties();
        for (int i = 0; i < kNamesPerKind; ++i)
        {
            const FastPropertyName own(("_SheetVector" + std::to_string(i)).c_str());
            const FastPropertyName shared(("_GlobalVector" + std::to_string(i)).c_str());
            const Vector4f value(float(i), 1, 2, 3);
            sheet.SetVector(own, value);
            global.SetVector(shared, value);
            // Nothing is set on the shader side for a built-in name, only in the map, so the two
            // sums need not agree; they exist to keep the lookups alive.
            const FastPropertyName builtin(GetBuiltinVectorName(i * 3));
            for (FastPropertyName name : {own, shared, builtin})
            {
                names.push_back(name);
                // Every name gets an entry here, which is what lets MapLookups use the result of
                // find without checking it.
                plain[name.index] = value;
            }
        }
        // Shuffle the order of kinds deterministically, as a pass's parameters mix them.
        for (size_t i = 0; i < names.size(); ++i)
            std::swap(names[i], names[(i * 7919) % names.size()]);
    }
    ~LookupFixture()
    {
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
    }
};

double SheetLookups(const LookupFixture& f)
{
    float sum = 0.0F;
    const double seconds = SecondsOnce([&] {
        for (int i = 0; i < kLookups; ++i)
            sum += f.sheet.GetVector(f.names[i % f.names.size()]).x;
    });
    // Using the sum after the timing stops the compiler from dropping the loop as dead work.
    benchmark::DoNotOptimize(sum);
    return seconds;
}

double MapLookups(const LookupFixture& f)
{
    float sum = 0.0F;
    const double seconds = SecondsOnce([&] {
        for (int i = 0; i < kLookups; ++i)
            sum += f.plain.find(f.names[i % f.names.size()].index)->second.x;
    });
    benchmark::DoNotOptimize(sum);
    return seconds;
}

void BM_GetVectorMixedNames(benchmark::State& state)
{
    LookupFixture fixture;
    for (auto _ : state)
        SheetLookups(fixture);
    const std::vector<double> best = BestAlternatingSelfTimed(20, [&] { return SheetLookups(fixture); }, [&] { return MapLookups(fixture); });
    state.counters["x_map"] = best[0] / best[1];
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Gives each variant a concrete program to hold; Apply can be empty because the benchmark selects
// variants and applies none.
class BenchProgram : public GpuProgram
{
public:
    void Apply(const Hueform::PropertySheet&) override {}
};

struct SelectionFixture
{
    std::vector<std::string> trace;
    RecordingGfxDevice device{trace};
    Hueform::Program* program;
    std::vector<uint64_t> keywords;

    SelectionFixture()
    {
        SetGfxDevice(&device);
        program = new Hueform::Program(kVariants);
        for (int i = 0; i < kVariants; ++i)
        {
            CompiledPassProgram* compiled = new CompiledPassProgram;
            compiled->ResizeParameterSets(false);
            compiled->program = new BenchProgram;
            // Each variant gets one of bits 0 to 4, one of bits 12 to 14, and bit 6 from the ninth
            // on. Variant 13 gets bits 3, 13 and 6. All sixteen sets differ: 0 and 15 share their
            // first two bits, but only 15 has bit 6.
            const uint64_t set = (1ull << (i % 5)) | (1ull << (12 + i % 3)) | (i >= 8 ? 1ull << 6 : 0);
            program->AddVariant(compiled, set);
            // The index here matches the order of AddVariant, so ScoredSelections works on the
            // same sets as the program.
            keywords.push_back(set);
        }
        // This mask is exactly the set of variant 13, and it stays unchanged through both timed
        // loops.
        GetGlobalShaderKeywords() = ShaderKeywordSet((1ull << 3) | (1ull << 13) | (1ull << 6));
    }
    ~SelectionFixture()
    {
        program->Release();
        // The keywords are global to the process, so they are cleared for whatever benchmark runs
        // next.
        GetGlobalShaderKeywords().Reset();
        SetGfxDevice(nullptr);
    }
};

double CachedSelections(SelectionFixture& f)
{
    CompiledPassProgram* last = nullptr;
    const double seconds = SecondsOnce([&] {
        for (int i = 0; i < kSelections; ++i)
        {
            last = f.program->SelectVariant();
            benchmark::DoNotOptimize(last);
        }
    });
    return seconds;
}

double ScoredSelections(SelectionFixture& f)
{
    int last = -1;
    const double seconds = SecondsOnce([&] {
        for (int i = 0; i < kSelections; ++i)
        {
            const uint64_t enabled = GetGlobalShaderKeywords().GetMask();
            // The barrier keeps the compiler from scoring once and reusing the answer for all the
            // rounds.
            benchmark::DoNotOptimize(enabled);
            int best = -1, bestScore = INT_MIN;
            for (int v = 0; v < kVariants; ++v)
            {
                const int score = Hueform::ScoreVariant(enabled, f.keywords[v]);
                // Only a strictly higher score replaces the best, so the earliest of equal
                // variants wins.
                if (score > bestScore)
                {
                    bestScore = score;
                    best = v;
                }
            }
            last = best;
            benchmark::DoNotOptimize(last);
        }
    });
    return seconds;
}

void BM_SelectVariantUnchangedKeywords(benchmark::State& state)
{
    SelectionFixture fixture;
    for (auto _ : state)
        CachedSelections(fixture);
    const std::vector<double> best = BestAlternatingSelfTimed(20, [&] { return CachedSelections(fixture); }, [&] { return ScoredSelections(fixture); });
    state.counters["x_scoring"] = best[0] / best[1];
    state.SetItemsProcessed(state.iterations() * kSelections);
}
}

BENCHMARK(BM_GetVectorMixedNames);
BENCHMARK(BM_SelectVariantUnchangedKeywords);
