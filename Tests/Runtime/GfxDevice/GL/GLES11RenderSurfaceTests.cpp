/*
 * Checks the render surfaces of the GLES 1.1 device: how they are made, refused, drawn into,
 * sampled, resolved and destroyed. A typical test makes a colour and depth pair, makes it the
 * render target, draws, goes back to the screen, and then draws the target's texture over the
 * screen so that a pixel read there shows what the target holds. The fixture keeps the pair in two
 * handles and its teardown destroys whatever they still hold. Where drawing cannot show the
 * result, the tests look at the GL objects, the frame statistics or the log.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Support/CrossDeviceScenes.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The colour surface is created over this texture ID, and SampleTarget binds the same ID to read
// it back. Depth surfaces pass 0 instead and get a renderbuffer.
const int kColorTexture = 901;
// Smaller than the screen, so the viewport has to change on entering and leaving. The full mip
// chain is 8, 4, 2, 1.
const int kTargetSize = 8;
const float kWhite[4] = {1, 1, 1, 1};

// Owns at most one colour and depth pair per test. The helpers are meant to run in order:
// MakeTarget, EnterTarget, LeaveTarget, SampleTarget.
class GLES11RenderSurfaces : public GLES11DeviceFixture
{
protected:
    void TearDown() override
    {
        // The screen must be set first: destroying a surface that is still active logs a warning
        // and switches targets by itself.
        Device().SetRenderTarget(0, nullptr, nullptr, -1);
        // Either handle may be null here, because a test never made the surface or destroyed it
        // itself.
        for (RenderSurfaceHandle* surface : {&color, &depth})
            Device().DestroyRenderSurface(*surface);
        // The base goes last, since the calls above still need the device.
        GLES11DeviceFixture::TearDown();
    }

    // The results go into the members because gtest's ASSERT macros need a function returning
    // void. Call it once per test: a second call would overwrite handles that TearDown has to
    // destroy.
    void MakeTarget(int format, uint32_t flags, int depthFormat)
    {
        color = Device().CreateRenderColorSurface(kColorTexture, kTargetSize, kTargetSize, format, flags);
        depth = Device().CreateRenderDepthSurface(0, kTargetSize, kTargetSize, depthFormat, 0);
        ASSERT_NE(color, nullptr);
        ASSERT_NE(depth, nullptr);
    }

    void EnterTarget()
    {
        Device().SetRenderTarget(1, &color, depth, -1);
        Device().SetViewport(0, 0, kTargetSize, kTargetSize);
    }

    // A colour count of 0 with null surfaces selects the screen. The viewport does not follow the
    // target, so it is put back by hand.
    void LeaveTarget()
    {
        Device().SetRenderTarget(0, nullptr, nullptr, -1);
        Device().SetViewport(0, 0, kSize, kSize);
    }

    // The target's texture over the screen (or the given part of it, in clip space)
    // through GL's initial modulate with white.
    void SampleTarget(int filter, bool mipMaps, float extent = 1.0F)
    {
        // Call this after LeaveTarget, since the texture must not be sampled while it is being
        // rendered to. The quad starts at the lower left corner: extent 1 reaches clip coordinate
        // 1, while 2 / 16 reaches -0.75, which is 2 of 16 pixels.
        CrossDeviceScenes::Identity(Device());
        CrossDeviceScenes::Opaque(Device());
        CrossDeviceScenes::Clear(Device(), 0, 0, 0);
        Device().SetTexture(0, kColorTexture, kTexDim2D);
        Device().SetTextureParams(kColorTexture, kTexDim2D, filter, kTexWrapClamp, 1, mipMaps);
        CrossDeviceScenes::Quad(Device(), -1, -1, -1 + 2 * extent, -1 + 2 * extent, 0, kWhite);
    }

    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
};

TEST_F(GLES11RenderSurfaces, ATargetDrawnIntoIsSampledAndSettingItAgainCountsNoChange)
{
    MakeTarget(0, 0, 1);
    // The statistics may already hold earlier changes, so the test compares against this starting
    // value.
    const int changes = Device().GetFrameStats().renderTargetChanges;
    EnterTarget();
    // The same surfaces again: the count must stay at one change for both calls.
    Device().SetRenderTarget(1, &color, depth, -1);
    EXPECT_EQ(Device().GetFrameStats().renderTargetChanges, changes + 1);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(), color);
    EXPECT_EQ(Device().GetActiveRenderDepthSurface(), depth);

    // Red everywhere, a green square in the left half drawn over it with the depth test on.
    CrossDeviceScenes::Identity(Device());
    CrossDeviceScenes::Clear(Device(), 1, 0, 0);
    DepthStateDesc depthTest;
    // Green at 0.5 passes and writes its depth; blue at 0.9 over the same area then fails the less
    // test.
    depthTest.depthFunc = kFuncLess;
    depthTest.depthWrite = true;
    CrossDeviceScenes::States(Device(), BlendStateDesc(), 0.0F, depthTest, kCullOff);
    CrossDeviceScenes::NoTextures(Device());
    const float green[4] = {0, 1, 0, 1};
    CrossDeviceScenes::Quad(Device(), -1, -1, 0, 1, 0.5F, green);
    const float blue[4] = {0, 0, 1, 1};
    // Behind the green square: the depth buffer keeps it out.
    CrossDeviceScenes::Quad(Device(), -1, -1, 0, 1, 0.9F, blue);
    LeaveTarget();
    EXPECT_EQ(Device().GetActiveRenderColorSurface(), nullptr);
    EXPECT_EQ(Device().GetFrameStats().renderTargetChanges, changes + 2);

    SampleTarget(kTexFilterNearest, false);
    // Column 2 samples at 2.5 / 16 * 8 = 1.25, texel 1 in the green half; column 13 samples at
    // 6.75, texel 6 in the red half.
    EXPECT_EQ(ReadPixel(2, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(13, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11RenderSurfaces, DepthSurfacesAre16BitUnless24IsAskedForAndTheContextHasIt)
{
    const struct
    {
        int depthFormat;
        // Format 2 falls back to 16 bits when the context lacks 24-bit depth, so the expected
        // value comes from the caps.
        int bits;
    } cases[] = {{1, 16}, {2, GetGraphicsCaps().gles11.hasDepth24 ? 24 : 16}};
    for (const auto& c : cases)
    {
        RenderSurfaceHandle surface = Device().CreateRenderDepthSurface(0, kTargetSize, kTargetSize, c.depthFormat, 0);
        ASSERT_NE(surface, nullptr);
        // The handle is downcast to the GLES record to reach the GL renderbuffer name.
        const RenderSurfaceGLES* record = static_cast<const RenderSurfaceGLES*>(surface);
        ASSERT_NE(record->renderbuffer, 0u);
        // GL answers the size query for the bound renderbuffer, so it has to be bound first.
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, record->renderbuffer);
        GLint bits = 0;
        gGLExt.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_DEPTH_SIZE_OES, &bits);
        EXPECT_EQ(bits, c.bits) << c.depthFormat;
        Device().DestroyRenderSurface(surface);
        // Destroying takes the handle by reference and nulls it, which is what lets TearDown run
        // after a test has destroyed its own surfaces.
        EXPECT_EQ(surface, nullptr);
    }
    // Depth format 0 has no storage.
    RenderSurfaceHandle none = Device().CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 0, 0);
    // The surface itself still exists; just its renderbuffer name is 0.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(static_cast<const RenderSurfaceGLES*>(none)->renderbuffer, 0u);
    Device().DestroyRenderSurface(none);
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11RenderSurfaces, RequestsTheContextCannotTakeGiveNoSurface)
{
    // One past the limit, the smallest size that has to be refused.
    const int tooLarge = GetGraphicsCaps().maxRenderTextureSize + 1;
    const struct
    {
        const char* what;
        bool color;
        // The format is a render texture format for colour cases and a depth format for the
        // others.
        int textureID, width, height, format;
    } cases[] = {
        {"a depth texture (none on this context)", false, 902, kTargetSize, kTargetSize, 1},
        {"a depth-only colour format", true, kColorTexture, kTargetSize, kTargetSize, kRTFormatDepth},
        {"a format past the table", true, kColorTexture, kTargetSize, kTargetSize, 99},
        {"a negative format", true, kColorTexture, kTargetSize, kTargetSize, -1},
        {"no width", true, kColorTexture, 0, kTargetSize, 0},
        {"a colour surface past the maximum", true, kColorTexture, tooLarge, kTargetSize, 0},
        {"a depth surface past the maximum", false, 0, kTargetSize, tooLarge, 1},
    };
    for (const auto& c : cases)
    {
        const RenderSurfaceHandle surface = c.color ? Device().CreateRenderColorSurface(c.textureID, c.width, c.height, c.format, 0)
                                                    : Device().CreateRenderDepthSurface(c.textureID, c.width, c.height, c.format, 0);
        // A refusal must also leave no GL error behind, or a later check would blame the wrong
        // call.
        EXPECT_EQ(surface, nullptr) << c.what;
        EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

TEST_F(GLES11RenderSurfaces, LeavingAMipMappedTargetMakesItsSmallerLevels)
{
    // With this flag the device fills the lower levels when the target is left; the clear itself
    // reaches level 0 alone.
    MakeTarget(0, RenderTargetsGLES::kFlagMipMaps, 1);
    EnterTarget();
    CrossDeviceScenes::Clear(Device(), 0, 0, 1);
    LeaveTarget();
    // A 2 x 2 pixel quad minifies the 8 x 8 texture to its 2 x 2 level, made only now.
    SampleTarget(kTexFilterNearest, true, 2.0F / kSize);
    // Eight texels over two pixels is 4 texels per pixel, and log2 of 4 picks level 2. Blue there
    // can only have come from level 0.
    EXPECT_EQ(ReadPixel(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(1, 1), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11RenderSurfaces, DestroyingTheActiveSurfacesWarnsAndDrawingGoesOnToTheScreen)
{
    MakeTarget(0, 0, 1);
    EnterTarget();
    // Created after the target is set, so it holds just what the two destroy calls log.
    LogCapture log;
    Device().DestroyRenderSurface(color);
    Device().DestroyRenderSurface(depth);
    // One warning for two calls: destroying the colour surface already switches to the screen, so
    // the depth surface is no longer active when its turn comes.
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "RenderTexture warning: Destroying active render texture. Switching to main context.");
    EXPECT_EQ(Device().GetActiveRenderColorSurface(), nullptr);
    EXPECT_EQ(Device().GetActiveRenderDepthSurface(), nullptr);
    GLint framebuffer = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    // The fixture's own framebuffer plays the screen, so that is the binding expected instead of
    // 0.
    EXPECT_EQ(GLuint(framebuffer), s_Framebuffer);
    Device().SetViewport(0, 0, kSize, kSize);
    CrossDeviceScenes::Clear(Device(), 0, 1, 1);
    // The last pixel lies outside the 8 x 8 target area, so its colour shows that the clear
    // reached the full screen.
    EXPECT_EQ(ReadPixel(kSize - 1, kSize - 1), (std::array<uint8_t, 4>{0, 255, 255, 255}));
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

// The resolver callbacks are plain function pointers and cannot capture, so the answer and the
// recorded arguments live at namespace scope.
bool s_ResolveAnswer = false;
std::vector<uint32_t> s_ResolveArguments;

// Stores its arguments in parameter order: index 1 is the colour texture and index 4 the depth
// renderbuffer. It draws nothing, even when it answers true.
bool RecordResolve(uint32_t framebuffer, uint32_t colorTexture, uint32_t colorRenderbuffer, uint32_t depthTexture, uint32_t depthRenderbuffer)
{
    s_ResolveArguments = {framebuffer, colorTexture, colorRenderbuffer, depthTexture, depthRenderbuffer};
    return s_ResolveAnswer;
}

bool NeverNeedsResolve(uint32_t)
{
    return false;
}

TEST_F(GLES11RenderSurfaces, AGrabCopiesTheScreenUnlessTheShellResolvesIntoTheTarget)
{
    MakeTarget(0, 0, 1);
    // The first callback answers false, yet the grab is still expected to call the second one.
    const OnscreenMSAAResolver resolver = {NeverNeedsResolve, RecordResolve};
    SetOnscreenMSAAResolver(&resolver);
    const struct
    {
        bool resolved;
        float clear[3];
        std::array<uint8_t, 4> sampled;
    } cases[] = {
        {false, {1, 1, 0}, {255, 255, 0, 255}},
        // The shell resolved (drawing nothing here): the texture keeps what the first grab put there.
        {true, {0, 1, 0}, {255, 255, 0, 255}},
    };
    // The order of the cases matters: the second expects the yellow that the first one copied,
    // although the screen is green by then.
    for (const auto& c : cases)
    {
        s_ResolveAnswer = c.resolved;
        // Emptied before each grab, so five entries afterwards prove that this grab called the
        // resolver.
        s_ResolveArguments.clear();
        CrossDeviceScenes::Clear(Device(), c.clear[0], c.clear[1], c.clear[2]);
        Device().GrabIntoRenderTexture(color, depth, 4, 4, kTargetSize, kTargetSize);
        ASSERT_EQ(s_ResolveArguments.size(), 5u);
        const RenderSurfaceGLES& depthRecord = *static_cast<const RenderSurfaceGLES*>(depth);
        EXPECT_EQ(s_ResolveArguments[1], uint32_t(kColorTexture));
        EXPECT_EQ(s_ResolveArguments[4], depthRecord.renderbuffer);
        SampleTarget(kTexFilterNearest, false);
        EXPECT_EQ(ReadPixel(8, 8), c.sampled) << c.resolved;
    }
    // Taken off before the local resolver goes out of scope, so that later tests run without it.
    SetOnscreenMSAAResolver(nullptr);
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11RenderSurfaces, TheDefaultFormatIsTheActiveSurfacesOrTheScreens)
{
    EXPECT_EQ(Device().GetDefaultRTFormat(), 0);
    // The same framebuffer on a 16-bit colour buffer.
    GLuint rgb565 = 0;
    gGLExt.GenRenderbuffersOES(1, &rgb565);
    gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, rgb565);
    gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGB565_OES, kSize, kSize);
    gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, rgb565);
    // The device has to look at the current colour attachment: the answer changes with the 16-bit
    // buffer, if format 4 is supported, and returns to 0 once the old buffer is back.
    EXPECT_EQ(Device().GetDefaultRTFormat(), GetGraphicsCaps().supportsRenderTextureFormat[4] ? 4 : 0);
    // The fixture's buffer is attached again before the temporary one is deleted, so the
    // framebuffer never loses its colour attachment.
    gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, s_ColorBuffer);
    gGLExt.DeleteRenderbuffersOES(1, &rgb565);
    EXPECT_EQ(Device().GetDefaultRTFormat(), 0);

    if (GetGraphicsCaps().supportsRenderTextureFormat[5])
    {
        MakeTarget(5, 0, 1);
        EnterTarget();
        // With a surface active, its own format is the answer for both queries.
        EXPECT_EQ(Device().GetDefaultRTFormat(), 5);
        EXPECT_EQ(Device().GetDefaultHDRRTFormat(), 5);
    }
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLES11RenderSurfaces, ADepthOnlyTargetTakesNoColourFromClearsOrDraws)
{
    // The caps list no depth-only colour format, so the record is made here: a colour
    // renderbuffer keeps the framebuffer complete and shows what reached it.
    GLuint standIn = 0;
    gGLExt.GenRenderbuffersOES(1, &standIn);
    gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, standIn);
    gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kTargetSize, kTargetSize);
    RenderSurfaceGLES* depthOnly = new RenderSurfaceGLES();
    // The same size as the depth surface, as framebuffer completeness in this extension requires
    // equal dimensions.
    depthOnly->width = depthOnly->height = kTargetSize;
    depthOnly->surfaceCount = 1;
    depthOnly->format = kRTFormatDepth;
    depthOnly->renderbuffer = standIn;
    // From here TearDown destroys the record through this handle, like one the device made.
    color = depthOnly;
    depth = Device().CreateRenderDepthSurface(0, kTargetSize, kTargetSize, 1, 0);

    EnterTarget();
    // Red, put there past the device.
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // GL clears obey the colour mask, so the line above opens it first.
    gGL.ClearColor(1, 0, 0, 1);
    gGL.Clear(GL_COLOR_BUFFER_BIT);

    CrossDeviceScenes::Identity(Device());
    CrossDeviceScenes::Clear(Device(), 0, 1, 0);
    CrossDeviceScenes::Opaque(Device());
    CrossDeviceScenes::NoTextures(Device());
    const float blue[4] = {0, 0, 1, 1};
    CrossDeviceScenes::Quad(Device(), -1, -1, 1, 1, 0, blue);
    std::array<uint8_t, 4> pixel;
    // Read while the target is still bound, as this surface has no texture to sample. Green would
    // mean the clear wrote colour, blue that the quad did.
    gGL.ReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));
    LeaveTarget();
}
}
