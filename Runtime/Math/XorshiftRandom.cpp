#include "Runtime/Math/XorshiftRandom.h"

namespace
{
    const uint32_t kSeedMultiplier = 1812433253U;
}

void SeedXorshiftRandom(XorshiftRandomState& state, uint32_t seed)
{
    state.x = seed;
    state.y = state.x * kSeedMultiplier + 1;
    state.z = state.y * kSeedMultiplier + 1;
    state.w = state.z * kSeedMultiplier + 1;
}

uint32_t XorshiftRandom(XorshiftRandomState& state)
{
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}
