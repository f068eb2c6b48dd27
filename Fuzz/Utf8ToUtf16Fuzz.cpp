// The text generators' UTF-8 decoder: any bytes either fail with an empty result
// or give well-formed UTF-16 no longer than the input, which a second decoding of
// the same bytes reproduces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"

namespace
{
bool IsWellFormed(const std::vector<uint16_t>& units)
{
    for (size_t i = 0; i < units.size(); ++i)
    {
        if (units[i] >= 0xDC00 && units[i] <= 0xDFFF)
            return false;
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF)
        {
            if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint16_t> units;
    if (!Utf8ToUtf16(text, units))
    {
        if (!units.empty())
            std::abort();
        return 0;
    }
    if (units.size() > size || !IsWellFormed(units))
        std::abort();
    std::vector<uint16_t> again;
    if (!Utf8ToUtf16(text, again) || again != units)
        std::abort();
    return 0;
}
