/*
 * Keeps one GL context with an offscreen framebuffer for a whole test suite and builds a new ES
 * 1.1 device on it for each test. The suite set-up fills the static members; SetUp makes the
 * context current, binds the framebuffer and creates the device after resetting the caps. Because
 * the context and its state live on between tests, TearDown has to bring GL back to its defaults
 * before it drops the device.
 */
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include <string>
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

PlatformGLContext* GLES11DeviceFixture::s_Context = nullptr;
GLuint GLES11DeviceFixture::s_Framebuffer = 0;
GLuint GLES11DeviceFixture::s_ColorBuffer = 0;
GLuint GLES11DeviceFixture::s_DepthBuffer = 0;

void GLES11DeviceFixture::SetUpTestSuite()
{
    std::string error;
    PlatformGLContext::SetHighestAPI(2);
    s_Context = PlatformGLContext::Create(1, error);
    ASSERT_NE(s_Context, nullptr) << error;
    ASSERT_TRUE(s_Context->MakeCurrent());
    // Comes after the context is current and before the first OES call below, which goes through
    // the pointers loaded here.
    LoadGLExtensionFunctions();
    ASSERT_NE(gGLExt.GenFramebuffersOES, nullptr);
    gGLExt.GenFramebuffersOES(1, &s_Framebuffer);
    gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, s_Framebuffer);
    gGLExt.GenRenderbuffersOES(1, &s_ColorBuffer);
    // Storage is allocated for whichever renderbuffer is bound, so the bind comes first. Colour
    // and depth get the same size, which the OES framebuffer extension requires for completeness.
    gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, s_ColorBuffer);
    gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kSize, kSize);
    gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, s_ColorBuffer);
    gGLExt.GenRenderbuffersOES(1, &s_DepthBuffer);
    gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, s_DepthBuffer);
    gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kSize, kSize);
    gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, s_DepthBuffer);
    ASSERT_EQ(gGLExt.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES), GLenum(GL_FRAMEBUFFER_COMPLETE_OES));
}

void GLES11DeviceFixture::TearDownTestSuite()
{
    // Stays null when the context could not be created, and then there is nothing to delete.
    if (s_Context == nullptr)
        return;
    // The names belong to the context, so they are deleted while it is still current.
    gGLExt.DeleteRenderbuffersOES(1, &s_ColorBuffer);
    gGLExt.DeleteRenderbuffersOES(1, &s_DepthBuffer);
    gGLExt.DeleteFramebuffersOES(1, &s_Framebuffer);
    PlatformGLContext::SetCurrent(nullptr);
    delete s_Context;
    s_Context = nullptr;
}

void GLES11DeviceFixture::SetUp()
{
    ASSERT_NE(s_Context, nullptr);
    ASSERT_TRUE(s_Context->MakeCurrent());
    gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, s_Framebuffer);
    ResetGraphicsCaps();
    ResetGLExtensionCache();
    // The text printed during device creation is captured and dropped to keep the test log
    // readable.
    testing::internal::CaptureStdout();
    m_Device.reset(static_cast<GfxDeviceGLES*>(CreateGLES11Device()));
    testing::internal::GetCapturedStdout();
    m_Device->SetViewport(0, 0, kSize, kSize);
    SetGfxDevice(m_Device.get());
}

void GLES11DeviceFixture::TearDown()
{
    // The global pointer only borrows the device, so it is cleared before m_Device destroys it.
    SetGfxDevice(nullptr);
    // The next test starts from GL's defaults, not from what this one left.
    m_Device->InvalidateState();
    gGL.Disable(GL_BLEND);
    gGL.Disable(GL_DEPTH_TEST);
    gGL.Disable(GL_CULL_FACE);
    gGL.Disable(GL_SCISSOR_TEST);
    gGL.Disable(GL_ALPHA_TEST);
    gGL.Disable(GL_NORMALIZE);
    gGL.Disable(GL_RESCALE_NORMAL);
    gGL.Disable(GL_COLOR_MATERIAL);
    gGL.DepthMask(GL_TRUE);
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL.Color4f(1.0F, 1.0F, 1.0F, 1.0F);
    m_Device.reset();
    ResetGraphicsCaps();
    ResetGLExtensionCache();
    // Errors stay in GL until read; reading here pins one on the test that caused it instead of on
    // the next.
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << "the test left a GL error";
}

std::array<uint8_t, 4> GLES11DeviceFixture::ReadPixel(int x, int y)
{
    // Starts as zeros, so a failed readback gives a defined pixel besides the failure.
    std::array<uint8_t, 4> pixel = {};
    EXPECT_TRUE(m_Device->ReadbackPixels(x, y, 1, 1, pixel.data()));
    return pixel;
}

std::vector<uint8_t> GLES11DeviceFixture::ReadTarget()
{
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    EXPECT_TRUE(m_Device->ReadbackPixels(0, 0, kSize, kSize, pixels.data()));
    return pixels;
}
