#pragma once
#include "Runtime/Math/ColorGradient.h"
#include "Runtime/Math/ColorRGBAf.h"

#include <cstdint>

// A colour setting of a particle system: a constant, a gradient, or a random pick
// between two colours or two gradients.
struct RangeGradient
{
    enum Mode : int16_t
    {
        kModeColor = 0,
        kModeGradient = 1,
        kModeTwoColors = 2,
        kModeTwoGradients = 3
    };

    ColorGradient maxGradient;
    ColorGradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t mode;

    ColorRGBAf Evaluate(float t, float r) const;

    static const char* GetTypeString() { return "RangeGradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One white key at both ends: the gradient a new setting starts with.
ColorGradient MakeWhiteGradient();
RangeGradient MakeConstantRangeGradient(const ColorRGBA32& color);

template<class TransferFunction>
void RangeGradient::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    int32_t storedMode = mode;
    transfer.Transfer(storedMode, "mode");
    if constexpr (TransferFunction::IsReading())
        mode = storedMode >= kModeColor && storedMode <= kModeTwoGradients ? int16_t(storedMode) : int16_t(kModeColor);
}
