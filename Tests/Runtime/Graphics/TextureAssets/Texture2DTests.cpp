/*
 * Exercises the life of a 2D texture against a recording device: sizing, deserialization, direct
 * and queued upload, mip rebuilding, pixel extraction, reload and destruction. Textures come from
 * the fixture either empty, to be sized with InitTexture, or filled from hand-built field bytes.
 * Results are read from the calls the device recorded, from the texture's own state and from the
 * captured log. The device lives for a whole test, so tests that loop over cases must allow for
 * uploads recorded by earlier ones.
 */
#include <thread>
#include "TextureAssetTestSupport.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Threads/Mutex.h"
#include "Tests/Support/LogCapture.h"

namespace
{
void FillGradient(Texture2D& texture)
{
    uint8_t* data = texture.GetRawImageData();
    // With 4-byte pixels in rows of 100, the first byte of a pixel steps by 52 modulo 256 along x
    // and by 80 along y, so a copy shifted by one pixel shows up.
    for (int i = 0; i < texture.GetCompleteImageSize(); ++i)
        data[i] = uint8_t(i * 13 + 7);
}
}

TEST_F(TextureAssetTest, InitTextureChecksSizeAndFormat)
{
    struct Case { int width, height, format; bool ok; const char* message; };
    // Format 38 has no bytes, so the largest size costs nothing.
    const Case cases[] = {
        { 10000, 10000, 38, true, nullptr },
        { 10001, 4, 38, false, "Texture has out of range widht / height" },
        { -1, 4, 4, false, "Texture has out of range widht / height" },
        { 4, -1, 4, false, "Texture has out of range widht / height" },
        { 4, 10001, 4, false, "Texture has out of range widht / height" },
        { 4, 4, 0, false, "TextureFormat is invalid!" },
        { 4, 4, 25, false, "TextureFormat is invalid!" },
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = Make();
        // Starts from a valid 2 x 2 texture so that a refused call has a state to preserve. The
        // size limit is inclusive: 10000 passes and 10001 fails.
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGB24, 0, 1));
        LogCapture log;
        EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, 0, 1), c.ok) << c.width << "x" << c.height << " format " << c.format;
        if (c.ok)
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(texture->GetDataWidth(), c.width);
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].instanceID, texture->GetInstanceID());
        // A refused call leaves the texture as it was.
        EXPECT_EQ(texture->GetDataWidth(), 2);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_NE(texture->GetRawImageData(), nullptr);
    }
}

TEST_F(TextureAssetTest, InitTextureSizesTheImagesAndTheirMips)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 4, kTexFormatRGBA32, Texture2D::kMipMapFlag, 1));
    // 8 x 4, 4 x 2, 2 x 1 and 1 x 1 pixels at 4 bytes each make 172 bytes. Level 2 therefore
    // starts after 40 pixels, at byte 160.
    EXPECT_EQ(texture->GetCompleteImageSize(), 4 * (32 + 8 + 2 + 1));
    EXPECT_EQ(texture->GetDimension(), 2);
    EXPECT_TRUE(texture->HasMipMap());
    ImageReference level2;
    ASSERT_TRUE(texture->GetWriteImageReference(level2, 0, 2));
    EXPECT_EQ(level2.GetWidth(), 2);
    EXPECT_EQ(level2.GetHeight(), 1);
    EXPECT_EQ(level2.GetImageData(), texture->GetRawImageData() + 4 * (32 + 8));
    // Compressed data cannot be written in place.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, 0, 1));
    EXPECT_FALSE(texture->GetWriteImageReference(level2, 0, 0));
}

TEST_F(TextureAssetTest, NonPowerOfTwoDataUploadsResampledAndPaddedTextures)
{
    Texture2D* texture = Make();
    // 100 x 60 rounds up to 128 x 64. The device gets two versions: one stretched over the whole
    // area under the main ID, and one with unscaled pixels and a padded border under the unscaled
    // ID.
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1));
    FillGradient(*texture);
    texture->UploadTexture(false);

    ASSERT_EQ(device.uploads.size(), 2u);
    // Copies: the later uploads grow the record.
    const RecordingGfxDevice::TextureUpload scaled = device.uploads[0];
    const RecordingGfxDevice::TextureUpload padded = device.uploads[1];
    EXPECT_EQ(scaled.textureID, texture->GetTextureID());
    EXPECT_NE(padded.textureID, texture->GetTextureID());
    EXPECT_EQ(padded.textureID, texture->GetUnscaledTextureID());
    for (const RecordingGfxDevice::TextureUpload* upload : { &scaled, &padded })
    {
        EXPECT_EQ(upload->width, 128);
        EXPECT_EQ(upload->height, 64);
        EXPECT_EQ(upload->format, kTexFormatRGBA32);
        EXPECT_EQ(upload->dataSize, 128 * 64 * 4);
        EXPECT_EQ(upload->mipCount, 1);
        EXPECT_EQ(upload->uploadFlags, 1u);
    }
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0F / 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0F / 64);

    // The padded copy holds the data at the origin and repeats its edges.
    const uint8_t* source = texture->GetRawImageData();
    const auto sourcePixel = [&](int x, int y) { return Bytes(source + (y * 100 + x) * 4, source + (y * 100 + x) * 4 + 4); };
    const auto paddedPixel = [&](int x, int y) { return Bytes(padded.bytes.begin() + (y * 128 + x) * 4, padded.bytes.begin() + (y * 128 + x) * 4 + 4); };
    EXPECT_EQ(paddedPixel(10, 20), sourcePixel(10, 20));
    // Coordinates past the data clamp on each axis separately: (127, 63) reads (99, 59), while
    // (120, 5) is outside in x alone and reads (99, 5).
    EXPECT_EQ(paddedPixel(127, 63), sourcePixel(99, 59));
    EXPECT_EQ(paddedPixel(120, 5), sourcePixel(99, 5));
    // The resampled copy keeps the corners.
    EXPECT_EQ(Bytes(scaled.bytes.begin(), scaled.bytes.begin() + 4), sourcePixel(0, 0));

    // A second upload is not a first one; sampler settings went to both IDs.
    texture->UploadTexture(false);
    EXPECT_EQ(device.uploads[2].uploadFlags, 0u);
    int settingsCalls = 0;
    for (const RecordingGfxDevice::TextureCall& call : device.textureCalls)
        settingsCalls += call.name == "SetTextureParams" && (call.textureID == scaled.textureID || call.textureID == padded.textureID);
    EXPECT_EQ(settingsCalls, 4);
}

TEST_F(TextureAssetTest, NonReadableTextureDropsItsCopyAfterUpload)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // Must precede the upload, since the upload is the step that frees the CPU copy.
    texture->SetIsReadable(false);
    texture->UploadTexture(false);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
    EXPECT_TRUE(texture->IsUploaded());
    LogCapture log;
    ImageReference image;
    EXPECT_FALSE(texture->ExtractImage(image, 0));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Texture is not accessible." });
}

TEST_F(TextureAssetTest, StoredDimensionOneUploadsAsTwo)
{
    TextureFields fields;
    fields.dimension = 1;
    Texture2D* texture = Read(SerializeTextureFields(fields));
    // Reading keeps the stored value; waking corrects it, in the object as well as in the upload.
    EXPECT_EQ(texture->GetDimension(), 1);
    texture->WakeUp(kWakeUpLoadedOnMainThread);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].dimension, 2);
    EXPECT_EQ(texture->GetDimension(), 2);
}

TEST_F(TextureAssetTest, SerializedFormRoundTripsByteForByte)
{
    TextureFields fields;
    fields.name = "stone";
    fields.width = 2;
    fields.height = 2;
    fields.format = kTexFormatRGB24;
    fields.mipMap = 1;
    // Level 0 is 2 x 2 x 3 = 12 bytes and level 1 a single 3-byte pixel. A size that disagrees
    // with the dimensions would be refused on reading.
    fields.completeImageSize = 12 + 3;
    fields.isReadable = 1;
    fields.readAllowed = 0;
    fields.filterMode = 2;
    fields.aniso = 4;
    fields.mipBias = -0.5F;
    fields.wrapMode = 1;
    fields.lightmapFormat = 3;
    fields.colorSpace = 1;
    fields.imageData = Bytes{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    const Bytes bytes = SerializeTextureFields(fields);
    // Name 4 + 5 + 3, four ints, three flags and a pad, eight words, the count, 15 bytes and a pad.
    ASSERT_EQ(bytes.size(), 12u + 16 + 4 + 32 + 4 + 16);

    Texture2D* texture = Read(bytes);
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(texture->GetSettings().m_Aniso, 4);
    EXPECT_EQ(texture->GetLightmapFormat(), 3);
    EXPECT_EQ(texture->GetRawImageData()[14], 15);
    EXPECT_EQ(Write(*texture), bytes);
}

TEST_F(TextureAssetTest, RefusedDataFileTexturesKeepNoDataAndUploadNothing)
{
    struct Case { const char* what; void (*change)(TextureFields&); };
    // Each entry breaks one field of the default 4 x 4 texture, which is otherwise valid with one
    // image of 64 bytes: 48 contradicts the computed size, and 63 is one byte short.
    const Case cases[] = {
        { "format", [](TextureFields& f) { f.format = 0; } },
        { "format", [](TextureFields& f) { f.format = 27; } },
        { "width", [](TextureFields& f) { f.width = 10001; } },
        { "height", [](TextureFields& f) { f.height = -4; } },
        { "complete size", [](TextureFields& f) { f.completeImageSize = 48; } },
        { "image count", [](TextureFields& f) { f.imageCount = 2; } },
        { "image count", [](TextureFields& f) { f.imageCount = 0; } },
        { "byte count", [](TextureFields& f) { f.imageData.resize(63); } },
    };
    for (const Case& c : cases)
    {
        TextureFields fields;
        fields.name = "broken";
        c.change(fields);
        LogCapture log;
        // Reading also checks that a refused texture consumes its whole record, so its bytes are
        // skipped and not left in the stream.
        Texture2D* texture = Read(SerializeTextureFields(fields));
        ASSERT_FALSE(log.Entries().empty()) << c.what;
        EXPECT_NE(log.Entries()[0].message.find("Texture 'broken' was not loaded"), std::string::npos) << log.Entries()[0].message;
        EXPECT_EQ(log.Entries()[0].instanceID, texture->GetInstanceID());
        EXPECT_EQ(texture->GetRawImageData(), nullptr) << c.what;
        // Waking must cope with a texture that has no data. The device is shared by the cases, so
        // an upload in an earlier one would fail here too.
        texture->WakeUp(kWakeUpLoadedOnMainThread);
        EXPECT_TRUE(device.uploads.empty()) << c.what;
    }
    // More bytes than the images need are kept.
    TextureFields longer;
    longer.imageData.resize(80, 0x22);
    Texture2D* texture = Read(SerializeTextureFields(longer));
    EXPECT_NE(texture->GetRawImageData(), nullptr);
}

TEST_F(TextureAssetTest, QueuedUploadsHoldTheQueueOnlyAboveTheByteLimit)
{
    struct Case { int extraBytes; bool lockedDuringUpload; };
    // Two 256 x 256 RGBA32 textures make exactly 524288 bytes, which is still within the limit;
    // the 1 x 1 Alpha8 texture adds the one byte that exceeds it. Within the limit the uploads run
    // with the mutex free, so other threads can go on queueing; above it the mutex stays held
    // during each upload of the batch.
    for (const Case c : { Case{ 0, false }, Case{ 1, true } })
    {
        std::vector<Texture2D*> textures;
        for (int i = 0; i < 2; ++i)
        {
            textures.push_back(Make());
            ASSERT_TRUE(textures.back()->InitTexture(256, 256, kTexFormatRGBA32, 0, 1));
        }
        if (c.extraBytes > 0)
        {
            textures.push_back(Make());
            ASSERT_TRUE(textures.back()->InitTexture(1, 1, kTexFormatAlpha8, 0, 1));
        }
        std::thread loader([&] {
            for (Texture2D* texture : textures)
                texture->WakeUpOnLoadingThread();
        });
        // Joined before uploading, so that the queue holds the full batch and the byte total is
        // fixed.
        loader.join();
        std::vector<bool> locked;
        device.onUpload = [&] {
            bool heldElsewhere = false;
            // Asked from a second thread, since the lock under test would be held by the uploading
            // thread itself.
            std::thread probe([&] { heldElsewhere = Texture2D::GetUploadQueueMutex().IsLocked(); });
            probe.join();
            locked.push_back(heldElsewhere);
        };
        device.uploads.clear();
        Texture2D::UploadQueuedTextures();
        // The callback refers to locals of this loop pass, so it is removed before they go.
        device.onUpload = nullptr;
        EXPECT_EQ(device.uploads.size(), textures.size());
        EXPECT_EQ(locked, std::vector<bool>(textures.size(), c.lockedDuringUpload)) << c.extraBytes;
        for (Texture2D* texture : textures)
            DestroyAndFreeObject(texture);
    }
}

TEST_F(TextureAssetTest, DestroyedTextureLeavesTheUploadQueue)
{
    Texture2D* kept = Make();
    Texture2D* destroyed = Make();
    for (Texture2D* texture : { kept, destroyed })
    {
        ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
        texture->WakeUpOnLoadingThread();
    }
    const int keptID = kept->GetTextureID();
    // The texture is still queued here; destroying it must also take its entry out, so that the
    // pass below finds just the kept one.
    DestroyAndFreeObject(destroyed);
    Texture2D::UploadQueuedTextures();
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].textureID, keptID);
}

TEST_F(TextureAssetTest, RebuildingMipsAveragesEachImage)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipMapFlag, 1));
    const uint8_t level0[4] = { 10, 20, 30, 40 };
    memcpy(texture->GetRawImageData(), level0, 4);
    texture->UpdateImageData();
    // (10 + 20 + 30 + 40) / 4 = 25, stored in the 1 x 1 level that follows the four bytes of level
    // 0.
    EXPECT_EQ(texture->GetRawImageData()[4], 25);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].mipCount, 2);

    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, Texture2D::kMipMapFlag, 1));
    LogCapture log;
    texture->RebuildMipMaps();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Rebuilding mipmaps of compressed textures is not supported" });
}

TEST_F(TextureAssetTest, ExtractImageDecodesPVRTCButNotOtherCompressedFormats)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatDXT1, 0, 1));
    Image image(8, 8, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImage(image, 0));

    // Opaque white in every block.
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatPVRTC_RGB4, 0, 1));
    for (int block = 0; block < 4; ++block)
    {
        const uint8_t bytes[8] = { 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF };
        memcpy(texture->GetRawImageData() + 8 * block, bytes, 8);
    }
    Image small(4, 4, kTexFormatRGB24);
    // The target is half the size and another format, so the call has to decode, scale and convert
    // to 48 bytes of RGB24. A uniform colour keeps the result independent of how the scaling
    // filters.
    ASSERT_TRUE(texture->ExtractImage(small, 0));
    EXPECT_EQ(Bytes(small.GetImageData(), small.GetImageData() + 48), Bytes(48, 255));
}

TEST_F(TextureAssetTest, ReadableTextureReloadsFromItsCopy)
{
    Texture2D* texture = Make();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    texture->UploadTexture(false);
    trace.clear();
    texture->ReloadToGfxDevice();
    EXPECT_EQ(trace, (std::vector<std::string>{ "DeleteTexture", "UploadTexture2D", "SetTextureParams" }));
    // The reload deleted the device texture first, so this upload counts as a first one again.
    EXPECT_EQ(device.uploads.back().uploadFlags, 1u);
    // Passing false leaves live textures alone; the limit takes effect at the next upload.
    // TearDown puts it back to 0.
    SetGlobalMipmapLimit(2, false);
    texture->UploadTexture(true);
    EXPECT_EQ(device.uploads.back().skipMipLevels, 2);
}

TEST_F(TextureAssetTest, CreateTexture2DObjectWakesAnEmptyTexture)
{
    Texture2D* texture = CreateTexture2DObject(kWakeUpCreatedByCode, kMemTexture);
    EXPECT_NE(texture->GetInstanceID(), 0);
    // The IDs part when non-power-of-two data needs a separate padded copy; an empty texture has
    // one ID for both.
    EXPECT_EQ(texture->GetUnscaledTextureID(), texture->GetTextureID());
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(TextureAssetTest, EmptyMipmappedTextureTouchesNoPixels)
{
    // A zero width still counts six levels of at least one pixel each, which
    // the (empty) data does not hold.
    Texture2D* texture = Make();
    // Width 0 is accepted, unlike -1. The height alone gives the levels: 47, 23, 11, 5, 2, 1. Code
    // that relied on the level count would touch memory the texture does not have.
    ASSERT_TRUE(texture->InitTexture(0, 47, kTexFormatARGB4444, Texture2D::kMipMapFlag, 1));
    texture->UpdateImageData();
    Image image(4, 4, kTexFormatRGBA32);
    EXPECT_FALSE(texture->ExtractImage(image, 0));
    ImageReference level;
    EXPECT_FALSE(texture->GetWriteImageReference(level, 0, 1));
    EXPECT_TRUE(device.uploads.empty());
}

TEST_F(TextureAssetTest, PaddedCopyOfCompressedDataShorterThanItsBlocksIsRefused)
{
    // 5 x 5 ETC data holds 13 bytes, but its 2 x 2 blocks would read 32.
    Texture2D* texture = Make();
    // 25 pixels at 4 bits are 12.5 bytes, rounded up to 13, whereas 2 x 2 blocks of 8 bytes need
    // 32. Five is not a power of two, so the upload tries to build a padded copy, and that step
    // must refuse the short data.
    ASSERT_TRUE(texture->InitTexture(5, 5, kTexFormatETC_RGB4, 0, 1));
    ASSERT_EQ(texture->GetCompleteImageSize(), 13);
    LogCapture log;
    texture->UploadTexture(false);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Texture data can not be accessed"), messages.end());
}
