/*
 * Holds pixel rectangles in memory and converts, scales, pads and copies them. Conversions go
 * through BlitImage, which wraps both views as imaging kit surfaces and lets the kit translate
 * between their channel masks. Views without pixels are skipped there, so a failed allocation or
 * an unsupported format turns into a no-op. Block-compressed data takes a separate path that
 * copies whole rows of blocks and never reaches the blitter.
 */
#include "Runtime/Graphics/Image.h"
#include <algorithm>
#include <cstring>
#include "Kits/Imaging/Blit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
// Extra bytes allocated after the last row; they are not part of the row size or the height.
const int kImagePixelSlack = 16;

// The kit's pixel layout of each image format (formats 9 and up have none
// except BGRA32).
Imaging::PixelLayout GetImagingLayout(int format)
{
    using Imaging::PixelLayout;
    // The masks apply to the pixel read as a little-endian integer, so the lowest byte is the
    // first in memory: RGBA32 has red at 0xFF, ARGB32 has alpha there. A zero alpha mask means the
    // format stores no alpha.
    const int integer = Imaging::kPixelLayoutInteger;
    switch (format)
    {
    case kTexFormatAlpha8: return PixelLayout(8, 0, 0, 0, 0xFF, integer);
    case kTexFormatARGB4444: return PixelLayout(16, 0x0F00, 0x00F0, 0x000F, 0xF000, integer);
    case kTexFormatRGB24:
    case kTexFormatRGB24Alt: return PixelLayout(24, 0x0000FF, 0x00FF00, 0xFF0000, 0, integer);
    case kTexFormatRGBA32: return PixelLayout(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, integer);
    case kTexFormatARGB32: return PixelLayout(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, integer);
    case kTexFormatARGBFloat: return PixelLayout(128, 0, 0, 0, 0, Imaging::kPixelLayoutFloat);
    case kTexFormatRGB565: return PixelLayout(16, 0xF800, 0x07E0, 0x001F, 0, integer);
    case kTexFormatBGRA32: return PixelLayout(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, integer);
    default: return PixelLayout();
    }
}

// Shares the image's pixels without copying them. The pitch is the view's own row size, so a
// clipped view still steps by its parent's rows.
Imaging::Surface MakeSurface(const ImageReference& image)
{
    Imaging::Surface surface;
    surface.width = image.GetWidth();
    surface.height = image.GetHeight();
    surface.pitch = image.GetRowBytes();
    surface.layout = GetImagingLayout(image.GetFormat());
    surface.pixels = image.GetImageData();
    return surface;
}

// Returns null for an invalid format or size. The product is taken in size_t so that large images
// do not overflow int.
uint8_t* AllocateImagePixels(int width, int height, int format)
{
    if (!IsValidImageFormat(width, height, format))
        return nullptr;
    const size_t size = size_t(GetRowBytesFromWidthAndFormat(width, format)) * size_t(height) + kImagePixelSlack;
    return static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemGLibImage, size, 16));
}

// Rounds up, so a partial block counts as a whole one: 5 pixels in blocks of 4 give 8 / 4 = 2, and
// 0 pixels give 0.
int BlockCount(int size, int block)
{
    return (size + block - 1) / block;
}

struct BlockLayout
{
    int blockWidth, blockHeight, blockBytes;
};

// Tiled formats bring their own block size at 32 bytes a block; whatever is left is treated as 4 x
// 4 blocks of 8 or 16 bytes.
BlockLayout GetBlockLayout(int format)
{
    if (IsTiledTextureFormat(format))
        return { GetTiledFormatInfo(format).blockWidth, GetTiledFormatInfo(format).blockHeight, 32 };
    const bool eightByteBlocks = format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4;
    return { 4, 4, eightByteBlocks ? 8 : 16 };
}
}

ImageReference::ImageReference(int width, int height, int rowBytes, int format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
    , m_Image(IsValidImageFormat(width, height, format) ? static_cast<uint8_t*>(data) : nullptr)
{
}

// The origin is clamped first, then the size is cut to what remains: in a 100-wide image, x 90
// with width 20 gives 10, and x 120 gives an empty view at 100. A negative origin moves to 0
// without shortening the size.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    width = std::max(0, std::min(width, m_Width - x));
    height = std::max(0, std::min(height, m_Height - y));
    uint8_t* data = m_Image + int64_t(y) * m_RowBytes + int64_t(x) * GetBytesFromTextureFormat(m_Format);
    return ImageReference(width, height, m_RowBytes, m_Format, data);
}

// Size, format and row bytes are kept even when the allocation returns null, so test GetImageData
// rather than the width.
Image::Image(int width, int height, int format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_Image = AllocateImagePixels(width, height, format);
}

Image::~Image()
{
    CORVID_FREE(kMemGLibImage, m_Image);
}

// `src` may be this very image, as in ReformatIfDifferent, so the old pixels are freed only after
// the blit. The assignment then takes over the new pointer. An invalid target format leaves the
// image empty.
void Image::ReformatImage(const ImageReference& src, int width, int height, int format, int mode)
{
    ImageReference target(width, height, GetRowBytesFromWidthAndFormat(width, format), format, AllocateImagePixels(width, height, format));
    BlitImage(target, src, mode);
    CORVID_FREE(kMemGLibImage, m_Image);
    static_cast<ImageReference&>(*this) = target;
}

void Image::ReformatIfDifferent(int width, int height, int format, int mode)
{
    if (width != m_Width || height != m_Height || format != m_Format)
        ReformatImage(*this, width, height, format, mode);
}

void BlitImage(const ImageReference& dest, const ImageReference& src, int mode)
{
    if (dest.GetImageData() == nullptr || src.GetImageData() == nullptr)
        return;
    Imaging::Blit(MakeSurface(dest), MakeSurface(src), mode);
}

// With 3 used columns in a row of 5, pixel 2 is copied to columns 3 and 4. An empty used area has
// nothing to repeat and leaves the image alone.
void PadImageBorder(const ImageReference& image, int usedWidth, int usedHeight)
{
    uint8_t* data = image.GetImageData();
    if (data == nullptr || usedWidth <= 0 || usedHeight <= 0)
        return;
    usedWidth = std::min(usedWidth, image.GetWidth());
    usedHeight = std::min(usedHeight, image.GetHeight());
    const int bpp = GetBytesFromTextureFormat(image.GetFormat());
    const int width = image.GetWidth();
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + (usedWidth - 1) * bpp;
        for (int x = usedWidth; x < width; ++x)
            memcpy(row + x * bpp, last, size_t(bpp));
    }
    // The last used row is already padded, so copying it whole is the same thing.
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < image.GetHeight(); ++y)
        memcpy(image.GetRowPtr(y), lastRow, size_t(width) * size_t(bpp));
}

// Levels are packed without gaps. At 4 bytes a pixel and depth 1, an 8 x 2 level is followed by 4
// x 1 at byte 64 and 2 x 1 at byte 80; a side that reaches 1 stays there.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format)
{
    const int steps = CalculateMipMapCount(width, height, 1) - 1;
    for (int i = 0; i < steps; ++i)
    {
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        uint8_t* next = data + size_t(width) * size_t(height) * size_t(depth) * size_t(bytesPerPixel);
        ImageReference source(width, height, width * bytesPerPixel, format, data);
        ImageReference target(nextWidth, nextHeight, nextWidth * bytesPerPixel, format, next);
        BlitImage(target, source, Imaging::kBlitScale);
        data = next;
        width = nextWidth;
        height = nextHeight;
    }
}

// A 100 x 50 DXT1 level has 25 x 13 blocks of 8 bytes, 2600 in all.
int64_t CompressedPaddedSourceSize(int format, int srcWidth, int srcHeight)
{
    const BlockLayout blocks = GetBlockLayout(format);
    return int64_t(BlockCount(srcWidth, blocks.blockWidth)) * blocks.blockBytes * BlockCount(srcHeight, blocks.blockHeight);
}

// Works in rows of blocks, not pixels. With 16-byte blocks, 5 x 5 into 16 x 16 copies 2 rows of 32
// bytes into rows of 64. A source larger than the canvas is cut off at its edges.
void CopyCompressedPadded(int format, const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth, int dstHeight, bool clear)
{
    const BlockLayout blocks = GetBlockLayout(format);
    const size_t srcRowBytes = size_t(BlockCount(srcWidth, blocks.blockWidth)) * blocks.blockBytes;
    const size_t dstRowBytes = size_t(BlockCount(dstWidth, blocks.blockWidth)) * blocks.blockBytes;
    const int srcRows = BlockCount(srcHeight, blocks.blockHeight);
    const int dstRows = BlockCount(dstHeight, blocks.blockHeight);
    const size_t copyBytes = std::min(srcRowBytes, dstRowBytes);
    const int copyRows = std::min(srcRows, dstRows);
    for (int row = 0; row < copyRows; ++row)
    {
        uint8_t* out = dst + size_t(row) * dstRowBytes;
        memcpy(out, src + size_t(row) * srcRowBytes, copyBytes);
        if (clear)
            memset(out + copyBytes, 0, dstRowBytes - copyBytes);
    }
    // Clears the block rows below the copied ones; the loop above cleared only the right-hand
    // remainder of copied rows.
    if (clear && dstRows > copyRows)
        memset(dst + size_t(copyRows) * dstRowBytes, 0, size_t(dstRows - copyRows) * dstRowBytes);
}
