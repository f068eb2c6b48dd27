/*
 * A plain four-float colour with the arithmetic needed for blending. Nothing here clamps a
 * channel, so values outside 0 to 1 pass through unchanged.
 */
#pragma once

// Colour with float channels.
struct ColorRGBAf
{
    float r, g, b, a;

    // A default-initialised colour has indeterminate channels; set them before reading.
    ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0F) : r(inR), g(inG), b(inB), a(inA) {}

    bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }

    static const char* GetTypeString() { return "ColorRGBA"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This order must match the member order, since arrays may be streamed as raw memory.
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }
inline ColorRGBAf operator*(float s, const ColorRGBAf& c) { return c * s; }
// t is not limited: 1.5 extrapolates past the second colour, and alpha is blended like the rest.
inline ColorRGBAf Lerp(const ColorRGBAf& from, const ColorRGBAf& to, float t) { return from * (1.0F - t) + to * t; }
