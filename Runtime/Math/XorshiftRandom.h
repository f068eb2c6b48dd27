#pragma once
#include <cstdint>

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
