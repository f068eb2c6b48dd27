#pragma once
#include <cmath>

// Scalar helpers shared by the math value types. Kept inline: they sit inside every hot loop.

constexpr float kPI = 3.1415927F;
constexpr float kTwoPI = 6.2831855F;
constexpr float kHalfPI = 1.5707964F;

inline float Abs(float v)
{
    return v < 0.0F ? -v : v;
}

inline float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

inline float Clamp01(float v)
{
    return Clamp(v, 0.0F, 1.0F);
}

inline float InvSqrt(float x)
{
    return 1.0F / std::sqrt(x);
}

inline bool CompareApproximately(float a, float b, float epsilon)
{
    return Abs(a - b) < epsilon;
}

inline bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
