// The shader text front end: any bytes must end in a parsed form or in records,
// never in a crash, a hang, an exit or a leak; the parsed form must destroy cleanly.
#include <cstdint>
#include <memory>
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParserDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the renderer, so the platform filter is fuzzed too.
    int renderer = size > 0 ? data[0] % 12 : 0;
    ShaderErrors errors;
    std::unique_ptr<ParserShader> shader = ShaderParserDriver(reinterpret_cast<const char*>(data), size, renderer, errors);
    return 0;
}
