#pragma once
#include <cstdint>

namespace Imaging
{
enum PixelLayoutFlags
{
    kPixelLayoutInteger = 1,
    kPixelLayoutFloat = 2
};

// How one pixel is stored: its size in bits and where each channel sits in the
// little-endian pixel word. A zero mask means the channel is absent.
struct PixelLayout
{
    PixelLayout() = default;
    PixelLayout(int bitCount, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, int layoutFlags)
        : bits(bitCount), masks{ red, green, blue, alpha }, flags(layoutFlags) {}

    int BytesPerPixel() const { return bits / 8; }
    bool IsFloat() const { return (flags & kPixelLayoutFloat) != 0; }
    bool operator==(const PixelLayout& other) const = default;

    int bits = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    int flags = 0;
};

// Pixels the kit reads or writes but does not own; rows are `pitch` bytes apart.
struct Surface
{
    int width = 0;
    int height = 0;
    int pitch = 0;
    PixelLayout layout;
    uint8_t* pixels = nullptr;
};
}
