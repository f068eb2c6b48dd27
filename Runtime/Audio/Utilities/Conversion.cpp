/*
 * Converts sample arrays between float and the stored formats, one sample at a time. Both
 * directions take the sample width from GetBytesPerSample, where 0 marks a format without a
 * conversion, and copy format 5 unchanged. Integer samples go through a sign-extending loader one
 * way and a saturating quantizer the other, both scaled by half the integer range.
 */
#include "Runtime/Audio/Utilities/Conversion.h"
#include <cmath>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Audio/Utilities/Conversion";

int32_t LoadSigned(const uint8_t* bytes, size_t size)
{
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint32_t(bytes[i]) << (8 * i);
    // Moves the sample's sign bit up to bit 31 so that the signed right shift copies it down
    // again: the single byte 0xFF is shifted by 24 and comes back as -1.
    const unsigned shift = unsigned(32 - 8 * size);
    return int32_t(value << shift) >> shift;
}

void StoreSigned(int32_t value, uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
}

// Truncated toward zero and held inside the sample's range; NaN is silence.
int32_t QuantizeSaturated(float sample, size_t size)
{
    // 32768 for two bytes. Double also holds the four-byte limit 2147483647 exactly, which float
    // cannot.
    const double largest = std::ldexp(1.0, int(8 * size - 1));
    const double scaled = std::trunc(double(sample) * largest);
    if (!(scaled == scaled))
        return 0;
    // The limits are tested before the cast, since casting an out-of-range double is undefined.
    // For two bytes, +1.0 scales to 32768 and is stored as 32767.
    if (scaled >= largest - 1.0)
        return int32_t(largest - 1.0);
    if (scaled <= -largest)
        return int32_t(-largest);
    return int32_t(scaled);
}
}

size_t GetBytesPerSample(int format)
{
    return format >= 1 && format <= 5 ? size_t(format == 5 ? 4 : format) : 0;
}

void ConvertSamplesToFloat(int format, const void* in, float* out, size_t count)
{
    const size_t size = GetBytesPerSample(format);
    if (size == 0)
    {
        ReportLogMessage("Conversion from this format NOT supported", 0, kSourceFile, __LINE__, kLogModeError, 0);
        return;
    }
    if (format == 5)
    {
        std::memcpy(out, in, count * sizeof(float));
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(in);
    const float scale = std::ldexp(1.0F, -int(8 * size - 1));
    for (size_t i = 0; i < count; ++i)
        out[i] = float(LoadSigned(bytes + i * size, size)) * scale;
}

void ConvertFloatToSamples(int format, const float* in, void* out, size_t count)
{
    const size_t size = GetBytesPerSample(format);
    if (size == 0)
        return;
    if (format == 5)
    {
        std::memcpy(out, in, count * sizeof(float));
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i)
        StoreSigned(QuantizeSaturated(in[i], size), bytes + i * size, size);
}
