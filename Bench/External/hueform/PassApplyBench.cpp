/*
 * Times on the CPU how a pass resolves and sets its state, with a quiet device behind both sides
 * of the comparison. A fixture installs that device, parses a small shader and makes its property
 * sheet; the two timed functions share the fixture and run the same number of draws. The
 * benchmark's own loop gives the reported item rate, while the ratio comes from a separate set of
 * alternating rounds run after it.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include "Bench/BenchTiming.h"
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderRuntime.h"
#include "Tests/Support/QuietGfxDevice.h"

// Applying a lit, blended fixed-function pass with one texture stage, as every draw
// does, against making the same device calls with the values already resolved:
// "x_literal" is the time of Pass::Apply relative to those bare calls.
namespace
{
enum { kDraws = 4096 };

// LiteralCalls repeats these defaults as plain numbers, so a change to _Color or _Shininess must
// be made in both places.
const char kShaderText[] =
    "Shader \"Bench\" { Properties { _Color (\"Color\", Color) = (1, 0.5, 0.25, 1) _Shininess (\"Shininess\", Float) = 0.5"
    " _MainTex (\"Base\", 2D) = \"white\" { } }"
    " SubShader { Pass { Material { Diffuse [_Color] Ambient [_Color] Shininess [_Shininess] } Lighting On"
    " Blend SrcAlpha OneMinusSrcAlpha SetTexture [_MainTex] { constantColor [_Color] combine texture * constant } } } }";

struct PassFixture
{
    QuietGfxDevice device;
    std::unique_ptr<IntShader> shader;
    Hueform::PropertySheet* sheet = nullptr;
    Pass* pass = nullptr;

    PassFixture()
    {
        SetGfxDevice(&device);
        InitShaderRuntime();
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        shader.reset(ParseShaderSource(kShaderText, sizeof(kShaderText) - 1, parsed, errors, 0));
        shader->PostParse();
        sheet = shader->MakeProperties();
        pass = shader->GetSubShader(0).GetPass(0);
    }
    // The sheet and the shader go while the runtime is still up, and the device pointer is cleared
    // last; the device itself is a member and outlives this body.
    ~PassFixture()
    {
        sheet->Release();
        shader.reset();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
    }
};

double ApplyPasses(PassFixture& f)
{
    return SecondsOnce([&] {
        for (int i = 0; i < kDraws; ++i)
            benchmark::DoNotOptimize(f.pass->Apply(*f.sheet));
    });
}

double LiteralCalls(PassFixture& f)
{
    // The blend, depth and raster states and the combiners come from the pass itself; only the
    // colours and the shininess are written out by hand.
    const ShaderState& state = f.pass->state;
    const float color[4] = {1, 0.5F, 0.25F, 1};
    const float black[4] = {0, 0, 0, 1};
    GfxDevice& device = GetGfxDevice();
    return SecondsOnce([&] {
        for (int i = 0; i < kDraws; ++i)
        {
            device.DisableFog();
            device.SetShaders(nullptr, nullptr, f.sheet);
            device.SetFFLighting(true, false, 0);
            device.SetMaterial(color, color, black, black, 0.5F);
            device.SetColor(black);
            device.SetBlendState(state.blendState, 0.0F);
            device.SetDepthState(state.depthState);
            device.SetRasterState(state.rasterState);
            if (!device.IsShaderActive())
                device.SetTextureCombiners(f.pass->combiners, f.sheet);
            benchmark::ClobberMemory();
        }
    });
}

void BM_PassApplyFixedFunction(benchmark::State& state)
{
    PassFixture fixture;
    for (auto _ : state)
        ApplyPasses(fixture);
    // The results keep the order of the lambdas, Apply first: 3 ms against 2 ms gives a ratio of
    // 1.5.
    const std::vector<double> best = BestAlternatingSelfTimed(20, [&] { return ApplyPasses(fixture); }, [&] { return LiteralCalls(fixture); });
    state.counters["x_literal"] = best[0] / best[1];
    state.SetItemsProcessed(state.iterations() * kDraws);
}
}

BENCHMARK(BM_PassApplyFixedFunction);
