#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

// A xorshift128 generator: four words of state, cheap and reproducible from a seed.
struct XorshiftRandomState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
};

void SeedXorshiftRandom(XorshiftRandomState& state, uint32_t seed);
uint32_t XorshiftRandom(XorshiftRandomState& state);
inline XorshiftRandomState MakeSeededXorshiftRandom(uint32_t seed)
{
    XorshiftRandomState state;
    SeedXorshiftRandom(state, seed);
    return state;
}
// f from the low 23 bits of a draw, in [0, 1); a * f + b * (1 - f), so b when f is 0.
float XorshiftRandomRange(XorshiftRandomState& state, float a, float b);
// Each axis in [-extent, extent], drawn x, y, z.
Vector3f RandomPointInBox(XorshiftRandomState& state, const Vector3f& extent);
// [a, b) upwards, (b, a] downwards; equal bounds give a without a draw.
int RandomRangeInt(XorshiftRandomState& state, int a, int b);
