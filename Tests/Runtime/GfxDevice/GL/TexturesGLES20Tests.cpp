/*
 * Checks how the ES 2.0 device uploads textures and reads pixels back. Most tests send bytes up
 * through the device, draw the texture over the screen with a small program of their own and
 * compare the corner pixels with expected or separately decoded colours. Others ask GL about level
 * sizes, count GL calls or swap a GL entry point to see which route was taken. Capability flags
 * are overridden before an upload to force the decoding path, and printed warnings are captured
 * and compared as part of the result.
 */
#include <GLES3/gl31.h>
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/PVRTCDecompressor.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef std::array<uint8_t, 4> RGBA;

// Maps clip space to texture space, -1 to 0 and 1 to 1, so the first row of the data lands at the
// bottom of the screen.
const char* const kSampleVertex =
    "attribute vec4 position;\n"
    "varying vec2 uv;\n"
    "void main() { uv = position.xy * 0.5 + 0.5; gl_Position = position; }\n";
const char* const kSampleFragment =
    "precision mediump float;\n"
    "uniform sampler2D tex;\n"
    "varying vec2 uv;\n"
    "void main() { gl_FragColor = texture2D(tex, uv); }\n";

// Uploads through the device, then draws the texture over the whole 16 x 16 target
// with a raw sampling program, point-sampled, and reads the result back.
class TexturesGLES20Test : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        // The corners are read from this framebuffer, so it is also made the device's screen.
        SetOnscreenFramebuffer(s_Framebuffer);
        m_Texture = m_Device->CreateTextureID();
        m_Program = glCreateProgram();
        AttachShader(GL_VERTEX_SHADER, kSampleVertex);
        AttachShader(GL_FRAGMENT_SHADER, kSampleFragment);
        // An attribute location takes effect only at link time, so it is bound before
        // glLinkProgram.
        glBindAttribLocation(m_Program, 0, "position");
        glLinkProgram(m_Program);
    }
    void TearDown() override
    {
        m_Device->DeleteTexture(m_Texture);
        glDeleteProgram(m_Program);
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    void AttachShader(GLenum kind, const char* text)
    {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(m_Program, shader);
        // A shader that is still attached is only marked here; GL frees it together with the
        // program.
        glDeleteShader(shader);
    }

    // The texture over the screen; the returned pixels are the four corners, from
    // (0, 0) along the bottom row, then the top row.
    std::array<RGBA, 4> SampleCorners(int textureID)
    {
        // Nothing here binds the texture by a GL call of its own: the draw relies on the device's
        // calls leaving it bound on unit 0, the unit the sampler is set to.
        m_Device->SetTextureParams(textureID, kTexDim2D, 0, 1, 0, false);
        glUseProgram(m_Program);
        glUniform1i(glGetUniformLocation(m_Program, "tex"), 0);
        DrawClipSpaceTriangle();
        glUseProgram(0);
        // With a 2 x 2 texture each corner shows one texel: pixel 0 samples at 0.5 / 16, in texel
        // 0, and pixel 15 at 15.5 / 16, in texel 1.
        return {ReadPixel(0, 0), ReadPixel(kSize - 1, 0), ReadPixel(0, kSize - 1), ReadPixel(kSize - 1, kSize - 1)};
    }

    // Uploads into the shared m_Texture and returns what was printed meanwhile, so that a caller
    // can compare the warnings word for word or expect silence.
    std::string UploadCapturingConsole(const std::vector<uint8_t>& data, int width, int height, int format, int mipCount = 1, int skip = 0)
    {
        testing::internal::CaptureStdout();
        m_Device->UploadTexture2D(m_Texture, kTexDim2D, data.data(), int(data.size()), width, height, format, mipCount, 0, skip, 0, 0);
        return testing::internal::GetCapturedStdout();
    }

    int m_Texture = 0;
    GLuint m_Program = 0;
};

void ExpectNear(const RGBA& expected, const RGBA& actual, int tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << what << " channel " << c;
}

// A PVRTC 4-bit level of 8 x 8 pixels (2 x 2 blocks) whose pixels differ from row to row.
std::vector<uint8_t> PVRTCBlocks()
{
    // 8 x 8 pixels at 4 bits each are 32 bytes, that is four blocks of 8.
    std::vector<uint8_t> bytes(32);
    // The values wrap at 256, for example i = 7 gives 270 and so 14. As 37 is odd, no two of the
    // 32 bytes are equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    return bytes;
}
}

TEST_F(TexturesGLES20Test, UncompressedRowsUploadAndSampleSilently)
{
    // 2 x 2 textures, bottom row first; the expected colours of the four corners.
    const struct
    {
        int format;
        // The bytes in memory order. In the ARGB32 row 40, 10, 20, 30 starts with alpha and is
        // expected as (10, 20, 30, 40). In the RGB565 row 0x00, 0xF8 is the little-endian short
        // 0xF800, full red. Rows are tightly packed: two RGB24 pixels take 6 bytes, which is not a
        // multiple of GL's default unpack alignment of 4.
        std::vector<uint8_t> data;
        std::array<RGBA, 4> expected;
        // 0 in all the rows below, because these values expand to 8 bits exactly: a 4-bit 8
        // becomes 8 * 17 = 136.
        int tolerance;
    } cases[] = {
        {kTexFormatRGBA32, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 40},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{10, 20, 30, 40}}, 0},
        {kTexFormatARGB32, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 40, 10, 20, 30},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{10, 20, 30, 40}}, 0},
        {kTexFormatBGRA32, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 30, 20, 10, 40},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{10, 20, 30, 40}}, 0},
        {kTexFormatRGB24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{10, 20, 30, 255}}, 0},
        {kTexFormatAlpha8, {0, 100, 200, 255},
            {RGBA{0, 0, 0, 0}, RGBA{0, 0, 0, 100}, RGBA{0, 0, 0, 200}, RGBA{0, 0, 0, 255}}, 0},
        // 16-bit rows hold native-endian shorts: R5 G6 B5 and R4 G4 B4 A4.
        {kTexFormatRGB565, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{255, 255, 255, 255}}, 0},
        {kTexFormatARGB4444, {0x0F, 0xF0, 0x0F, 0x0F, 0xFF, 0x00, 0x88, 0x88},
            {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}, RGBA{136, 136, 136, 136}}, 0},
    };
    for (const auto& c : cases)
    {
        const std::string printed = UploadCapturingConsole(c.data, 2, 2, c.format);
        // These formats need no decompression, so nothing may be printed.
        EXPECT_EQ("", printed) << "format " << c.format;
        const std::array<RGBA, 4> corners = SampleCorners(m_Texture);
        for (int i = 0; i < 4; ++i)
            ExpectNear(c.expected[i], corners[i], c.tolerance, "format " + std::to_string(c.format) + " corner " + std::to_string(i));
    }
}

TEST_F(TexturesGLES20Test, PVRTCIsDecodedOncePerUploadAndSmallLevelsKeepTheirCorner)
{
    // Forces the decoding path even on a GPU that could take the format directly.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatPVRTC_RGBA4] = false;
    const std::vector<uint8_t> blocks = PVRTCBlocks();
    const char* const kWarning = "WARNING: PVRTC texture format is not supported, decompressing texture\n";

    // An 8 x 8 level with its 4 x 4 and 2 x 2 levels in the same padded data.
    std::vector<uint8_t> chain = blocks;
    // Each smaller level again occupies 32 bytes, the minimum of 2 x 2 blocks, so the chain is 96
    // bytes long.
    chain.insert(chain.end(), blocks.begin(), blocks.end());
    chain.insert(chain.end(), blocks.begin(), blocks.end());
    // Three levels are decoded but the warning is expected once; the exact comparison would fail
    // if it came with each level.
    EXPECT_EQ(kWarning, UploadCapturingConsole(chain, 8, 8, kTexFormatPVRTC_RGBA4, 3));
    std::vector<uint8_t> decoded(8 * 8 * 4);
    // The expected pixels come from calling the decoder directly, so this tests what the upload
    // does with the decoded data, not the decoder.
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 8, 8, blocks.data(), decoded.data()));
    const std::array<RGBA, 4> corners = SampleCorners(m_Texture);
    ExpectNear(RGBA{decoded[0], decoded[1], decoded[2], decoded[3]}, corners[0], 0, "8x8 bottom left");
    // Row 0 is the bottom one, so the top right pixel of an 8 x 8 level is the last, at byte (7 *
    // 8 + 7) * 4 = 252.
    const uint8_t* topRight = &decoded[(7 * 8 + 7) * 4];
    ExpectNear(RGBA{topRight[0], topRight[1], topRight[2], topRight[3]}, corners[3], 0, "8x8 top right");

    // A 2 x 2 level is the bottom-left 2 x 2 of its decoded 4 x 4 block.
    EXPECT_EQ(kWarning, UploadCapturingConsole(blocks, 2, 2, kTexFormatPVRTC_RGBA4));
    std::vector<uint8_t> block(4 * 4 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 4, 4, blocks.data(), block.data()));
    const std::array<RGBA, 4> small = SampleCorners(m_Texture);
    // The same order as SampleCorners returns: bottom row first, then the top row.
    const int texels[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        // The stride is 4 pixels, that of the decoded block, not the level's width of 2. Texel (1,
        // 1) is therefore at byte (4 + 1) * 4 = 20.
        const uint8_t* texel = &block[(texels[i][1] * 4 + texels[i][0]) * 4];
        ExpectNear(RGBA{texel[0], texel[1], texel[2], texel[3]}, small[i], 0, "2x2 texel " + std::to_string(i));
    }
}

// PVRTC data of 12 x 12 has no power-of-two layout: the 8 x 8 image at its start is
// decoded and stretched over the level, with a message, instead of black.
TEST_F(TexturesGLES20Test, APVRTCLevelOfOtherSizesShowsTheImageItHoldsAndSaysSo)
{
    GetGraphicsCaps().supportsTextureFormat[kTexFormatPVRTC_RGBA4] = false;
    std::vector<uint8_t> data = PVRTCBlocks();
    // The first 32 bytes stay the 8 x 8 image and the filler only brings the data up to the size
    // of a 12 x 12 level.
    data.resize(size_t(CalculateImageSize(12, 12, kTexFormatPVRTC_RGBA4)), 0x55);
    LogCapture log;
    UploadCapturingConsole(data, 12, 12, kTexFormatPVRTC_RGBA4);
    EXPECT_EQ(1, log.Count("PVRTC texture of 12 x 12 is not a power of two in size"));
    std::vector<uint8_t> fit(8 * 8 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 8, 8, data.data(), fit.data()));
    const std::array<RGBA, 4> corners = SampleCorners(m_Texture);
    // The corners of the 8 x 8 image must reach the corners of the stretched level unblended, as
    // the tolerance of 0 demands.
    const int texels[4][2] = {{0, 0}, {7, 0}, {0, 7}, {7, 7}};
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* texel = &fit[(texels[i][1] * 8 + texels[i][0]) * 4];
        ExpectNear(RGBA{texel[0], texel[1], texel[2], texel[3]}, corners[i], 0, "corner " + std::to_string(i));
    }
}

TEST_F(TexturesGLES20Test, CompressedRowsWithoutExtensionOrDecoder)
{
    // ATC has neither on this GPU: its warning, then a zero-filled level.
    std::vector<uint8_t> atc(16, 0xAB);
    GetGraphicsCaps().supportsTextureFormat[kTexFormatATC_RGBA8] = false;
    EXPECT_EQ("WARNING: ATC texture format is not supported, decompressing texture\n", UploadCapturingConsole(atc, 4, 4, kTexFormatATC_RGBA8));
    // The source bytes are 0xAB throughout, so zeros cannot have come from the data itself.
    for (const RGBA& corner : SampleCorners(m_Texture))
        ExpectNear(RGBA{0, 0, 0, 0}, corner, 0, "ATC");

    // DXT3 without the extension also swaps the (zero) channels it could not decode.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatDXT3] = false;
    // The array serves again because a 4 x 4 DXT3 block takes 16 bytes too. Both messages must
    // appear, in this order.
    EXPECT_EQ("WARNING: DXT texture format is not supported, decompressing texture\nswapping DXT channels\n",
        UploadCapturingConsole(atc, 4, 4, kTexFormatDXT3));
}

TEST_F(TexturesGLES20Test, CompressedRowsTheGPUTakesGoUpCompressed)
{
    // A DXT1 block of one colour (white as both end points) and an ETC1 block.
    const struct
    {
        int format;
        // Each block is 8 bytes for 4 x 4 pixels. In the DXT1 one the first two shorts are the end
        // points and the zeros after them are the pixel indices.
        std::vector<uint8_t> block;
    } cases[] = {
        {kTexFormatDXT1, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {kTexFormatETC_RGB4, {0xF8, 0xF8, 0xF8, 0x02, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        // A format this GPU lacks would be decoded instead, which is not what this test is about,
        // so it is passed over.
        if (!GetGraphicsCaps().supportsTextureFormat[c.format])
            continue;
        // glGetError hands out one recorded error at a time. Draining them first ties the check at
        // the end to this upload.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        GLCallCounter counter;
        EXPECT_EQ("", UploadCapturingConsole(c.block, 4, 4, c.format)) << c.format;
        // One compressed call and no plain one: the block went up as it is.
        EXPECT_EQ(1, counter.Count(GLCallCounter::kCompressedTexImage2D)) << c.format;
        EXPECT_EQ(0, counter.Count(GLCallCounter::kTexImage2D)) << c.format;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError()) << c.format;
    }
}

TEST_F(TexturesGLES20Test, SkippedLevelsMakeASmallerLevelZero)
{
    // Makes the device set GL_TEXTURE_MAX_LEVEL, which is read back below.
    GetGraphicsCaps().hasMipMaxLevel = true;
    std::vector<uint8_t> chain(size_t(CalculateImageSizeWithMips(256, 256, kTexFormatRGBA32)), 0x40);
    // 256 x 256 has 9 levels down to 1 x 1. Skipping 2 of them makes the 64 x 64 level the new
    // level 0.
    UploadCapturingConsole(chain, 256, 256, kTexFormatRGBA32, 9, 2);
    glBindTexture(GL_TEXTURE_2D, GLuint(m_Texture));
    GLint width = 0, height = 0, maxLevel = 0;
    // Level queries are part of ES 3.1, and they report on the texture bound just above.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(64, width);
    EXPECT_EQ(64, height);
    // The limit is 9 - 1 = 8, counted on the whole chain. With a base of 64 x 64, GL ends the
    // chain at level 6 in any case.
    EXPECT_EQ(8, maxLevel);
    GLint lastWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 6, GL_TEXTURE_WIDTH, &lastWidth);
    EXPECT_EQ(1, lastWidth);
}

TEST_F(TexturesGLES20Test, CubeMapFacesEachGetTheirData)
{
    std::vector<uint8_t> faces;
    // Each face is a single RGBA pixel. For face 5 the values are 200 and 55, so they stay within
    // a byte and differ from face to face.
    for (int face = 0; face < 6; ++face)
        faces.insert(faces.end(), {uint8_t(face * 40), uint8_t(255 - face * 40), uint8_t(face), 255});
    m_Device->UploadTextureCube(m_Texture, faces.data(), int(faces.size()), 4, 1, kTexFormatRGBA32, 1, 0, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    for (int face = 0; face < 6; ++face)
    {
        // The six face targets are consecutive values starting at POSITIVE_X, so adding the index
        // selects the face.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLuint(m_Texture), 0);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        ExpectNear(RGBA{uint8_t(face * 40), uint8_t(255 - face * 40), uint8_t(face), 255}, ReadPixel(0, 0), 0, "face " + std::to_string(face));
    }
    // The fixture's framebuffer is bound again before this one is deleted, since deleting the
    // bound one would leave 0 bound.
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(TexturesGLES20Test, SubDataReplacesARectangleConvertingItsFormat)
{
    UploadCapturingConsole(std::vector<uint8_t>(2 * 2 * 4, 0), 2, 2, kTexFormatRGBA32);
    // Alpha comes first, so 255, 10, 20, 30 has to arrive as (10, 20, 30, 255) in the RGBA
    // texture, at texel (1, 1), the last corner sampled.
    const std::vector<uint8_t> argb = {255, 10, 20, 30};
    m_Device->UploadTextureSubData2D(m_Texture, argb.data(), 4, 0, 1, 1, 1, 1, kTexFormatARGB32, 0);
    const std::array<RGBA, 4> corners = SampleCorners(m_Texture);
    ExpectNear(RGBA{0, 0, 0, 0}, corners[0], 0, "untouched");
    ExpectNear(RGBA{10, 20, 30, 255}, corners[3], 0, "replaced");
}

TEST_F(TexturesGLES20Test, ReadbackIntoImageFormatsAndOffsets)
{
    const float kColor[4] = {1.0F, 0.5F, 0.0F, 1.0F};
    m_Device->Clear(kGfxClearColor, kColor, 1.0F, 0);
    // Each image is 4 x 4 and takes a 2 x 2 rectangle at (1, 1); the rest stays 0.
    for (int format : {int(kTexFormatRGBA32), int(kTexFormatARGB32), int(kTexFormatRGB24), int(kTexFormatAlpha8)})
    {
        Image image(4, 4, format);
        // The pixels outside the rectangle are checked as well, so they need a known value
        // beforehand.
        std::fill(image.GetImageData(), image.GetImageData() + image.GetRowBytes() * 4, uint8_t(0));
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 1, 1)) << format;
        Image rgba(4, 4, kTexFormatRGBA32);
        // Converting each image to RGBA lets one loop check all four formats.
        BlitImage(rgba, image, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint8_t* p = rgba.GetRowPtr(y) + x * 4;
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                // RGB24 stores no alpha, so its converted alpha says nothing about which pixels
                // were written. For the same reason red is not checked for Alpha8.
                if (format != kTexFormatRGB24)
                {
                    EXPECT_EQ(inside ? 255 : 0, p[3]) << format << " at " << x << "," << y;
                }
                if (format != kTexFormatAlpha8)
                {
                    EXPECT_EQ(inside ? 255 : 0, p[0]) << format << " at " << x << "," << y;
                }
            }
    }
    Image unsupported(2, 2, kTexFormatRGB565);
    // A format that cannot be read back has to be refused through the return value.
    EXPECT_FALSE(m_Device->ReadbackImage(unsupported, 0, 0, 2, 2, 0, 0));
}

namespace
{
// Which format the device asked glReadPixels for.
decltype(gGL.ReadPixels) s_RealReadPixels = nullptr;
// Static, because a GL entry point is a plain function and has no object to record into.
std::vector<GLenum> s_ReadFormats;
void GL_APIENTRY RecordReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)
{
    s_ReadFormats.push_back(format);
    // The real call still runs, so the images receive real pixels while the format is noted.
    s_RealReadPixels(x, y, width, height, format, type, pixels);
}
}

TEST_F(TexturesGLES20Test, ReadbackGoesStraightOnlyWhenTheDriverReadsThatFormat)
{
    // Earlier errors are cleared so that the check after the readbacks concerns only this test.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // An RGB framebuffer, which the driver reads as RGB bytes.
    GLuint framebuffer = 0, colorBuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8_OES, 2, 2);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    const float kColor[4] = {0.0F, 1.0F, 0.0F, 1.0F};
    m_Device->Clear(kGfxClearColor, kColor, 1.0F, 0);
    GLint readFormat = 0, readType = 0;
    // The driver's preferred pair depends on the framebuffer bound at the time, so it is asked for
    // after the RGB one is bound.
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);

    // The real pointer is saved before the swap and put back right after the two readbacks. The
    // checks in between are EXPECT, which carries on after a failure, so the restoring line is
    // reached.
    s_RealReadPixels = gGL.ReadPixels;
    gGL.ReadPixels = RecordReadPixels;
    s_ReadFormats.clear();
    Image rgb(2, 2, kTexFormatRGB24);
    EXPECT_TRUE(m_Device->ReadbackImage(rgb, 0, 0, 2, 2, 0, 0));
    Image alpha(2, 2, kTexFormatAlpha8);
    EXPECT_TRUE(m_Device->ReadbackImage(alpha, 0, 0, 2, 2, 0, 0));
    gGL.ReadPixels = s_RealReadPixels;

    const bool driverReadsRGB = readFormat == GL_RGB && readType == GL_UNSIGNED_BYTE;
    // ES 2.0 guarantees RGBA bytes plus one pair of the driver's choice. The RGB image is
    // therefore read directly only if that pair is RGB bytes, while the alpha image goes through
    // RGBA either way.
    EXPECT_EQ((std::vector<GLenum>{GLenum(driverReadsRGB ? GL_RGB : GL_RGBA), GL_RGBA}), s_ReadFormats);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    for (int i = 0; i < 4; ++i)
    {
        // The fourth value is only padding for the comparison. The index i * 3 counts on rows of 6
        // bytes with nothing between them.
        EXPECT_EQ((RGBA{0, 255, 0, 0}), (RGBA{rgb.GetImageData()[i * 3], rgb.GetImageData()[i * 3 + 1], rgb.GetImageData()[i * 3 + 2], 0})) << i;
        // The framebuffer has no alpha channel, and GL reads a missing alpha as 1, which is 255.
        EXPECT_EQ(255, alpha.GetImageData()[i]) << i;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
    glDeleteRenderbuffers(1, &colorBuffer);
    glDeleteFramebuffers(1, &framebuffer);
}
