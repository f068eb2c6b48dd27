#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Filters/Mesh/VectorLanes.h"

// Value `index` of a `bits`-wide stream, one bit at a time.
inline uint32_t ReferenceValue(const std::vector<uint8_t>& data, int bits, uint64_t index)
{
    uint32_t value = 0;
    for (int b = 0; b < bits; ++b)
    {
        const uint64_t bit = index * uint64_t(bits) + uint64_t(b);
        value |= uint32_t((data[size_t(bit >> 3)] >> (bit & 7)) & 1u) << b;
    }
    return value;
}

// Runs a check once with the processor's widest lanes and once with the portable ones.
template<class Check>
void WithEachLaneWidth(Check check)
{
    for (bool wide : {true, false})
    {
        VectorLanes::AllowWideLanes(wide);
        check(wide);
    }
    VectorLanes::AllowWideLanes(true);
}
