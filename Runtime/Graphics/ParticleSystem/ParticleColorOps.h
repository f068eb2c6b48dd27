#pragma once
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/XorshiftRandom.h"

#include <cstdint>
#include <cstring>

// Each channel a + floor((b - a) f / 256) in integers: f 0 gives a, 255 nearly b.
inline ColorRGBA32 ColorBlend32(const ColorRGBA32& a, const ColorRGBA32& b, int f)
{
    auto blend = [f](int x, int y) {
        const int d = (y - x) * f;
        // floor division by 256 for negative differences too
        return uint8_t(x + (d >> 8));
    };
    return ColorRGBA32(blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b), blend(a.a, b.a));
}

inline ColorRGBA32 ColorMultiply32(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return ColorRGBA32(uint8_t(a.r * b.r / 255), uint8_t(a.g * b.g / 255), uint8_t(a.b * b.b / 255), uint8_t(a.a * b.a / 255));
}

inline ColorRGBAf ColorLerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return Lerp(a, b, t);
}

// A draw's low 23 bits scaled into [0, 1]; all ones give exactly 1.
inline float UniformRandom01(XorshiftRandomState& state)
{
    return float(XorshiftRandom(state) & 0x7FFFFFU) * 1.1920930e-7F;
}

// The particle's random value and two more drawn from a generator seeded with its bits:
// the same three every time, nothing stored per particle.
inline void ParticleRandomTriple(float random, float out[3])
{
    uint32_t bits;
    std::memcpy(&bits, &random, sizeof(bits));
    XorshiftRandomState state;
    SeedXorshiftRandom(state, bits);
    out[0] = random;
    out[1] = UniformRandom01(state);
    out[2] = UniformRandom01(state);
}
