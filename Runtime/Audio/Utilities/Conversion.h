#pragma once
#include <cstddef>
#include <cstdint>

// Between a clip's stored samples (formats 1-4: signed little-endian PCM of 8, 16, 24
// and 32 bits; 5: float) and script floats.
size_t GetBytesPerSample(int format);
// Logs an error for a format without a conversion, and converts nothing.
void ConvertSamplesToFloat(int format, const void* in, float* out, size_t count);
// Saturates: +1.0 stores the largest value, not the wrapped negative one. Writes nothing
// for a format without a conversion.
void ConvertFloatToSamples(int format, const float* in, void* out, size_t count);
