/*
 * Exercises CPU image handling: format conversion, scaling, border padding, clipping,
 * reformatting, mip generation and copies of compressed blocks. Most tests fill an Image with
 * literal bytes through Fill, run one operation, and compare the bytes that Pixels reads back.
 * Expected values are written out as stored bytes, so channel order and byte order are tested
 * along with the arithmetic.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Kits/Imaging/Blit.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Collects the visible pixels row by row. Taking the length from width and format, not from the
// row stride, keeps any row padding out of the comparison.
Bytes Pixels(const ImageReference& image)
{
    Bytes bytes;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const uint8_t* row = image.GetRowPtr(y);
        bytes.insert(bytes.end(), row, row + GetRowBytesFromWidthAndFormat(image.GetWidth(), image.GetFormat()));
    }
    return bytes;
}

// Copies over the whole stride of every row, so the byte list must match row bytes times height
// exactly. On a mismatch the assertion returns from this helper only, and the calling test goes on
// with the image unfilled.
void Fill(Image& image, const Bytes& bytes)
{
    ASSERT_EQ(bytes.size(), size_t(image.GetRowBytes()) * image.GetHeight());
    memcpy(image.GetImageData(), bytes.data(), bytes.size());
}

Bytes Repeated(const Bytes& bytes, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Pure red, green and blue, opaque: exact in every colour layout, so any
// swapped channel shows.
struct LayoutPixels
{
    int format;
    Bytes redGreenBlue;
};
// 16-bit formats are listed low byte first: opaque red in ARGB4444 is the word 0xFF00, stored as
// 00 FF, and in RGB565 it is 0xF800, stored as 00 F8.
const LayoutPixels kPrimaries[] = {
    { kTexFormatARGB4444, { 0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0 } },
    { kTexFormatRGB24, { 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF } },
    { kTexFormatRGBA32, { 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF } },
    { kTexFormatARGB32, { 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF } },
    { kTexFormatRGB565, { 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00 } },
    { kTexFormatRGB24Alt, { 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF } },
    { kTexFormatBGRA32, { 0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0, 0, 0xFF } },
};
}

TEST(Image, BlitConvertsBetweenEveryColourLayout)
{
    for (const LayoutPixels& from : kPrimaries)
    {
        for (const LayoutPixels& to : kPrimaries)
        {
            // Nine pixels: vector paths take them in groups and leave a tail.
            Image src(9, 1, from.format);
            Fill(src, Repeated(from.redGreenBlue, 3));
            Image dest(9, 1, to.format);
            BlitImage(dest, src, Imaging::kBlitCopy);
            EXPECT_EQ(Pixels(dest), Repeated(to.redGreenBlue, 3)) << "format " << from.format << " to " << to.format;
        }
    }
}

TEST(Image, BlitHandlesAlphaAndChannelWidths)
{
    struct Case { int fromFormat; Bytes from; int toFormat; Bytes to; };
    // Narrowing keeps the high bits: 80 10 20 30 becomes the ARGB4444 word 0x8123, stored as 23
    // 81. Widening repeats the bits, so nibble 1 becomes 0x11, and the 565 word 0x8410 with levels
    // 16, 32, 16 becomes 84 82 84. A source without alpha yields 0xFF, and a source with only
    // alpha yields white.
    const Case cases[] = {
        { kTexFormatARGB32, { 0x80, 0x10, 0x20, 0x30 }, kTexFormatRGBA32, { 0x10, 0x20, 0x30, 0x80 } },
        { kTexFormatARGB32, { 0x80, 0x10, 0x20, 0x30 }, kTexFormatRGB24, { 0x10, 0x20, 0x30 } },
        { kTexFormatARGB32, { 0x80, 0x10, 0x20, 0x30 }, kTexFormatAlpha8, { 0x80 } },
        { kTexFormatRGB24, { 0x10, 0x20, 0x30 }, kTexFormatARGB32, { 0xFF, 0x10, 0x20, 0x30 } },
        { kTexFormatAlpha8, { 0x80 }, kTexFormatRGBA32, { 0xFF, 0xFF, 0xFF, 0x80 } },
        { kTexFormatARGB32, { 0x80, 0x10, 0x20, 0x30 }, kTexFormatARGB4444, { 0x23, 0x81 } },
        { kTexFormatARGB4444, { 0x23, 0x81 }, kTexFormatRGBA32, { 0x11, 0x22, 0x33, 0x88 } },
        { kTexFormatRGB565, { 0x10, 0x84 }, kTexFormatRGB24, { 0x84, 0x82, 0x84 } },
        { kTexFormatBGRA32, { 0x30, 0x20, 0x10, 0x80 }, kTexFormatRGB565, { 0x06, 0x11 } },
    };
    for (const Case& c : cases)
    {
        Image src(1, 1, c.fromFormat);
        Fill(src, c.from);
        Image dest(1, 1, c.toFormat);
        BlitImage(dest, src, Imaging::kBlitCopy);
        EXPECT_EQ(Pixels(dest), c.to) << "format " << c.fromFormat << " to " << c.toFormat;
    }
}

TEST(Image, ScalingBlitResamplesBilinearly)
{
    Image line(2, 1, kTexFormatAlpha8);
    Fill(line, { 0, 200 });
    Image wide(4, 1, kTexFormatAlpha8);
    BlitImage(wide, line, Imaging::kBlitScale);
    // Samples are taken at pixel centres: the four outputs map to source positions -0.25, 0.25,
    // 0.75 and 1.25. The outer two clamp to the end pixels, and the inner two blend to 50 and 150.
    EXPECT_EQ(Pixels(wide), (Bytes{ 0, 50, 150, 200 }));

    Image square(2, 2, kTexFormatAlpha8);
    Fill(square, { 10, 20, 30, 40 });
    Image one(1, 1, kTexFormatRGBA32);
    BlitImage(one, square, Imaging::kBlitScale);
    // The single output pixel sits in the middle of all four, so its alpha is (10 + 20 + 30 + 40)
    // / 4 = 25. Scaling and format conversion happen in the same call.
    EXPECT_EQ(Pixels(one), (Bytes{ 255, 255, 255, 25 }));

    // The same size converts without filtering; a copy blit of unequal sizes
    // copies the overlap only.
    Image same(2, 2, kTexFormatAlpha8);
    BlitImage(same, square, Imaging::kBlitScale);
    EXPECT_EQ(Pixels(same), (Bytes{ 10, 20, 30, 40 }));
    Image larger(3, 1, kTexFormatAlpha8);
    Fill(larger, { 9, 9, 9 });
    BlitImage(larger, square, Imaging::kBlitCopy);
    // The overlap of 3 x 1 and 2 x 2 is 2 x 1, so the third pixel keeps its old 9.
    EXPECT_EQ(Pixels(larger), (Bytes{ 10, 20, 9 }));
}

TEST(Image, FormatsWithoutImageLayoutCarryNoPixels)
{
    for (int format : { kTexFormatAlpha16, kTexFormatDXT1, kTexFormatPVRTC_RGB4 })
    {
        Image image(4, 4, format);
        EXPECT_EQ(image.GetImageData(), nullptr) << format;
        Image src(4, 4, kTexFormatRGBA32);
        // With either side lacking pixels a blit has to return without touching memory, in copy
        // and in scale mode alike.
        BlitImage(image, src, Imaging::kBlitCopy);
        BlitImage(src, image, Imaging::kBlitScale);
    }
    uint8_t bytes[8] = {};
    EXPECT_EQ(ImageReference(4, 4, 8, kTexFormatDXT1, bytes).GetImageData(), nullptr);
    EXPECT_EQ(ImageReference(0, 4, 8, kTexFormatRGBA32, bytes).GetImageData(), nullptr);
}

TEST(Image, PadImageBorderClampsTheUsedCornerOutToTheEdges)
{
    Image small(3, 3, kTexFormatRGB24);
    Bytes source;
    // The three channels run at different rates, so each source pixel is unique and a wrong row,
    // column or channel shows up.
    for (int i = 0; i < 9; ++i)
        source.insert(source.end(), { uint8_t(i), uint8_t(10 * i), uint8_t(100 + i) });
    Fill(small, source);
    Image canvas(8, 8, kTexFormatRGB24);
    Fill(canvas, Bytes(8 * 8 * 3, 0xEE));
    BlitImage(canvas, small, Imaging::kBlitCopy);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* pixel = canvas.GetRowPtr(y) + 3 * x;
            // Before padding, the blit may have written only the 3 x 3 corner. The fill value 0xEE
            // lies outside the source's first-channel range of 0 to 8, so the two cannot be
            // confused.
            const uint8_t expected = (x < 3 && y < 3) ? uint8_t(y * 3 + x) : 0xEE;
            EXPECT_EQ(pixel[0], expected) << x << "," << y;
        }
    }
    PadImageBorder(canvas, 3, 3);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            // Coordinates past the used corner clamp to its last row or column: pixel (7, 1)
            // repeats (2, 1), index 5, which is { 5, 50, 105 }.
            const int i = std::min(y, 2) * 3 + std::min(x, 2);
            const uint8_t* pixel = canvas.GetRowPtr(y) + 3 * x;
            EXPECT_EQ(Bytes(pixel, pixel + 3), (Bytes{ uint8_t(i), uint8_t(10 * i), uint8_t(100 + i) })) << x << "," << y;
        }
    }
}

TEST(Image, ClipImageClampsIntoTheImage)
{
    Image image(4, 4, kTexFormatRGBA32);
    // The requested 10 x 10 is cut to the 3 x 2 pixels left from (1, 2). The result is a view into
    // the parent's memory: it keeps the parent's stride of 16 and starts two rows plus one 4-byte
    // pixel in, so it must not outlive the image.
    const ImageReference inside = image.ClipImage(1, 2, 10, 10);
    EXPECT_EQ(inside.GetWidth(), 3);
    EXPECT_EQ(inside.GetHeight(), 2);
    EXPECT_EQ(inside.GetRowBytes(), 16);
    EXPECT_EQ(inside.GetImageData(), image.GetImageData() + 2 * 16 + 4);
    const ImageReference outside = image.ClipImage(9, -3, 2, 2);
    EXPECT_EQ(outside.GetWidth(), 0);
    EXPECT_EQ(outside.GetImageData(), nullptr);
}

TEST(Image, ReformatImageConvertsInPlace)
{
    Image image(1, 1, kTexFormatRGB24);
    Fill(image, { 1, 2, 3 });
    // Size and format already match, so this call has to leave the pixels alone. The next one
    // changes both, and the old pixels must survive until they have been resampled into the new
    // layout.
    image.ReformatIfDifferent(1, 1, kTexFormatRGB24, Imaging::kBlitCopy);
    image.ReformatIfDifferent(2, 1, kTexFormatRGBA32, Imaging::kBlitScale);
    EXPECT_EQ(image.GetRowBytes(), 8);
    EXPECT_EQ(Pixels(image), (Bytes{ 1, 2, 3, 255, 1, 2, 3, 255 }));
}

TEST(Image, CreateMipMapAveragesEachLevelFromTheOneAbove)
{
    // Levels lie back to back in one buffer: 16, 4 and 1 bytes. Level 0 is made of four flat
    // quadrants, so level 1 is 0, 40, 80, 120 and the last level is their average, 60.
    Bytes chain(4 * 4 + 2 * 2 + 1, 0);
    const Bytes level0 = { 0, 0, 40, 40, 0, 0, 40, 40, 80, 80, 120, 120, 80, 80, 120, 120 };
    std::copy(level0.begin(), level0.end(), chain.begin());
    CreateMipMap(chain.data(), 4, 4, 1, 1, kTexFormatAlpha8);
    EXPECT_EQ(Bytes(chain.begin() + 16, chain.end()), (Bytes{ 0, 40, 80, 120, 60 }));
}

TEST(Image, CopyCompressedPaddedCopiesBlockRows)
{
    struct Case { int format, blockBytes, srcBlocksX, dstBlocksX, blockHeight; };
    const Case cases[] = {
        { kTexFormatDXT1, 8, 2, 4, 4 },
        { kTexFormatETC_RGB4, 8, 2, 4, 4 },
        { kTexFormatDXT5, 16, 2, 4, 4 },
        { 13, 32, 1, 2, 8 },
    };
    for (const Case& c : cases)
    {
        // The source width below is one pixel short of whole blocks, so the copy has to round up.
        // For DXT1, 7 pixels still count as two blocks, or 16 bytes, going into a destination row
        // of 32 bytes.
        const int blockWidth = c.format == 13 ? 8 : 4;
        const size_t srcRow = size_t(c.srcBlocksX) * c.blockBytes;
        const size_t dstRow = size_t(c.dstBlocksX) * c.blockBytes;
        Bytes src(srcRow);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i + 1);
        for (bool clear : { true, false })
        {
            Bytes dst(dstRow * 2, 0xEE);
            CopyCompressedPadded(c.format, src.data(), c.srcBlocksX * blockWidth - 1, c.blockHeight, dst.data(), c.dstBlocksX * blockWidth, 2 * c.blockHeight, clear);
            // The source is one block row high, so its bytes land at the very start of the
            // destination. The rest of that row and the whole second row become zero when
            // clearing, and otherwise keep the 0xEE fill.
            Bytes expected(dstRow * 2, clear ? 0 : 0xEE);
            std::copy(src.begin(), src.end(), expected.begin());
            EXPECT_EQ(dst, expected) << "format " << c.format << (clear ? " clear" : "");
        }
    }
}
