/*
 * Checks the video texture base class against a device that records uploads and deletions instead
 * of drawing. A test sizes a texture with InitVideoMemory, writes through GetPixelBuffer and calls
 * UploadPixelBuffer, then compares the recorded sizes and bytes with worked values. Sizing shows
 * up as a full upload and each pixel upload as a sub-upload, so the two are kept in separate
 * lists. The fixture installs the recording device before any texture is made, and the last test
 * drives the global list of textures that is updated, paused and stopped as a whole.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/QuietGfxDevice.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What the texture sent: the sizes of each full upload and the bytes of each sub-upload.
class UploadRecordingDevice : public QuietGfxDevice
{
public:
    struct Upload
    {
        int textureID, width, height, format, dataSize;
    };
    void UploadTexture2D(int textureID, int, const uint8_t*, int dataSize, int width, int height, int format, int, uint32_t, int, int, int) override
    {
        uploads.push_back({textureID, width, height, format, dataSize});
    }
    void UploadTextureSubData2D(int textureID, const uint8_t* data, int dataSize, int, int, int, int width, int height, int format, int) override
    {
        subUploads.push_back({textureID, width, height, format, dataSize});
        // The bytes are copied during the call, so later changes to the pixel buffer do not alter
        // the record. Only the newest sub-upload is kept.
        lastSubData.assign(data, data + dataSize);
    }
    void DeleteTexture(int textureID) override { deleted.push_back(textureID); }

    std::vector<Upload> uploads, subUploads;
    std::vector<uint8_t> lastSubData;
    std::vector<int> deleted;
};

// A source that counts its updates.
class CountingVideoTexture : public BaseVideoTexture
{
public:
    CountingVideoTexture() : BaseVideoTexture(kMemTexture, kCreationModeNormal) {}
    void Update() override { ++updates; }
    // Lets a test tell whether UpdateVideoTextures reached this texture.
    int updates = 0;
};

class VideoTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        // A fixed limit makes the size checks independent of the machine: 2048 is accepted and
        // 2049 refused. TearDown resets the caps so that the limit does not leak into other tests.
        GetGraphicsCaps().maxTextureSize = 2048;
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // gtest builds a new fixture for each test, so the records start empty.
    UploadRecordingDevice device;
};

TEST_F(VideoTextureTest, VideoSizesGiveTheirTexturePaddingAndUVScale)
{
    // Texture sides round up to a power of two, and the padded side is one more than the video
    // where that fits. For 640 x 480 the texture is 1024 x 512, padded 641 x 481, with UV scales
    // 640 / 1024 = 0.625 and 480 / 512 = 0.9375. A side that is already a power of two, such as
    // 512, gets no border and a scale of 1.
    const struct
    {
        int width, height;
        int textureWidth, textureHeight, paddedWidth, paddedHeight;
        float uvX, uvY;
    } cases[] = {
        {640, 480, 1024, 512, 641, 481, 0.625F, 0.9375F},
        {512, 512, 512, 512, 512, 512, 1.0F, 1.0F},
        {1, 1, 1, 1, 1, 1, 1.0F, 1.0F},
        {2048, 3, 2048, 4, 2048, 4, 1.0F, 0.75F},
    };
    for (const auto& c : cases)
    {
        CountingVideoTexture texture;
        ASSERT_TRUE(texture.InitVideoMemory(c.width, c.height)) << c.width;
        EXPECT_EQ(texture.GetDataWidth(), c.width);
        EXPECT_EQ(texture.GetTextureWidth(), c.textureWidth) << c.width;
        EXPECT_EQ(texture.GetTextureHeight(), c.textureHeight) << c.width;
        EXPECT_EQ(texture.GetPaddedWidth(), c.paddedWidth) << c.width;
        EXPECT_EQ(texture.GetPaddedHeight(), c.paddedHeight) << c.width;
        EXPECT_FLOAT_EQ(texture.GetUVScaleX(), c.uvX) << c.width;
        EXPECT_FLOAT_EQ(texture.GetUVScaleY(), c.uvY) << c.width;
        // The newest full upload is the one made by InitVideoMemory. It covers the whole texture
        // rather than the padded part: 1024 * 512 * 4 bytes in the first case.
        ASSERT_FALSE(device.uploads.empty());
        EXPECT_EQ(device.uploads.back().width, c.textureWidth);
        EXPECT_EQ(device.uploads.back().height, c.textureHeight);
        EXPECT_EQ(device.uploads.back().format, kTexFormatARGB32);
        EXPECT_EQ(device.uploads.back().dataSize, c.textureWidth * c.textureHeight * 4);
    }
}

TEST_F(VideoTextureTest, ARefusedSizeIsReportedAndKeepsThePreviousState)
{
    CountingVideoTexture texture;
    // This accepted size is the state every refusal must leave alone: texture width 64, padded
    // width 61 and UV scale 60 / 64 = 0.9375.
    ASSERT_TRUE(texture.InitVideoMemory(60, 30));
    const uint32_t* buffer = texture.GetPixelBuffer();
    const size_t uploads = device.uploads.size();
    const struct
    {
        int width, height, maxTextureSize;
        const char* message;
    } refused[] = {
        {0, 32, 2048, "Video texture size 0 x 32 is not between 1 and 2048"},
        {-1, 32, 2048, "Video texture size -1 x 32 is not between 1 and 2048"},
        {2049, 32, 2048, "Video texture size 2049 x 32 is not between 1 and 2048"},
        // A buffer of 2^30 pixels or more cannot be counted in the size a block takes.
        {32768, 32767, 65536, "integer overflow in multiplication"},
    };
    for (const auto& r : refused)
    {
        // The last case raises the limit to 65536 so that its size passes the range check and
        // fails on the multiplication instead: 32768 x 32768 pixels of 4 bytes are 2^32 bytes.
        GetGraphicsCaps().maxTextureSize = r.maxTextureSize;
        // A capture per case, so that exactly one message is expected each time.
        LogCapture log;
        EXPECT_FALSE(texture.InitVideoMemory(r.width, r.height));
        ASSERT_EQ(log.Entries().size(), 1u) << r.message;
        EXPECT_EQ(log.Entries()[0].message, r.message);
        EXPECT_EQ(texture.GetDataWidth(), 60);
        EXPECT_EQ(texture.GetPaddedWidth(), 61);
        // The same pointer shows that the old buffer was not reallocated by the refused call.
        EXPECT_EQ(texture.GetPixelBuffer(), buffer);
        EXPECT_FLOAT_EQ(texture.GetUVScaleX(), 0.9375F);
        EXPECT_EQ(device.uploads.size(), uploads);
    }
}

// The border row and column repeat the image's last row and column where the texture
// has room for them; the whole padded rectangle goes up.
TEST_F(VideoTextureTest, UploadRepeatsTheEdgeIntoTheBorder)
{
    CountingVideoTexture texture;
    ASSERT_TRUE(texture.InitVideoMemory(3, 2));
    ASSERT_EQ(texture.GetPaddedWidth(), 4);
    ASSERT_EQ(texture.GetPaddedHeight(), 2);
    uint32_t* pixels = texture.GetPixelBuffer();
    // Rows are 4 pixels apart, the padded width, not 3. Column 3 is not written here, so the 3 and
    // 13 expected there come from the upload.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            pixels[y * 4 + x] = uint32_t(10 * y + x + 1);
    texture.UploadPixelBuffer();
    EXPECT_TRUE(texture.IsUploadedThisFrame());
    // A 4 x 2 texture: a border column, and no room for a border row.
    const std::vector<uint32_t> expected = {1, 2, 3, 3, 11, 12, 13, 13};
    // Sizing the texture made a full upload, so the only sub-upload is the one from
    // UploadPixelBuffer.
    ASSERT_EQ(device.subUploads.size(), 1u);
    EXPECT_EQ(device.subUploads[0].width, 4);
    EXPECT_EQ(device.subUploads[0].height, 2);
    EXPECT_EQ(device.subUploads[0].dataSize, 4 * 2 * 4);
    std::vector<uint32_t> sent(8);
    std::copy_n(device.lastSubData.data(), 32, reinterpret_cast<uint8_t*>(sent.data()));
    EXPECT_EQ(sent, expected);

    // A 2 x 4 texture: a border row, and no room for a border column.
    CountingVideoTexture tall;
    ASSERT_TRUE(tall.InitVideoMemory(2, 3));
    ASSERT_EQ(tall.GetPaddedWidth(), 2);
    ASSERT_EQ(tall.GetPaddedHeight(), 4);
    uint32_t* rows = tall.GetPixelBuffer();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            rows[y * 2 + x] = uint32_t(10 * y + x + 1);
    tall.UploadPixelBuffer();
    // The last two values repeat row 2, which is 21, 22.
    const std::vector<uint32_t> tallExpected = {1, 2, 11, 12, 21, 22, 21, 22};
    std::vector<uint32_t> tallSent(8);
    std::copy_n(device.lastSubData.data(), 32, reinterpret_cast<uint8_t*>(tallSent.data()));
    EXPECT_EQ(tallSent, tallExpected);
}

TEST_F(VideoTextureTest, ExtractionNeedsMemoryAndGivesTheVideoSizedImage)
{
    CountingVideoTexture texture;
    std::vector<uint8_t> pixels(2 * 2 * 4, 0);
    // The image refers to the vector's memory, with rows of 2 * 4 = 8 bytes, so an extraction is
    // visible in pixels.
    ImageReference image(2, 2, 8, kTexFormatARGB32, pixels.data());
    EXPECT_FALSE(texture.ExtractImage(image, 0));
    texture.UploadPixelBuffer();
    EXPECT_TRUE(device.subUploads.empty()) << "no buffer, nothing sent";
    ASSERT_TRUE(texture.InitVideoMemory(2, 2));
    // The pixel at (1, 1).
    texture.GetPixelBuffer()[1 * 2 + 1] = 0x04030201u;
    // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. On a little-endian machine 0x04030201 lies
    // in memory as 1, 2, 3, 4, so byte 12 is 1 and byte 15 is 4.
    ASSERT_TRUE(texture.ExtractImage(image, 0));
    EXPECT_EQ(pixels[12], 1);
    EXPECT_EQ(pixels[15], 4);
    // The vector was filled with 0, so 255 here can only have come from the texture's buffer.
    EXPECT_EQ(pixels[0], 255) << "the blank buffer";
}

TEST_F(VideoTextureTest, TheListUpdatesPlayingTexturesAndForgetsDestroyedOnes)
{
    // The list is global and may already hold textures, so the test compares against this count
    // instead of a fixed number.
    const size_t before = GetVideoTextures().size();
    CountingVideoTexture playing, paused;
    // Made on the heap so that it can be destroyed in the middle of the test; its ID is read while
    // it still exists.
    auto* destroyed = new CountingVideoTexture();
    const int destroyedID = destroyed->GetTextureID();
    ASSERT_EQ(GetVideoTextures().size(), before + 3);
    delete destroyed;
    EXPECT_EQ(GetVideoTextures().size(), before + 2);
    EXPECT_NE(std::find(device.deleted.begin(), device.deleted.end(), destroyedID), device.deleted.end());

    playing.Play();
    paused.Play();
    paused.Pause();
    ASSERT_TRUE(paused.InitVideoMemory(4, 4));
    // This sets the uploaded flag, which the next UpdateVideoTextures has to clear even though the
    // texture is not playing.
    paused.UploadPixelBuffer();
    UpdateVideoTextures();
    EXPECT_EQ(playing.updates, 1);
    EXPECT_EQ(paused.updates, 0);
    EXPECT_FALSE(paused.IsUploadedThisFrame()) << "cleared though paused";

    PauseVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
    // Playing again gives StopVideoTextures something to stop; the update after it must leave the
    // count at 1.
    playing.Play();
    StopVideoTextures();
    EXPECT_FALSE(playing.IsPlaying());
    UpdateVideoTextures();
    EXPECT_EQ(playing.updates, 1);
}
}
