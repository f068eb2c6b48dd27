/*
 * Checks the pure calculations behind texture storage, namely image sizes, mip counts and offsets,
 * format classes and the linear-to-gamma curve, with no device or fixture, so its tests share no
 * state.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/TextureFormat.h"

TEST(TextureFormat, ImageSizesFollowEachFormatsBlockRule)
{
    struct Case { int width, height, format; int64_t bytes; };
    // DXT rounds up to whole 4 x 4 blocks, so 5 x 5 DXT5 takes 2 x 2 x 16 = 64 bytes. PVRTC takes
    // 32 bytes even for 1 x 1. ETC keeps at least 8 bytes but does not round to blocks: 25 pixels
    // at 4 bits give 13. Invalid formats yield 0.
    const Case cases[] = {
        { 1, 1, kTexFormatDXT1, 8 },
        { 5, 5, kTexFormatDXT5, 64 },
        { 4, 4, kTexFormatPVRTC_RGB4, 32 },
        { 8, 8, kTexFormatPVRTC_RGB4, 32 },
        { 16, 8, kTexFormatPVRTC_RGB2, 32 },
        { 1, 1, kTexFormatPVRTC_RGBA2, 32 },
        { 2, 2, kTexFormatETC_RGB4, 8 },
        { 5, 5, kTexFormatETC_RGB4, 13 },
        { 3, 3, kTexFormatATC_RGB4, 8 },
        { 16, 16, kTexFormatRGBA32, 1024 },
        { 3, 2, kTexFormatRGB24, 18 },
        { 2, 2, kTexFormatARGBFloat, 64 },
        { 2, 2, kTexFormatBGRA32, 16 },
        { 9, 5, 13, 64 },
        { 9, 5, 19, 12 * 8 * 4 },
        { 64, 64, 39, 0 },
        { 4, 4, 0, 0 },
        { 4, 4, 22, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes) << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormat, MipChainsRunDownToOnePixel)
{
    EXPECT_EQ(CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32), 64 + 16 + 4);
    // The longest side counts: 256 down to 1 is nine levels whatever the height, and a depth of 16
    // gives five.
    EXPECT_EQ(CalculateMipMapCount(256, 2, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 16), 5);
    // Every compressed level keeps its minimum block size.
    EXPECT_EQ(CalculateImageSizeWithMips(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
    EXPECT_EQ(CalculateMipMapOffset(8, 8, kTexFormatRGB24, 2), 192 + 48);
    EXPECT_EQ(CalculateMipMapOffset(0, 8, kTexFormatRGB24, 2), 0);
}

TEST(TextureFormat, FormatPredicates)
{
    // Runs one past both ends of the valid numbers and through the gap from 21 to 29.
    for (int format = 0; format <= 41; ++format)
    {
        const bool valid = (format >= 1 && format <= 20) || (format >= 30 && format <= 40);
        const bool compressed = (format >= 10 && format <= 20) || (format >= 30 && format <= 36) || (format >= 38 && format <= 40);
        const bool image = (format >= 1 && format <= 8) || format == 37;
        EXPECT_EQ(IsValidTextureFormat(format), valid) << format;
        EXPECT_EQ(IsCompressedTextureFormat(format), compressed) << format;
        EXPECT_EQ(IsValidImageFormat(4, 4, format), image) << format;
    }
    EXPECT_FALSE(IsValidImageFormat(0, 4, kTexFormatRGBA32));
    EXPECT_FALSE(IsValidImageFormat(4, -1, kTexFormatRGBA32));
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(5, kTexFormatRGB565), 10);
    EXPECT_TRUE(IsDepthRTFormat(1));
    EXPECT_TRUE(IsDepthRTFormat(3));
    EXPECT_FALSE(IsDepthRTFormat(0));
}

TEST(TextureFormat, LinearToGammaPieces)
{
    EXPECT_EQ(LinearToGamma(-1.0F), 0.0F);
    EXPECT_FLOAT_EQ(LinearToGamma(0.002F), 12.92F * 0.002F);
    // The middle piece is 1.055 * x^(1/2.4) - 0.055. Above 1 a plain power takes over: 2^(1/2.4) =
    // 1.3348, where the middle formula would give about 1.353.
    EXPECT_NEAR(LinearToGamma(0.5F), 0.7353F, 1e-4F);
    EXPECT_FLOAT_EQ(LinearToGamma(1.0F), 1.0F);
    EXPECT_NEAR(LinearToGamma(2.0F), 1.3348F, 1e-4F);
}
