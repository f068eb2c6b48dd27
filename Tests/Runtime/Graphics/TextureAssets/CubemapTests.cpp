/*
 * Checks the size rules, image counts and uploads of cube maps and 3D textures. Textures come
 * either from InitTexture or from a serialized stream that is read and woken up, and the recording
 * device shows what reached the graphics side. A refused size or upload must log its reason, leave
 * earlier data alone and not mark the texture as uploaded. Missing hardware support for cube maps
 * is the quiet case: no device call is made.
 */
#include "TextureAssetTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

TEST_F(TextureAssetTest, CubemapFacesArePowerOfTwoSquares)
{
    struct Case { int width, height; const char* message; };
    // The first row has two powers of two, so squareness alone fails; 48 x 48 is square but no
    // power of two; and zero counts as a bad size too.
    const Case cases[] = {
        { 64, 32, "Cubemap faces must be square" },
        { 48, 48, "Texture has non-power of two size" },
        { 0, 0, "Texture has non-power of two size" },
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = Make<Cubemap>();
        LogCapture log;
        EXPECT_FALSE(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 6));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{ c.message });
        EXPECT_EQ(cube->GetRawImageData(), nullptr);
    }
    Cubemap* cube = Make<Cubemap>();
    // One image is asked for, yet the cube map makes six. The complete image size covers a single
    // face: 8 x 8 pixels at 4 bytes are 256.
    ASSERT_TRUE(cube->InitTexture(8, 8, kTexFormatRGBA32, 0, 1));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetCompleteImageSize(), 256);
}

TEST_F(TextureAssetTest, CubemapUploadsAllFacesAndClamps)
{
    TextureFields fields;
    fields.width = fields.height = 2;
    // A face is 2 x 2 pixels at 4 bytes, 16 in all, so six faces fill the 96 bytes assigned below.
    fields.completeImageSize = 16;
    fields.imageCount = 6;
    fields.dimension = 4;
    fields.wrapMode = 0;
    fields.imageData.assign(96, 0x33);
    Cubemap* cube = Read<Cubemap>(SerializeTextureFields(fields));
    cube->WakeUp(kWakeUpLoadedOnMainThread);
    ASSERT_EQ(device.uploads.size(), 1u);
    const RecordingGfxDevice::TextureUpload& upload = device.uploads[0];
    EXPECT_EQ(upload.name, "UploadTextureCube");
    EXPECT_EQ(upload.textureID, cube->GetTextureID());
    EXPECT_EQ(upload.dataSize, 96);
    EXPECT_EQ(upload.faceDataSize, 16);
    EXPECT_EQ(upload.width, 2);
    // The stream held wrap mode 0, but the cube map changes it to 1, both in its settings and in
    // what the device is given.
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(device.textureCalls.back().wrap, 1);
    EXPECT_EQ(device.textureCalls.back().dimension, 4);
    EXPECT_TRUE(cube->IsUploaded());

    // A data file cube map needs six faces.
    fields.imageCount = 1;
    // The data shrinks along with the count, so the stream stays consistent and the face count is
    // what gets it refused.
    fields.imageData.resize(16);
    LogCapture log;
    EXPECT_EQ(Read<Cubemap>(SerializeTextureFields(fields))->GetRawImageData(), nullptr);
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(TextureAssetTest, CubemapUploadNeedsCubeSupportAndSixSquareFaces)
{
    Cubemap* cube = Make<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6));
    GetGraphicsCaps().hasCubemaps = false;
    cube->UploadTexture(false);
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(cube->IsUploaded());

    GetGraphicsCaps().hasCubemaps = true;
    // The base class version is called by its qualified name because the cube map's own would make
    // six images again. This leaves one face, which the upload must refuse.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    LogCapture log;
    cube->UploadTexture(false);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "GetGLWidth() != GetGLHeight() || m_ImageCount != 6" });
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_FALSE(cube->IsUploaded());
}

TEST_F(TextureAssetTest, Texture3DSlicesArePowerOfTwo)
{
    Texture3D* volume = Make<Texture3D>();
    // Sixteen slices of 4 x 4 one-byte pixels: the size reported is again that of one image, 16
    // bytes, not of the whole volume.
    ASSERT_TRUE(volume->InitTexture(4, 4, kTexFormatAlpha8, 0, 16));
    EXPECT_EQ(volume->GetImageCount(), 16);
    EXPECT_EQ(volume->GetCompleteImageSize(), 16);
    volume->UploadTexture(false);
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].name, "UploadTexture3D");
    EXPECT_EQ(device.uploads[0].depth, 16);
    EXPECT_EQ(device.uploads[0].mipCount, 1);
    EXPECT_TRUE(volume->IsUploaded());
    LogCapture log;
    EXPECT_FALSE(volume->InitTexture(4, 4, kTexFormatAlpha8, 0, 12));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "Texture has non-power of two size" });
    // The refused call with 12 slices leaves the earlier volume in place.
    EXPECT_EQ(volume->GetImageCount(), 16);
}
