/*
 * Classifies texture formats and computes their byte sizes from the format number alone. The class
 * tests are range checks, so they depend on the order of the enum values. CalculateImageSize holds
 * the block rules for one level; mip offsets are sums of it, and the size of a whole chain is the
 * offset just past its last level.
 */
#include "Runtime/Graphics/TextureFormat.h"
#include <algorithm>
#include <cmath>

namespace
{
// Indexed by format minus kTexFormatFirstTiled, so the entries must stay in the order of formats
// 13 to 20.
const TiledFormatInfo kTiledFormats[] = {
    { 8, 8, 4 }, { 8, 4, 8 }, { 8, 4, 8 }, { 4, 4, 16 }, { 4, 4, 16 }, { 4, 4, 16 }, { 4, 4, 32 }, { 8, 8, 4 }
};

int FloorLog2(int value)
{
    // __builtin_clz is undefined for 0, hence the guard. 640 has 22 leading zero bits, which gives
    // 9.
    return value <= 0 ? 0 : 31 - __builtin_clz(unsigned(value));
}
}

bool IsTiledTextureFormat(int format)
{
    return format >= kTexFormatFirstTiled && format <= kTexFormatLastTiled;
}

const TiledFormatInfo& GetTiledFormatInfo(int tiledFormat)
{
    // Unchecked index: call it only for formats that pass IsTiledTextureFormat, as
    // CalculateImageSize does.
    return kTiledFormats[tiledFormat - kTexFormatFirstTiled];
}

bool IsValidTextureFormat(int format)
{
    // The numbers between the two ranges, 21 to 29, are rejected.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatLastTiled) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatLastUnsized);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatLastTiled) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8)
        || (format >= kTexFormatFirstUnsized && format <= kTexFormatLastUnsized);
}

int GetBytesFromTextureFormat(int format)
{
    // Indexed directly by format number, 0 to 9.
    static const int kBytes[] = { 0, 1, 2, 3, 4, 4, 16, 2, 3, 2 };
    if (format == kTexFormatBGRA32)
        return 4;
    if (format >= 0 && format < int(sizeof(kBytes) / sizeof(kBytes[0])))
        return kBytes[format];
    return 0;
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

bool IsValidImageFormat(int width, int height, int format)
{
    return width > 0 && height > 0 && ((format >= kTexFormatAlpha8 && format <= kTexFormatRGB24Alt) || format == kTexFormatBGRA32);
}

bool IsDepthRTFormat(int renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

int64_t CalculateImageSize(int width, int height, int format)
{
    // Widened first so that the products below are computed in 64 bits.
    const int64_t w = width, h = height;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
        // Partial blocks are stored whole: 5x5 takes 2x2 blocks, 32 bytes, and a 1x1 mip still
        // takes 8.
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        // Sides below 8 count as 8, so a 2x2 mip takes 32 bytes.
        return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    case kTexFormatETC_RGB4:
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8;
    default:
        break;
    }
    if (format >= kTexFormatFirstUnsized && format <= kTexFormatLastUnsized)
        return 0;
    if (IsTiledTextureFormat(format))
    {
        const TiledFormatInfo& tiled = GetTiledFormatInfo(format);
        // Rounds up to whole blocks: 10x10 with 8x8 blocks at 4 bits per pixel is stored as 16x16,
        // 128 bytes.
        const int64_t roundedWidth = (w + tiled.blockWidth - 1) / tiled.blockWidth * tiled.blockWidth;
        const int64_t roundedHeight = (h + tiled.blockHeight - 1) / tiled.blockHeight * tiled.blockHeight;
        return roundedWidth * roundedHeight * tiled.bitsPerPixel / 8;
    }
    return w * GetBytesFromTextureFormat(format) * h;
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // The longest side decides: 256x64x1 gives 8 + 1 = 9 levels.
    return std::max({ FloorLog2(width), FloorLog2(height), FloorLog2(depth) }) + 1;
}

int64_t CalculateMipMapOffset(int width, int height, int format, int level)
{
    // Without this, the clamp to 1 below would give an empty image a size.
    if (width == 0 || height == 0)
        return 0;
    int64_t offset = 0;
    for (int i = 0; i < level; ++i)
    {
        // Shifting a 32-bit int by 32 or more is undefined; 31 already brings any positive size to
        // 0, which the clamp turns into 1.
        const int shift = std::min(i, 31);
        offset += CalculateImageSize(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
    }
    return offset;
}

int64_t CalculateImageSizeWithMips(int width, int height, int format)
{
    // The level count used as a level index sums the whole chain: 4x4 RGBA32 has 3 levels, 64 + 16
    // + 4 = 84 bytes.
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount(width, height, 1));
}

float LinearToGamma(float value)
{
    if (value <= 0.0F)
        return 0.0F;
    // The sRGB curve: a straight segment near black, then a power curve. Above 1 a plain power
    // takes over, and both power branches give 1 at 1.
    if (value <= 0.0031308F)
        return 12.92F * value;
    if (value <= 1.0F)
        return 1.055F * std::pow(value, 0.41666F) - 0.055F;
    return std::pow(value, 0.41666F);
}
