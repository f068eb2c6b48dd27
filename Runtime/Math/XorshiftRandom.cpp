/*
 * Generates reproducible random numbers from a caller-owned state. Seeding fills the four words,
 * and XorshiftRandom advances them by one step per draw. The float, box and integer helpers all
 * draw through it, so the sequence depends on the order and number of calls.
 */
#include "Runtime/Math/XorshiftRandom.h"

namespace
{
    const uint32_t kSeedMultiplier = 1812433253U;
}

void SeedXorshiftRandom(XorshiftRandomState& state, uint32_t seed)
{
    state.x = seed;
    // The + 1 keeps seed 0 from giving an all-zero state, which xorshift could never leave: x is 0
    // but y becomes 1.
    state.y = state.x * kSeedMultiplier + 1;
    state.z = state.y * kSeedMultiplier + 1;
    state.w = state.z * kSeedMultiplier + 1;
}

uint32_t XorshiftRandom(XorshiftRandomState& state)
{
    // Taken from the oldest word before the shift below overwrites it.
    const uint32_t t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

float XorshiftRandomRange(XorshiftRandomState& state, float a, float b)
{
    const float f = float(XorshiftRandom(state) & 0x7FFFFFU) * (1.0F / 8388608.0F);
    return a * f + b * (1.0F - f);
}

Vector3f RandomPointInBox(XorshiftRandomState& state, const Vector3f& extent)
{
    // Separate statements fix the draw order; the evaluation order of constructor arguments would
    // be unspecified.
    const float x = XorshiftRandomRange(state, -extent.x, extent.x);
    const float y = XorshiftRandomRange(state, -extent.y, extent.y);
    const float z = XorshiftRandomRange(state, -extent.z, extent.z);
    return Vector3f(x, y, z);
}

int RandomRangeInt(XorshiftRandomState& state, int a, int b)
{
    if (a == b)
        return a;
    const uint32_t r = XorshiftRandom(state);
    if (a < b)
    {
        // Unsigned arithmetic keeps the span from overflowing when the bounds lie far apart, such
        // as a negative a and a large b.
        const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
        return static_cast<int>(static_cast<uint32_t>(a) + r % span);
    }
    const uint32_t span = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
    // With a 5 and b 2 the span is 3, so the results are 5, 4 and 3.
    return static_cast<int>(static_cast<uint32_t>(a) - r % span);
}
