/*
 * Checks the PVRTC decoder against hand-computed pixels for the 4 and 2 bit formats. BlockGrid
 * packs modulation bits and two colours into four blocks, Decode expands them to RGBA, and the
 * tests compare single pixels. Most grids repeat one block everywhere, so blending between blocks
 * changes nothing and each modulation mode can be checked alone. Refused input must leave the
 * destination untouched.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Bit 15 marks a colour as opaque, with five bits per channel below it. In colour A, bit 0 is the
// mode bit, so it is masked out or set separately from the colour.
const uint32_t kOpaqueBlack = 0x8000;
const uint32_t kOpaqueWhite = 0xFFFF;
const uint32_t kModeBit = 1;

// A 2 x 2 block grid; blocks are stored in Morton order, which for two by two
// is (column 0, row 0), (0, 1), (1, 0), (1, 1).
struct BlockGrid
{
    Bytes data = Bytes(32, 0);

    // Writes one 8-byte block, low byte first: the modulation word, then colour A in the low half
    // and colour B in the high half of the second word. Column 1, row 0 is block 2 and starts at
    // byte 16.
    void Put(int column, int row, uint32_t modulation, uint32_t colorA, uint32_t colorB)
    {
        uint8_t* block = data.data() + 8 * (row | (column << 1));
        const uint32_t colors = colorA | (colorB << 16);
        for (int i = 0; i < 4; ++i)
        {
            block[i] = uint8_t(modulation >> (8 * i));
            block[4 + i] = uint8_t(colors >> (8 * i));
        }
    }
    void PutAll(uint32_t modulation, uint32_t colorA, uint32_t colorB)
    {
        for (int column = 0; column < 2; ++column)
            for (int row = 0; row < 2; ++row)
                Put(column, row, modulation, colorA, colorB);
    }
};

struct Decoded
{
    int width;
    Bytes rgba;
    const uint8_t* At(int x, int y) const { return rgba.data() + (y * width + x) * 4; }
};

Decoded Decode(const BlockGrid& grid, int format, int width, int height)
{
    // The 0xCD fill makes any pixel the decoder fails to write stand out.
    Decoded decoded{ width, Bytes(size_t(width) * height * 4, 0xCD) };
    EXPECT_TRUE(DecompressNativeTextureFormat(format, width, height, grid.data.data(), decoded.rgba.data()));
    return decoded;
}
}

TEST(PVRTCDecompressor, FourBitPixelsBlendTheWrappedBlockNeighbourhood)
{
    // Each block one opaque red level: 0 at (0, 0), 8 at (1, 0), 16 at (0, 1), 31 at (1, 1).
    BlockGrid grid;
    const int red[2][2] = { { 0, 16 }, { 8, 31 } }; // [column][row]
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 2; ++row)
        {
            // Both colours are equal, so modulation has no influence and the result shows the
            // blending between blocks alone.
            const uint32_t color = 0x8000 | uint32_t(red[column][row] << 10);
            grid.Put(column, row, 0, color, color);
        }
    const Decoded image = Decode(grid, kTexFormatPVRTC_RGB4, 8, 8);
    // Pixel (0, 0) sits between all four blocks of the wrapped grid with equal
    // weights; (1, 1) weighs block (0, 0) nine times; (2, 2) is block (0, 0)'s
    // centre; (6, 6) is block (1, 1)'s.
    struct Case { int x, y, red; };
    // Weights add up to 16. At (1, 1) they are 9, 3, 3 and 1, so the sum is 8 * 3 + 16 * 3 + 31 =
    // 103, and 103 / 16 of the 31 levels comes to 52 of 255. At (2, 3) a quarter of level 16 gives
    // level 4, which is 33.
    const Case cases[] = { { 0, 0, 113 }, { 1, 1, 52 }, { 2, 2, 0 }, { 2, 3, 33 }, { 6, 6, 255 } };
    for (const Case& c : cases)
        EXPECT_EQ(image.At(c.x, c.y)[0], c.red) << c.x << "," << c.y;
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(image.rgba[size_t(i) * 4 + 1], 0) << i;
        EXPECT_EQ(image.rgba[size_t(i) * 4 + 3], 255) << i;
    }
}

TEST(PVRTCDecompressor, FourBitModulationModes)
{
    // Every row of every block holds the values 0, 1, 2, 3.
    const uint32_t modulation = 0xE4E4E4E4;
    struct Case { uint32_t mode; uint8_t grey[4]; uint8_t alpha[4]; };
    // Without the mode bit the values 0 to 3 weigh colour B by 0, 3, 5 and 8 eighths: 255 * 3 / 8
    // gives 95 and 255 * 5 / 8 gives 159. With it, values 1 and 2 both mean one half, 127, and
    // value 2 also makes the pixel transparent.
    const Case cases[] = {
        { 0, { 0, 95, 159, 255 }, { 255, 255, 255, 255 } },
        { kModeBit, { 0, 127, 127, 255 }, { 255, 255, 0, 255 } },
    };
    for (const Case& c : cases)
    {
        BlockGrid grid;
        grid.PutAll(modulation, kOpaqueBlack | c.mode, kOpaqueWhite);
        const Decoded image = Decode(grid, kTexFormatPVRTC_RGBA4, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const uint8_t* pixel = image.At(x, y);
                EXPECT_EQ(pixel[0], c.grey[x & 3]) << x << "," << y << " mode " << c.mode;
                EXPECT_EQ(pixel[2], c.grey[x & 3]) << x << "," << y << " mode " << c.mode;
                EXPECT_EQ(pixel[3], c.alpha[x & 3]) << x << "," << y << " mode " << c.mode;
            }
    }
}

TEST(PVRTCDecompressor, PunchThroughOnlyWhereTheValueIsTwo)
{
    BlockGrid grid;
    grid.PutAll(0, kOpaqueWhite & ~1u, kOpaqueWhite);
    // Only this block has the mode bit, and only its first pixel holds the value 2. Colours blend
    // across blocks, but the cut-out must stay on that one pixel and not spread to its neighbours.
    grid.Put(0, 0, 0x2, (kOpaqueWhite & ~1u) | kModeBit, kOpaqueWhite);
    const Decoded image = Decode(grid, kTexFormatPVRTC_RGBA4, 8, 8);
    EXPECT_EQ(image.At(0, 0)[3], 0);
    EXPECT_EQ(image.At(1, 0)[3], 255);
    EXPECT_EQ(image.At(0, 1)[3], 255);
}

TEST(PVRTCDecompressor, TranslucentColoursUnpackToFiveFiveFiveFour)
{
    // Translucent colour A: alpha in bits 14-12, red 11-8, green 7-4, blue 3-1.
    const uint32_t colorA = 0x7000 | (0xF << 8) | (0x8 << 4) | 0x6;
    BlockGrid grid;
    // Modulation 0 selects colour A alone, and identical blocks make the blend constant, so any
    // pixel could be checked.
    grid.PutAll(0, colorA, kOpaqueWhite);
    const Decoded image = Decode(grid, kTexFormatPVRTC_RGBA4, 8, 8);
    // red 0x1F, green 0x11, blue 0x0C | 0x0C >> 3 = 0x0D; alpha 14 -> 238.
    EXPECT_EQ(Bytes(image.At(3, 5), image.At(3, 5) + 4), (Bytes{ 255, 140, 107, 238 }));
}

TEST(PVRTCDecompressor, TwoBitModes)
{
    // A block covers 8 x 4 pixels in this format, so 16 x 8 pixels fill the same 2 x 2 grid. In
    // the second case the stored cells of row 0 alternate 3 and 0. Pixel 1 averages 8, 0, 8 and 8
    // eighths to 6, giving 191; pixel 3 averages 0, 8, 0 and 0 to 2, giving 63.
    struct Case { uint32_t mode; uint32_t modulation; uint8_t row0[4]; };
    const Case cases[] = {
        // One bit per pixel: odd columns set.
        { 0, 0xAAAAAAAA, { 0, 255, 0, 255 } },
        // Two bits for the cells whose column and row have equal parity; the
        // others average their four neighbours.
        { kModeBit, 0x33333333, { 255, 191, 0, 63 } },
    };
    for (const Case& c : cases)
    {
        BlockGrid grid;
        grid.PutAll(c.modulation, kOpaqueBlack | c.mode, kOpaqueWhite);
        const Decoded image = Decode(grid, kTexFormatPVRTC_RGB2, 16, 8);
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(image.At(x, 0)[1], c.row0[x]) << x << " mode " << c.mode;
            EXPECT_EQ(image.At(x, 0)[3], 255) << x << " mode " << c.mode;
        }
    }
}

TEST(PVRTCDecompressor, OtherFormatsDecodeNothing)
{
    BlockGrid grid;
    for (int format : { 10, 34, 4, 29 })
    {
        Bytes dest(8 * 8 * 4, 0xCD);
        EXPECT_FALSE(DecompressNativeTextureFormat(format, 8, 8, grid.data.data(), dest.data())) << format;
        EXPECT_EQ(dest, Bytes(8 * 8 * 4, 0xCD));
    }
    Bytes dest(12 * 8 * 4, 0xCD);
    // The format is one the decoder accepts, but this size is not. At 4 bits per pixel it would
    // need 48 bytes while the grid holds 32, so the refusal has to come before any block is read.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGB4, 12, 8, grid.data.data(), dest.data()));
    EXPECT_EQ(dest, Bytes(12 * 8 * 4, 0xCD));
}
