#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include "Bench/BenchTiming.h"

// Vertex kernels run at memory speed, so they are measured against copying as many bytes as they
// read, in alternating rounds on the thread's CPU clock (Bench/BenchTiming.h).

// Random floats in [-2, 2]; building them also touches every page before timing starts.
inline std::vector<uint8_t> RandomFloats(size_t size, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0F, 2.0F);
    std::vector<uint8_t> bytes(size);
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        const float f = value(random);
        std::memcpy(bytes.data() + at, &f, 4);
    }
    return bytes;
}
