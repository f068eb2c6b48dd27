/*
 * Evaluates a particle colour setting by its mode and builds constant settings. Time t selects the
 * place in a gradient, and r blends from the minimum to the maximum.
 */
#include "Runtime/Graphics/ParticleSystem/RangeGradient.h"
#include "Runtime/Graphics/ParticleSystem/ParticleColorOps.h"

ColorRGBAf RangeGradient::Evaluate(float t, float r) const
{
    switch (mode)
    {
    case kModeGradient:
        return EvaluateGradient(maxGradient, t).ToColorRGBAf();
    case kModeTwoColors:
        // The blend weight is r rounded to 0..255: 0.5 gives 128.
        return ColorBlend32(minColor, maxColor, int(r * 255.0F + 0.5F)).ToColorRGBAf();
    case kModeTwoGradients:
        return ColorLerp(EvaluateGradient(minGradient, t).ToColorRGBAf(), EvaluateGradient(maxGradient, t).ToColorRGBAf(), r);
    default:
        return maxColor.ToColorRGBAf();
    }
}

ColorGradient MakeWhiteGradient()
{
    // Zeroing also puts the first key at time 0, so only the second key's times are set.
    ColorGradient gradient = {};
    gradient.m_Keys[0] = ColorRGBA32(255, 255, 255, 255);
    gradient.m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    gradient.m_ColorTimes[1] = 65535;
    gradient.m_AlphaTimes[1] = 65535;
    gradient.m_ColorKeyCount = 2;
    gradient.m_AlphaKeyCount = 2;
    return gradient;
}

RangeGradient MakeConstantRangeGradient(const ColorRGBA32& color)
{
    RangeGradient gradient;
    gradient.maxGradient = MakeWhiteGradient();
    gradient.minGradient = MakeWhiteGradient();
    // Both colours are filled, so a switch to two colours still gives this one.
    gradient.minColor = color;
    gradient.maxColor = color;
    gradient.mode = RangeGradient::kModeColor;
    return gradient;
}
