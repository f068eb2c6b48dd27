/*
 * Samples a gradient whose colour and alpha tracks have their own times and counts but share one
 * key array. Each track is scanned for the first key later than the time and blended from the key
 * before it; past the last key its value holds, and a track without keys gives white or full
 * alpha.
 */
#include "Runtime/Math/ColorGradient.h"
#include <algorithm>

// Interpolation factor at time between the key at index and the one before it.
static float KeyFactor(const uint16_t* times, int index, float time)
{
    // The first key is its own predecessor, so times before it give its plain value.
    const int previous = std::max(index - 1, 0);
    const float previousTime = times[previous] / 65535.0F;
    const float keyTime = times[index] / 65535.0F;
    // The floor keeps the division finite when both times are equal.
    return Clamp01(time - previousTime) / std::max(keyTime - previousTime, 0.0001F);
}

ColorRGBA32 EvaluateGradient(const ColorGradient& gradient, float time)
{
    const unsigned key = unsigned(Clamp01(time) * 65535.0F + 0.5F);
    // A stored count can exceed the arrays, so it is capped before indexing.
    const int colorCount = std::min<int>(gradient.m_ColorKeyCount, ColorGradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_AlphaKeyCount, ColorGradient::kMaxKeys);

    ColorRGBAf color(1.0F, 1.0F, 1.0F, 1.0F);
    for (int i = 0; i < colorCount; ++i)
    {
        if (key < gradient.m_ColorTimes[i])
        {
            const float f = KeyFactor(gradient.m_ColorTimes, i, time);
            color = Lerp(gradient.m_Keys[std::max(i - 1, 0)].ToColorRGBAf(), gradient.m_Keys[i].ToColorRGBAf(), f);
            break;
        }
        color = gradient.m_Keys[i].ToColorRGBAf();
    }

    float alpha = 1.0F;
    for (int i = 0; i < alphaCount; ++i)
    {
        if (key < gradient.m_AlphaTimes[i])
        {
            const float f = KeyFactor(gradient.m_AlphaTimes, i, time);
            const float previous = gradient.m_Keys[std::max(i - 1, 0)].a / 255.0F;
            const float current = gradient.m_Keys[i].a / 255.0F;
            alpha = (1.0F - f) * previous + f * current;
            break;
        }
        alpha = gradient.m_Keys[i].a / 255.0F;
    }

    color.a = alpha;
    return ColorRGBA32(color);
}
