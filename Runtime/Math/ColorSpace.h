#pragma once
#include "Runtime/Math/ColorRGBAf.h"

// The process-wide colour space; graphics start-up sets it once from the player settings.
enum ColorSpace
{
    kGammaColorSpace = 0,
    kLinearColorSpace = 1
};

int GetActiveColorSpace();
void SetActiveColorSpace(int colorSpace);

// sRGB decoding of one channel; values from 1 up follow the power curve alone.
float GammaToLinear(float value);
// Colours are authored in gamma space: in linear space r, g, b are decoded, alpha kept.
ColorRGBAf ConvertColorToWorkingSpace(const ColorRGBAf& color);
