/*
 * Holds the process-wide colour space and decodes authored colours only while that space is
 * linear.
 */
#include "Runtime/Math/ColorSpace.h"
#include <cmath>

static int s_ActiveColorSpace = kGammaColorSpace;

int GetActiveColorSpace()
{
    return s_ActiveColorSpace;
}

void SetActiveColorSpace(int colorSpace)
{
    s_ActiveColorSpace = colorSpace;
}

float GammaToLinear(float value)
{
    // Negative values also take this straight segment; std::pow would give NaN for a negative
    // base.
    if (value <= 0.04045F)
        return value / 12.92F;
    if (value < 1.0F)
        return std::pow((value + 0.055F) / 1.055F, 2.4F);
    return std::pow(value, 2.4F);
}

ColorRGBAf ConvertColorToWorkingSpace(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return color;
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}
