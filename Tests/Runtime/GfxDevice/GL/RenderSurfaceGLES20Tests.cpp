/*
 * Checks the ES 2.0 device's render surfaces by reading pixels back through GL: switching targets,
 * destroying them, grabbing the screen and picking a default format. The fixture's own framebuffer
 * object is registered as the onscreen one, so the screen here is a target the tests can read. The
 * multisampled tests install a resolver that paints known colours and records its calls, so the
 * colour found in a grabbed texture tells which path the device took. That resolver is removed
 * before the base teardown runs.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef std::array<uint8_t, 4> RGBA;

class RenderSurfaceGLES20Test : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        // Leaving a render target brings the device back to this framebuffer, which is what lets
        // ReadPixel see drawing done on the screen.
        SetOnscreenFramebuffer(s_Framebuffer);
    }
    void TearDown() override
    {
        // A test can end with another binding: deleting the bound framebuffer, as the default
        // format test does, leaves 0 bound. The base teardown should find its own framebuffer
        // again.
        glBindFramebuffer(GL_FRAMEBUFFER, s_Framebuffer);
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }

    void ClearTo(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1.0F};
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, color, 1.0F, 0);
    }

    // Level `level` of a texture, read through a framebuffer of its own.
    RGBA ReadTextureLevel(int textureID, int level)
    {
        GLuint framebuffer = 0;
        GLint previous = 0;
        // The old binding is put back at the end, so a read in the middle of a test does not
        // change where the device draws next.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Core ES 2.0 accepts only level 0 here, so reading a smaller level relies on a context
        // that offers more than that.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(textureID), level);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        RGBA pixel = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        return pixel;
    }
};
}

TEST_F(RenderSurfaceGLES20Test, DrawIntoATargetThenLeaveItRegeneratingMips)
{
    const int texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 8, 8, 0, 2);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 8, 8, 2, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);

    m_Device->SetRenderTarget(1, &color, depth, -1);
    EXPECT_EQ(color, m_Device->GetActiveRenderColorSurface());
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // Setting the same surfaces a second time must not count as a change of target, so the
    // statistic has to stay where it is.
    const int changes = m_Device->GetFrameStats().renderTargetChanges;
    m_Device->SetRenderTarget(1, &color, depth, -1);
    EXPECT_EQ(changes, m_Device->GetFrameStats().renderTargetChanges);
    ClearTo(1, 0, 0);

    // A count of 1 with a null colour handle means the screen, not a target without colour.
    RenderSurfaceHandle none = nullptr;
    m_Device->SetRenderTarget(1, &none, nullptr, -1);
    EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface());
    EXPECT_EQ(RGBA({255, 0, 0, 255}), ReadTextureLevel(texture, 0));
    // An 8 x 8 texture has levels of 8, 4, 2 and 1, so level 3 is the single last texel. Only
    // level 0 was cleared, and red down here shows that the chain was rebuilt when the target was
    // left.
    EXPECT_EQ(RGBA({255, 0, 0, 255}), ReadTextureLevel(texture, 3));
    ClearTo(0, 0, 1);
    EXPECT_EQ(RGBA({0, 0, 255, 255}), ReadPixel(3, 3));

    // Destroying also sets the caller's handle to null, as the last check shows for the colour
    // surface.
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    EXPECT_EQ(nullptr, color);
}

TEST_F(RenderSurfaceGLES20Test, DestroyingTheActiveTargetWarnsAndDrawsOnToTheScreen)
{
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4, 0, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 4, 4, 1, 0);
    m_Device->SetRenderTarget(1, &color, depth, -1);
    // Capturing starts after the surfaces are made and bound, so the exact comparison sees just
    // what the destruction logs.
    LogCapture log;
    m_Device->DestroyRenderSurface(color);
    EXPECT_EQ(std::vector<std::string>{"RenderTexture warning: Destroying active render texture. Switching to main context."}, log.Messages());
    EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface());
    ClearTo(0, 1, 0);
    // (5, 5) lies outside the destroyed 4 x 4 target, so green at this place must have been drawn
    // on the screen.
    EXPECT_EQ(RGBA({0, 255, 0, 255}), ReadPixel(5, 5));
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(RenderSurfaceGLES20Test, GrabCopiesTheScreenIntoTheTexture)
{
    ClearTo(0, 0, 1);
    const int texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 16, 16, 0, 0);
    // No resolver is installed in this test, so the blue of the screen itself must arrive in the
    // texture.
    m_Device->GrabIntoRenderTexture(color, nullptr, 0, 0, 16, 16);
    EXPECT_EQ(RGBA({0, 0, 255, 255}), ReadTextureLevel(texture, 0));
    m_Device->DestroyRenderSurface(color);
}

TEST_F(RenderSurfaceGLES20Test, DefaultFormatFollowsTheScreenBuffer)
{
    EXPECT_EQ(0, m_Device->GetDefaultRTFormat());

    GLuint framebuffer = 0, colorBuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    // This framebuffer is bound behind the device's back. The default format has to follow what is
    // bound at the time of the call, not what an earlier call found.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_EQ(GetGraphicsCaps().supportsRenderTextureFormat[4] ? 4 : 0, m_Device->GetDefaultRTFormat());
    // Without this the line above would also pass by way of its fallback to 0.
    EXPECT_TRUE(GetGraphicsCaps().supportsRenderTextureFormat[4]);
    glDeleteRenderbuffers(1, &colorBuffer);
    glDeleteFramebuffers(1, &framebuffer);
}

namespace
{
// A shell that renders the screen multisampled. Its resolve writes the "samples"
// into whatever it is given: the left half of the screen red, the right half green.
struct MultisampledShell
{
    static const int kScreenSize = 16;
    struct Resolve
    {
        uint32_t framebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer;
    };
    // The resolver is a pair of plain function pointers with no object behind them, so what it
    // records has to be static.
    static std::vector<Resolve> resolves;
    static uint32_t screenFramebuffer;

    // True for every framebuffer except the one SetUp stores as the screen.
    static bool NeedsResolve(uint32_t framebuffer) { return framebuffer != screenFramebuffer; }
    static bool ResolveInto(uint32_t framebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer, uint32_t depthTexture, uint32_t depthRenderbuffer)
    {
        // The arguments are recorded as received, zeros included, so a test can tell which
        // attachments the device handed over.
        resolves.push_back({framebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer});
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Colour arrives either as a texture or as a renderbuffer, and a non-zero texture takes
        // precedence.
        if (colorTexture != 0)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
        else
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer);
        // glClear respects the scissor box, so two clears can paint two halves: side 0 covers x
        // from 0 to 7 in red, side 1 covers 8 to 15 in green.
        glEnable(GL_SCISSOR_TEST);
        const int half = kScreenSize / 2;
        for (int side = 0; side < 2; ++side)
        {
            glScissor(side * half, 0, half, kScreenSize);
            glClearColor(side == 0 ? 1.0F : 0.0F, side == 0 ? 0.0F : 1.0F, 0.0F, 1.0F);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        // The caller's binding is restored, so the device's idea of the current framebuffer still
        // holds after the resolve.
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        return true;
    }
};
std::vector<MultisampledShell::Resolve> MultisampledShell::resolves;
uint32_t MultisampledShell::screenFramebuffer = 0;
const OnscreenMSAAResolver kMultisampledShell = {&MultisampledShell::NeedsResolve, &MultisampledShell::ResolveInto};

class MultisampledGrab : public RenderSurfaceGLES20Test
{
protected:
    void SetUp() override
    {
        RenderSurfaceGLES20Test::SetUp();
        CreateScreenManager();
        // The size equals that of the fixture's target, so a grab of kSize x kSize is a grab of
        // the whole screen.
        GetScreenManager().SetScreenSize(kSize, kSize);
        // The records are static and outlive a test, and the tests below count them from zero.
        MultisampledShell::resolves.clear();
        MultisampledShell::screenFramebuffer = s_Framebuffer;
        SetOnscreenMSAAResolver(&kMultisampledShell);
    }
    void TearDown() override
    {
        SetOnscreenMSAAResolver(nullptr);
        DestroyScreenManager();
        RenderSurfaceGLES20Test::TearDown();
    }
};
}

TEST_F(MultisampledGrab, AWholeScreenGrabIsResolvedStraightIntoTheTexture)
{
    // Blue is a colour the resolver never paints, so red in the texture proves that it came from
    // the resolve and not from a copy of the framebuffer.
    ClearTo(0, 0, 1);
    const int texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, kSize, kSize, 0, 0);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, kSize, kSize, 1, 0);
    m_Device->GrabIntoRenderTexture(color, depth, 0, 0, kSize, kSize);

    ASSERT_EQ(MultisampledShell::resolves.size(), 1u);
    const MultisampledShell::Resolve& resolve = MultisampledShell::resolves[0];
    EXPECT_EQ(resolve.colorTexture, uint32_t(texture));
    // The depth surface's own renderbuffer is handed over too, so colour and depth are resolved in
    // one call.
    EXPECT_EQ(resolve.depthRenderbuffer, static_cast<GLES2RenderSurface*>(depth)->renderbuffer);
    EXPECT_NE(resolve.framebuffer, s_Framebuffer);
    EXPECT_EQ(RGBA({255, 0, 0, 255}), ReadTextureLevel(texture, 0));
    // Drawing goes on into the screen.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), s_Framebuffer);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(MultisampledGrab, APartOfTheScreenIsResolvedAsideThenCopied)
{
    ClearTo(0, 0, 1);
    const int texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, 4, 4, 0, 0);
    LogCapture log;
    // The right half, where the samples are green.
    m_Device->GrabIntoRenderTexture(color, nullptr, kSize / 2, 0, 4, 4);

    // The grab starts at x = 16 / 2 = 8, the first green column. One resolve runs, into a texture
    // that is neither the caller's nor 0, and the wanted 4 x 4 part is copied from there.
    ASSERT_EQ(MultisampledShell::resolves.size(), 1u);
    EXPECT_NE(MultisampledShell::resolves[0].colorTexture, uint32_t(texture));
    EXPECT_NE(MultisampledShell::resolves[0].colorTexture, 0u);
    EXPECT_EQ(RGBA({0, 255, 0, 255}), ReadTextureLevel(texture, 0));
    // An empty log also means that the temporary surface was not destroyed while active, since
    // that would log the warning tested earlier.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
    EXPECT_EQ(nullptr, m_Device->GetActiveRenderColorSurface());
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), s_Framebuffer);
    // Still blue: the resolve painted the temporary texture and left the screen as it was.
    EXPECT_EQ(RGBA({0, 0, 255, 255}), ReadPixel(1, 1));
    // The temporary texture must be gone once the grab returns, or each partial grab would leave
    // one behind.
    EXPECT_FALSE(glIsTexture(MultisampledShell::resolves[0].colorTexture));
    m_Device->DestroyRenderSurface(color);
}

TEST_F(MultisampledGrab, AGrabWhileARenderTextureIsBoundCopiesFromIt)
{
    RenderSurfaceHandle target = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kSize, kSize, 0, 0);
    RenderSurfaceHandle targetDepth = m_Device->CreateRenderDepthSurface(0, kSize, kSize, 1, 0);
    m_Device->SetRenderTarget(1, &target, targetDepth, -1);
    // Yellow is neither a resolver colour nor one used on the screen, so it can reach the grabbed
    // texture only from the bound target.
    ClearTo(1, 1, 0);
    const int texture = m_Device->CreateTextureID();
    RenderSurfaceHandle color = m_Device->CreateRenderColorSurface(texture, kSize, kSize, 0, 0);
    m_Device->GrabIntoRenderTexture(color, nullptr, 0, 0, kSize, kSize);
    EXPECT_TRUE(MultisampledShell::resolves.empty());
    EXPECT_EQ(RGBA({255, 255, 0, 255}), ReadTextureLevel(texture, 0));
    RenderSurfaceHandle none = nullptr;
    // Back to the screen first, because destroying a target that is still active logs a warning
    // and switches away by itself.
    m_Device->SetRenderTarget(1, &none, nullptr, -1);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyRenderSurface(targetDepth);
}
