#pragma once
#include <cstdint>

// Texture format numbers as stored in data files (`m_TextureFormat`).
enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatRGB24Alt = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatFirstTiled = 13,
    kTexFormatLastTiled = 20,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatBGRA32 = 37,
    kTexFormatFirstUnsized = 38,
    kTexFormatLastUnsized = 40
};

bool IsValidTextureFormat(int format);
bool IsCompressedTextureFormat(int format);
// Bytes per pixel of uncompressed formats; 0 for compressed ones.
int GetBytesFromTextureFormat(int format);
int GetRowBytesFromWidthAndFormat(int width, int format);
// Only these get pixels in an Image: positive sizes and formats 1-8 or 37.
bool IsValidImageFormat(int width, int height, int format);
bool IsDepthRTFormat(int renderTextureFormat);

// Byte sizes, with the block rules of the compressed formats. 64-bit so that
// sizes read from files can be compared without overflow.
int64_t CalculateImageSize(int width, int height, int format);
int CalculateMipMapCount(int width, int height, int depth);
int64_t CalculateMipMapOffset(int width, int height, int format, int level);
int64_t CalculateImageSizeWithMips(int width, int height, int format);

float LinearToGamma(float value);

// Block geometry of the tiled formats 13-20.
struct TiledFormatInfo
{
    int blockWidth, blockHeight, bitsPerPixel;
};
bool IsTiledTextureFormat(int format);
const TiledFormatInfo& GetTiledFormatInfo(int tiledFormat);
