#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBA32.h"

// Up to eight colour keys and eight alpha keys, each kind in ascending time; time 0 is 0.0, 65535 is 1.0.
// Key i gives the colour of colour key i (r, g, b) and the alpha of alpha key i (a).
struct ColorGradient
{
    enum { kMaxKeys = 8 };

    ColorRGBA32 m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_ColorKeyCount;
    uint8_t m_AlphaKeyCount;
};

ColorRGBA32 EvaluateGradient(const ColorGradient& gradient, float time);
