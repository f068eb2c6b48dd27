// The shader text front end: any bytes must end in a parsed form or in records,
// never in a crash, a hang, an exit or a leak; the parsed form must destroy cleanly.
// What parses is built into a runtime shader on a recording device, whose passes
// are then prepared and applied as drawing would.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderRuntime.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice& Device()
{
    static std::vector<std::string> trace;
    static RecordingGfxDevice device(trace);
    static const bool installed = [] {
        SetGfxDevice(&device);
        InitShaderRuntime();
        return true;
    }();
    (void)installed;
    trace.clear();
    return device;
}

void ApplyEveryPass(IntShader& shader)
{
    shader.PostParse();
    Hueform::PropertySheet* sheet = shader.MakeProperties();
    for (SubShader* subShader : shader.subShaders)
        for (Pass* pass : subShader->passes)
            pass->Apply(*sheet);
    sheet->Release();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordingGfxDevice& device = Device();
    // The first byte picks the renderer, so the platform filter is fuzzed too.
    const int renderer = size > 0 ? data[0] % 12 : 0;
    device.SetRenderer(renderer);
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    std::unique_ptr<IntShader> shader(ParseShaderSource(reinterpret_cast<const char*>(data), size, parsed, errors, renderer));
    if (shader != nullptr)
        ApplyEveryPass(*shader);
    return 0;
}
