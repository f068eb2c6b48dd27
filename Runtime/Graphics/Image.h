#pragma once
#include <cstdint>

// A view of pixels it does not own. Only valid image formats keep their data
// pointer; any other format makes an empty view that operations skip.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int row) const { return m_Image + int64_t(row) * m_RowBytes; }

    // The rectangle clamped into this image; same rows, moved data pointer.
    ImageReference ClipImage(int x, int y, int width, int height) const;

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};

// An image that owns its pixels (allocated only for valid image formats).
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // New pixels of the given size and format, filled from `src` by a blit.
    void ReformatImage(const ImageReference& src, int width, int height, int format, int mode);
    void ReformatIfDifferent(int width, int height, int format, int mode);
};

// Copies src into dest with the imaging kit's blit (modes 0 and 2); does
// nothing when either carries no pixels.
void BlitImage(const ImageReference& dest, const ImageReference& src, int mode);

// Repeats the last used column over the rest of each used row, then the last
// used row over every row below it.
void PadImageBorder(const ImageReference& image, int usedWidth, int usedHeight);

// Fills mip levels 1.. after level 0 at `data`, each from the one before.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int bytesPerPixel, int format);

// Copies compressed blocks into a larger canvas of the same format; with
// `clear` the rest of the canvas is zeroed.
void CopyCompressedPadded(int format, const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth, int dstHeight, bool clear);
// The source bytes CopyCompressedPadded reads for a level of that size.
int64_t CompressedPaddedSourceSize(int format, int srcWidth, int srcHeight);
