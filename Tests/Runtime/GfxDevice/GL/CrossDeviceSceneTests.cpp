/*
 * Draws shared scenes on an ES 1.1 and an ES 2.0 device and compares the frames read back, then
 * compares ES 1.1 frames from before and after the device is recreated. Each rig owns a context, a
 * framebuffer and a device, while the caps, the current device and the onscreen framebuffer are
 * process-wide, so a rig puts its own back before it draws. The scenes reach their property sheet
 * through a global pointer that must be set first. The rigs therefore live in an inner block that
 * ends before the sheet and the shader runtime are torn down.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/ShaderRuntime.h"
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/GLExtensions.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Tests/Support/CrossDeviceScenes.h"

namespace
{
// Width and height of the framebuffer, viewport and readback alike; one RGBA frame is 32 * 32 * 4
// = 4096 bytes.
const int kFrameSize = 32;

// A context of one API with a framebuffer, the test textures and its device; the
// caps it read are kept and put back whenever it draws.
class FrameRig
{
public:
    // When no context can be made or made current, the constructor returns early with m_Device
    // still null, which is what IsReady reports.
    explicit FrameRig(int api) : m_API(api)
    {
        std::string error;
        PlatformGLContext::SetHighestAPI(2);
        m_Context.reset(PlatformGLContext::Create(api, error));
        if (!m_Context || !m_Context->MakeCurrent())
            return;
        LoadGLExtensionFunctions();
        GLuint depth = 0;
        // ES 1.1 has framebuffer objects only through the OES extension, so the same colour and
        // depth setup is written once for each set of entry points.
        if (api == 1)
        {
            gGLExt.GenFramebuffersOES(1, &m_Framebuffer);
            gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
            gGLExt.GenRenderbuffersOES(1, &m_Color);
            gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, m_Color);
            gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, kFrameSize, kFrameSize);
            gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, m_Color);
            gGLExt.GenRenderbuffersOES(1, &depth);
            gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, depth);
            gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, kFrameSize, kFrameSize);
            gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, depth);
        }
        else
        {
            gGL.GenFramebuffers(1, &m_Framebuffer);
            gGL.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
            gGL.GenRenderbuffers(1, &m_Color);
            gGL.BindRenderbuffer(GL_RENDERBUFFER, m_Color);
            gGL.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kFrameSize, kFrameSize);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Color);
            gGL.GenRenderbuffers(1, &depth);
            gGL.BindRenderbuffer(GL_RENDERBUFFER, depth);
            gGL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kFrameSize, kFrameSize);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
        MakeTextures();
        // The other rig may have filled these process-wide caches from its own context; they are
        // emptied so that the device made next reads this one.
        ResetGraphicsCaps();
        ResetGLExtensionCache();
        testing::internal::CaptureStdout();
        m_Device.reset(api == 1 ? CreateGLES11Device() : CreateGLES20Device());
        testing::internal::GetCapturedStdout();
        // Kept as a copy because creating the next rig overwrites the global caps; Activate writes
        // it back.
        m_Caps = GetGraphicsCaps();
    }

    // The other rig may have drawn last, so this one is activated before anything of its own is
    // released. The program caches are emptied while the device and its context still exist.
    ~FrameRig()
    {
        if (!m_Context)
            return;
        Activate();
        if (m_API == 2)
            ClearFixedFunctionProgramCaches();
        // The global pointer is cleared first so that it never refers to a destroyed device.
        SetGfxDevice(nullptr);
        m_Device.reset();
        SetOnscreenFramebuffer(0);
        PlatformGLContext::SetCurrent(nullptr);
        ResetGraphicsCaps();
        ResetGLExtensionCache();
    }

    bool IsReady() const { return m_Device != nullptr; }

    // No context is really lost: the device is told to recreate while the rig keeps using the same
    // one.
    void RecreateAfterContextLoss()
    {
        Activate();
        m_Device->RecreateAfterContextLoss();
    }

    // Returns the frame as four bytes per pixel. The error check comes after the readback, so it
    // covers both the scene's draws and the read.
    std::vector<uint8_t> Draw(const CrossDeviceScenes::Scene& scene)
    {
        Activate();
        m_Device->SetViewport(0, 0, kFrameSize, kFrameSize);
        scene.draw(*m_Device);
        std::vector<uint8_t> frame(kFrameSize * kFrameSize * 4);
        m_Device->ReadbackPixels(0, 0, kFrameSize, kFrameSize, frame.data());
        EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR)) << scene.name << " on API " << m_API;
        return frame;
    }

private:
    // Tests alternate between two rigs, so everything process-wide is restored before each use,
    // starting with the context that later GL calls go to.
    void Activate()
    {
        m_Context->MakeCurrent();
        // The ES 2.0 device returns to this framebuffer when a render texture is left.
        SetOnscreenFramebuffer(m_Framebuffer);
        GetGraphicsCaps() = m_Caps;
        SetGfxDevice(m_Device.get());
    }

    // An 4x4 checker of four colours with varied alpha and an 8x8 gradient.
    static void MakeTextures()
    {
        uint8_t checker[4 * 4 * 4];
        const uint8_t colors[4][4] = {{255, 64, 0, 255}, {32, 200, 96, 128}, {0, 96, 255, 64}, {230, 230, 230, 200}};
        // Halving the column and the row gives 2x2 blocks of one colour: texel 6 is column 2, row
        // 1, so its index is 1 + 2 * 0 = 1.
        for (int i = 0; i < 16; ++i)
            std::copy(colors[((i % 4) / 2) + 2 * ((i / 4) / 2)], colors[((i % 4) / 2) + 2 * ((i / 4) / 2)] + 4, checker + i * 4);
        gGL.BindTexture(GL_TEXTURE_2D, CrossDeviceScenes::kCheckerTexture);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker);
        uint8_t gradient[8 * 8 * 4];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t* texel = gradient + (y * 8 + x) * 4;
                texel[0] = uint8_t(x * 32);
                texel[1] = uint8_t(y * 32);
                // The smallest value, at x = y = 7, is 255 - 112 - 112 = 31, so the conversion to
                // a byte never wraps.
                texel[2] = uint8_t(255 - x * 16 - y * 16);
                texel[3] = 255;
            }
        gGL.BindTexture(GL_TEXTURE_2D, CrossDeviceScenes::kGradientTexture);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, gradient);
        gGL.BindTexture(GL_TEXTURE_2D, 0);
    }

    int m_API;
    std::unique_ptr<PlatformGLContext> m_Context;
    GLuint m_Framebuffer = 0;
    GLuint m_Color = 0;
    std::unique_ptr<GfxDevice> m_Device;
    GraphicsCaps m_Caps;
};

// The shader runtime and the sheet the scenes' combiners read, for one test.
struct SceneSheet
{
    // The runtime starts before the sheet is made, and the destructor undoes the steps in reverse.
    // The scenes only borrow the sheet through the global pointer.
    SceneSheet()
    {
        InitShaderRuntime();
        sheet = std::make_unique<Hueform::PropertySheet>();
        CrossDeviceScenes::PrepareSheet(*sheet);
        CrossDeviceScenes::Sheet() = sheet.get();
    }
    ~SceneSheet()
    {
        CrossDeviceScenes::Sheet() = nullptr;
        sheet.reset();
        CleanupShaderRuntime();
    }
    std::unique_ptr<Hueform::PropertySheet> sheet;
};

TEST(CrossDeviceScenes, TheES11DeviceDrawsWhatTheES20DeviceDraws)
{
    const SceneSheet sheet;
    {
        FrameRig es20(2);
        // Both rigs are alive at once and are destroyed in reverse order, this one first.
        FrameRig es11(1);
        ASSERT_TRUE(es20.IsReady());
        ASSERT_TRUE(es11.IsReady());
        for (const CrossDeviceScenes::Scene& scene : CrossDeviceScenes::All())
        {
            const std::vector<uint8_t> reference = es20.Draw(scene);
            const std::vector<uint8_t> frame = es11.Draw(scene);
            // A frame left at the black clear would compare equal whatever either device drew.
            size_t drawn = 0;
            // Alpha is left out, so a pixel counts only when its red, green or blue is non-zero.
            for (size_t p = 0; p < reference.size(); p += 4)
                drawn += (reference[p] | reference[p + 1] | reference[p + 2]) != 0 ? 1 : 0;
            EXPECT_GT(drawn, 0u) << scene.name << " draws nothing to compare";
            // An empty string stands for matching frames; otherwise the returned text becomes part
            // of the failure message.
            EXPECT_EQ(CrossDeviceScenes::CompareFrames(scene, reference, frame, kFrameSize), "") << scene.name;
        }
    }
}

// One device draws both frames, so they must agree byte for byte. The device is recreated after
// each scene's first draw, so later scenes start on a device that has already been through it.
TEST(CrossDeviceScenes, AfterARecreateTheES11DeviceDrawsEachSceneAsBefore)
{
    const SceneSheet sheet;
    {
        FrameRig es11(1);
        ASSERT_TRUE(es11.IsReady());
        for (const CrossDeviceScenes::Scene& scene : CrossDeviceScenes::All())
        {
            const std::vector<uint8_t> before = es11.Draw(scene);
            es11.RecreateAfterContextLoss();
            EXPECT_EQ(es11.Draw(scene), before) << scene.name;
        }
    }
}
}
