// A video texture's upload on Mesa through each device: the texture read back from a
// framebuffer shows the image and, in its border row and column, the image's edge.
#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/Graphics/BaseVideoTexture.h"

namespace
{
// The update hook does nothing, so the pixel buffer holds only what the test and the base class
// put there.
class StillVideoTexture : public BaseVideoTexture
{
public:
    StillVideoTexture() : BaseVideoTexture(kMemTexture, kCreationModeNormal) {}
    void Update() override {}
};

// Runs the same test body on either device. The fixture parameter supplies the device, and
// ReadTexture chooses its framebuffer calls by that type at compile time.
template<class DeviceFixture>
class VideoTextureReadback : public DeviceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because Device() belongs to it; the texture under test then
        // works through the global device set here.
        DeviceFixture::SetUp();
        SetGfxDevice(&this->Device());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the fixture is torn down, so it does not outlast
        // the device. The test's local texture has been destroyed by then, while the device was
        // still set.
        SetGfxDevice(nullptr);
        DeviceFixture::TearDown();
    }

    // The level-0 texels of a texture, rows from the bottom, through a framebuffer of its own.
    std::vector<uint8_t> ReadTexture(int textureID, int width, int height)
    {
        std::vector<uint8_t> texels(size_t(width) * size_t(height) * 4);
        GLint previous = 0;
        GLuint framebuffer = 0;
        // GLES 1.1 has framebuffer objects only as an OES extension, reached through gGLExt; GLES
        // 2.0 has them in its core.
        if constexpr (std::is_same_v<DeviceFixture, GLES11DeviceFixture>)
        {
            // The current binding is saved and put back after the read, so the device's own
            // framebuffer state is undisturbed.
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
            gGLExt.GenFramebuffersOES(1, &framebuffer);
            gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
            gGLExt.FramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, GLuint(textureID), 0);
            EXPECT_EQ(gGLExt.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, GLuint(previous));
            gGLExt.DeleteFramebuffersOES(1, &framebuffer);
        }
        else
        {
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(textureID), 0);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
            // glReadPixels takes from the bound framebuffer, so it has to run before the old
            // binding returns.
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
            glDeleteFramebuffers(1, &framebuffer);
        }
        return texels;
    }
};

using GLDevices = testing::Types<GLES20DeviceFixture, GLES11DeviceFixture>;
TYPED_TEST_SUITE(VideoTextureReadback, GLDevices);

// A 3 x 3 video in a 4 x 4 texture: column 3 repeats column 2, row 3 repeats row 2.
TYPED_TEST(VideoTextureReadback, TheBorderRowAndColumnRepeatTheImageEdge)
{
    StillVideoTexture texture;
    ASSERT_TRUE(texture.InitVideoMemory(3, 3));
    ASSERT_EQ(texture.GetPaddedWidth(), 4);
    ASSERT_EQ(texture.GetPaddedHeight(), 4);
    uint32_t* pixels = texture.GetPixelBuffer();
    // ARGB in memory order: alpha, red, green, blue.
    const auto texel = [](int x, int y) { return std::array<uint8_t, 4>{uint8_t(40 * x + 20), uint8_t(40 * y + 20), 100, 255}; };
    // Only the 3 x 3 image is written, with a row stride of 4 pixels. Column 3 and row 3 are left
    // for the upload to fill.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // Texel (2, 1) is red 100, green 60, blue 100, alpha 255, and goes into memory as 255,
            // 100, 60, 100.
            const std::array<uint8_t, 4> rgba = texel(x, y);
            const uint8_t argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
            std::copy(argb, argb + 4, reinterpret_cast<uint8_t*>(pixels + y * 4 + x));
        }
    texture.UploadPixelBuffer();
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
    const std::vector<uint8_t> read = this->ReadTexture(texture.GetTextureID(), 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Coordinates clamp to the image, so (3, 1) expects texel (2, 1) and the corner (3, 3)
            // expects texel (2, 2).
            const std::array<uint8_t, 4> expected = texel(x < 3 ? x : 2, y < 3 ? y : 2);
            const uint8_t* got = &read[size_t((y * 4 + x) * 4)];
            EXPECT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), expected) << x << ", " << y;
        }
}
}
