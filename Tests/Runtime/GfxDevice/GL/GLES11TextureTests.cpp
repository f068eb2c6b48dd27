/*
 * Checks how the GLES 1.1 device takes texture data in and reads pixels back. The tests upload
 * small, mostly uniform images under one shared texture ID, then either draw the texture and
 * compare a pixel, or count the GL calls and read the log and console to see which path an upload
 * took. An upload has to come before any draw, and uploading again under the same ID replaces the
 * earlier image. The last tests check how mip levels are numbered when some of them are skipped.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/CrossDeviceScenes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Shared by the uploads of each test; TearDown deletes it so nothing carries over.
const int kTexture = 777;

class GLES11Textures : public GLES11DeviceFixture
{
protected:
    void TearDown() override
    {
        Device().DeleteTexture(kTexture);
        GLES11DeviceFixture::TearDown();
    }

    // The texture over the whole target through GL's initial modulate with white.
    std::array<uint8_t, 4> DrawTexture()
    {
        CrossDeviceScenes::Identity(Device());
        CrossDeviceScenes::Opaque(Device());
        const float black[4] = {0, 0, 0, 0};
        Device().Clear(kGfxClearColor, black, 1.0F, 0);
        Device().SetTextureParams(kTexture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
        const float white[4] = {1, 1, 1, 1};
        CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, white);
        return ReadPixel(kSize / 2, kSize / 2);
    }

    // Console text of the latest captured upload.
    std::string console;
};

TEST_F(GLES11Textures, EachFormatReachesTheContextDirectlyConvertedOrDecoded)
{
    // The texel lists its bytes in memory order, while drawn is the pixel as RGBA. ARGB32 bytes
    // 40, 10, 20, 30 therefore come out as 10, 20, 30, 40.
    struct Case
    {
        int format;
        std::vector<uint8_t> texel;
        std::array<uint8_t, 4> drawn;
        const char* warning;
    };
    const Case cases[] = {
        {kTexFormatRGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}, nullptr},
        {kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}, nullptr},
        {kTexFormatBGRA32, {30, 20, 10, 40}, {10, 20, 30, 40}, nullptr},
        {kTexFormatRGB24, {10, 20, 30}, {10, 20, 30, 255}, nullptr},
        // Modulate keeps the vertex colour where an alpha texture has none.
        {kTexFormatAlpha8, {40}, {255, 255, 255, 40}, nullptr},
    };
    for (const Case& c : cases)
    {
        // Sixteen copies of the texel fill a 4 x 4 image; RGB24 gives 48 bytes in rows of 12.
        std::vector<uint8_t> data;
        for (int i = 0; i < 16; ++i)
            data.insert(data.end(), c.texel.begin(), c.texel.end());
        LogCapture log;
        // gtest allows one stdout capture at a time, so each pass must end its capture before the
        // next begins.
        testing::internal::CaptureStdout();
        Device().UploadTexture2D(kTexture, kTexDim2D, data.data(), int(data.size()), 4, 4, c.format, 1, 1, 0, 0, 0);
        console = testing::internal::GetCapturedStdout();
        // These formats must convert silently, on the console as well as in the log.
        EXPECT_EQ(console, "") << c.format;
        EXPECT_TRUE(log.Entries().empty()) << c.format;
        const std::array<uint8_t, 4> pixel = DrawTexture();
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(pixel[channel], c.drawn[channel], 1) << "format " << c.format << " channel " << channel;
        EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << c.format;
    }
}

TEST_F(GLES11Textures, CompressedFormatsUploadDecodeOrGoUpZeroFilledWithTheirWarnings)
{
    // Enough for the largest case: 8 x 8 PVRTC at 4 bits a pixel takes 32 bytes, and a 4 x 4 DXT5
    // block takes 16.
    const std::vector<uint8_t> blocks(64, 0x55);
    const struct
    {
        int format;
        int size;
        // True if the blocks go to GL as they are. The other formats reach GL as one plain image
        // instead.
        bool compressedUpload;
        // Looked for anywhere in the console text; null means that nothing may be printed.
        const char* warning;
    } cases[] = {
        {kTexFormatETC_RGB4, 4, true, nullptr},
        {kTexFormatPVRTC_RGBA4, 8, false, "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
        {kTexFormatDXT1, 4, false, "DXT"},
        {kTexFormatDXT5, 4, false, "swapping DXT channels\n"},
    };
    for (const auto& c : cases)
    {
        // A new counter for each pass, so the expected 0 or 1 covers this upload alone.
        GLCallCounter counter;
        testing::internal::CaptureStdout();
        Device().UploadTexture2D(kTexture, kTexDim2D, blocks.data(), int(blocks.size()), c.size, c.size, c.format, 1, 1, 0, 0, 0);
        console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(counter.Count(GLCallCounter::kCompressedTexImage2D), c.compressedUpload ? 1 : 0) << c.format;
        EXPECT_EQ(counter.Count(GLCallCounter::kTexImage2D), c.compressedUpload ? 0 : 1) << c.format;
        if (c.warning != nullptr)
            EXPECT_NE(console.find(c.warning), std::string::npos) << c.format << ": " << console;
        else
            EXPECT_EQ(console, "") << c.format;
        EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << c.format;
    }
    // DXT1 has no decoder: its level is zero-filled, never read from memory.
    Device().UploadTexture2D(kTexture, kTexDim2D, blocks.data(), int(blocks.size()), 4, 4, kTexFormatDXT1, 1, 1, 0, 0, 0);
    EXPECT_EQ(DrawTexture(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(GLES11Textures, ShortDataIsRefusedAndCompressedSubUploadsAreNotSent)
{
    // 64 + 16 - 1 = 79 bytes: too short even for the first two levels, so the refusal does not
    // hinge on the last one.
    const std::vector<uint8_t> data(4 * 4 * 4 + 2 * 2 * 4 - 1, 200);
    LogCapture log;
    GLCallCounter counter;
    // A 4 x 4 chain with its 2 x 2 and 1 x 1 levels needs 84 bytes.
    Device().UploadTexture2D(kTexture, kTexDim2D, data.data(), int(data.size()), 4, 4, kTexFormatRGBA32, 3, 1, 0, 0, 0);
    // The size is checked before anything is sent, so not even the complete 4 x 4 level goes up.
    EXPECT_EQ(counter.Count(GLCallCounter::kTexImage2D), 0);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("smaller than its 4 x 4 mip chain"), std::string::npos) << log.Entries()[0].message;

    // Exactly the 64 bytes of a single 4 x 4 level, which gives the sub-uploads below a texture to
    // write into.
    Device().UploadTexture2D(kTexture, kTexDim2D, data.data(), 64, 4, 4, kTexFormatRGBA32, 1, 1, 0, 0, 0);
    const std::vector<uint8_t> red(2 * 2 * 4, 0);
    Device().UploadTextureSubData2D(kTexture, red.data(), int(red.size()), 0, 1, 1, 2, 2, kTexFormatRGBA32, 0);
    // The 2 x 2 block at offset 1, 1 fits inside the texture and goes through.
    EXPECT_EQ(counter.Count(GLCallCounter::kTexSubImage2D), 1);
    Device().UploadTextureSubData2D(kTexture, red.data(), int(red.size()), 0, 0, 0, 4, 4, kTexFormatETC_RGB4, 0);
    // Still 1: the compressed sub-upload stops at the log message, and neither GL upload call is
    // made for it.
    EXPECT_EQ(counter.Count(GLCallCounter::kTexSubImage2D), 1);
    EXPECT_EQ(counter.Count(GLCallCounter::kCompressedTexImage2D), 0);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[1].message, "Format not supported: 34!");
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11Textures, ReadbackImageFillsTheImageAtItsOffsetAndRefusesAnOffsetOutside)
{
    // Scaled to bytes these are 51, 102, 153 and 204, so each channel can be told apart.
    const float color[4] = {0.2F, 0.4F, 0.6F, 0.8F};
    Device().Clear(kGfxClearColor, color, 1.0F, 0);
    for (int format : {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatARGB32, kTexFormatAlpha8})
    {
        const int bytes = GetBytesFromTextureFormat(format);
        std::vector<uint8_t> pixels(size_t(4 * 4 * bytes), 0);
        ImageReference image(4, 4, 4 * bytes, format, pixels.data());
        // Copies a 2 x 2 block from the screen's corner to column 2, row 2 of the 4 x 4 image.
        ASSERT_TRUE(Device().ReadbackImage(image, 0, 0, 2, 2, 2, 2)) << format;
        // Pixel 2 * 4 + 2 = 10 is the first one written; with 4 bytes a pixel that is byte 40.
        const uint8_t* inside = &pixels[size_t((2 * 4 + 2) * bytes)];
        const uint8_t* outside = &pixels[0];
        // The first byte in memory is alpha for Alpha8 and ARGB32, 0.8 * 255 = 204, and red for
        // the other two, 0.2 * 255 = 51.
        const int first = format == kTexFormatAlpha8 ? 204 : (format == kTexFormatARGB32 ? 204 : 51);
        EXPECT_NEAR(inside[0], first, 1) << format;
        // The first pixel lies before the offset and must keep its zero.
        EXPECT_EQ(outside[0], 0) << format;
    }
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Column 4 is already past the last column of a 4-wide image.
    EXPECT_FALSE(Device().ReadbackImage(image, 0, 0, 2, 2, 4, 0));
    ImageReference other(4, 4, 8, kTexFormatRGB565, pixels.data());
    // The offset is valid here, so the refusal comes from the RGB565 format.
    EXPECT_FALSE(Device().ReadbackImage(other, 0, 0, 2, 2, 0, 0));
}
}

namespace
{
TEST_F(GLES11Textures, SkippedLevelsLeaveTheRestNumberedFromZero)
{
    // A 512 x 512 chain of ten levels, level L filled with 20 L; two skipped, GL's
    // levels 0 (128 x 128) to 7 (1 x 1) come from levels 2 to 9.
    std::vector<uint8_t> data;
    // Level 9 is 1 x 1 and holds 180, so every value fits a byte. The ten levels add up to 349525
    // bytes.
    for (int level = 0, size = 512; level < 10; ++level, size /= 2)
        data.insert(data.end(), size_t(size) * size, uint8_t(20 * level));
    Device().UploadTexture2D(kTexture, kTexDim2D, data.data(), int(data.size()), 512, 512, kTexFormatAlpha8, 10, 1, 2, 0, 0);
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
    // The query uses an extension's enum, so it runs just where the caps report it.
    if (GetGraphicsCaps().hasMipMaxLevel)
    {
        GLint maxLevel = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, &maxLevel);
        EXPECT_EQ(maxLevel, 9);
    }
    CrossDeviceScenes::Identity(Device());
    CrossDeviceScenes::Opaque(Device());
    const float black[4] = {0, 0, 0, 0};
    Device().Clear(kGfxClearColor, black, 1.0F, 0);
    Device().SetTexture(0, kTexture, kTexDim2D);
    Device().SetTextureParams(kTexture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, true);
    const float white[4] = {1, 1, 1, 1};
    // 128 texels over the whole 16 pixels: GL level 3, from level 5. Over one pixel: GL level 7, from level 9.
    CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, white);
    // Level 5 holds 20 * 5 = 100. Numbering off by one level would read 80 or 120. Alpha is
    // compared because an alpha texture leaves the colour to the vertices.
    EXPECT_EQ(ReadPixel(kSize / 2, kSize / 2)[3], 100);
    // 2 / 16 in clip space is one pixel, so all 128 texels fall on it and GL picks log2 of 128 =
    // 7.
    CrossDeviceScenes::Quad(Device(), -1, -1, -1 + 2.0F / kSize, -1 + 2.0F / kSize, 0, white);
    EXPECT_EQ(ReadPixel(0, 0)[3], 180);
}
}

namespace
{
TEST_F(GLES11Textures, LevelsTooLargeAreSkippedAndNoLevelNumberPassesTheDeepestTheLargestTextureHas)
{
    // With 4 x 4 the largest texture, GL has levels 0 to 2. Of an 8 x 8 chain, level
    // 0 is too large and keeps its number, so its 1 x 1 level would be GL level 3.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are shared by the whole program, so the real limit is kept and put back right after
    // the upload, ahead of the checks.
    const int largest = caps.maxTextureSize;
    caps.maxTextureSize = 4;
    // All four levels: 256 + 64 + 16 + 4 = 340 bytes, so the upload is not refused for its size.
    const std::vector<uint8_t> data(size_t(CalculateImageSizeWithMips(8, 8, kTexFormatRGBA32)), 90);
    GLCallCounter counter;
    Device().UploadTexture2D(kTexture, kTexDim2D, data.data(), int(data.size()), 8, 8, kTexFormatRGBA32, 4, 1, 0, 0, 0);
    caps.maxTextureSize = largest;
    // Just the 4 x 4 level as number 1 and the 2 x 2 level as number 2 go up. Level 0 exceeds the
    // limit of 4, and number 3 is past log2 of 4 = 2.
    EXPECT_EQ(counter.Count(GLCallCounter::kTexImage2D), 2);
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}
}
