/*
 * Measures what applying a pass through a material adds to applying it on the shader directly. A
 * fixture sets up a quiet graphics device, one shader parsed from text and one material made for
 * it. Two helpers each time the same number of draws on that fixture, and the benchmark alternates
 * between them to form a ratio.
 */
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/QuietGfxDevice.h"

// One pass applied per draw through the material against the shader's own
// ApplyPass with the same sheet, in the same run: "x_shader" is the time of
// Material::ApplyPassState relative to Shader::ApplyPass over the same draws.
namespace
{
enum { kDraws = 4096 };

const char kShaderText[] =
    "Shader \"Bench/Lit\" {\n"
    "  Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} }\n"
    "  SubShader { Pass { Color [_Color] SetTexture [_MainTex] { combine texture * primary } } }\n"
    "}\n";

// The device is a member, so it outlives the destructor body, which still destroys the shader and
// material while the device is set.
struct MaterialFixture
{
    QuietGfxDevice device;
    Shader* shader;
    Corvid::Material* material;

    MaterialFixture()
    {
        SetGfxDevice(&device);
        // Class registration is global and happens once per process, while the fixture itself can
        // be built again.
        static const bool registered = [] {
            RegisterMaximumClassID(kPlayerClassCount);
            RegisterClassCallbacks(Shader::kClassID, &Shader::RegisterClass, nullptr, nullptr);
            RegisterClassCallbacks(Corvid::Material::kClassID, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, nullptr);
            InitializeClassRegistry();
            return true;
        }();
        (void)registered;
        InitShaderRuntime();
        shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        shader->ResetToDefaults();
        shader->SetScriptText(kShaderText);
        material = Corvid::Material::NewForShader(shader, 0);
        // The returned queue is not used. The call is made during setup, ahead of the timed draws.
        material->GetRenderQueue();
    }
    ~MaterialFixture()
    {
        // Teardown runs opposite to setup: the material goes before the shader it was made for,
        // and the device is unset last.
        DestroyObjectNow(material);
        DestroyObjectNow(shader);
        Shader::DestroyErrorShader();
        SetGfxDevice(nullptr);
    }
};

double MaterialDraws(MaterialFixture& f)
{
    // The result of each call is passed to DoNotOptimize, so the compiler cannot drop the draws.
    return SecondsOnce([&] {
        for (int i = 0; i < kDraws; ++i)
            benchmark::DoNotOptimize(f.material->ApplyPassState(0, 0));
    });
}

double ShaderDraws(MaterialFixture& f)
{
    // The sheet is looked up before timing starts, so only the ApplyPass calls are measured. It is
    // the material's own sheet, so both sides work with the same property values.
    const Hueform::PropertySheet& sheet = f.material->GetProperties();
    return SecondsOnce([&] {
        for (int i = 0; i < kDraws; ++i)
            benchmark::DoNotOptimize(f.shader->ApplyPass(0, 0, sheet));
    });
}

void BM_MaterialApplyPassState(benchmark::State& state)
{
    MaterialFixture fixture;
    for (auto _ : state)
        MaterialDraws(fixture);
    // The first entry is the material and the second the shader, so 1.1 means that the material
    // route costs a tenth more.
    const std::vector<double> best = BestAlternatingSelfTimed(20, [&] { return MaterialDraws(fixture); }, [&] { return ShaderDraws(fixture); });
    state.counters["x_shader"] = best[0] / best[1];
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_MaterialApplyPassState)->Unit(benchmark::kMicrosecond);
}
