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

    static const char* GetTypeString() { return "Gradient"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_Keys[i], kKeyNames[i]);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
        transfer.Transfer(m_ColorKeyCount, "m_NumColorKeys");
        transfer.Transfer(m_AlphaKeyCount, "m_NumAlphaKeys");
        transfer.Align();
    }
};

ColorRGBA32 EvaluateGradient(const ColorGradient& gradient, float time);
