#pragma once
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/MathUtilities.h"

// Colour with one byte per channel.
struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    // Each channel clamped to [0, 1], scaled to 255 and rounded.
    explicit ColorRGBA32(const ColorRGBAf& c)
        : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a))
    {
    }

    ColorRGBAf ToColorRGBAf() const { return ColorRGBAf(r / 255.0F, g / 255.0F, b / 255.0F, a / 255.0F); }

    bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    static const char* GetTypeString() { return "ColorRGBA32"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }

private:
    static uint8_t ToByte(float channel) { return uint8_t(Clamp01(channel) * 255.0F + 0.5F); }
};
