// A camera's frame on Mesa before and after the GL context is lost and made again:
// skies, blits and image filters draw immediate-mode quads, whose indices the device
// must build again with everything else it owns.
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/RenderLoops/ImageFilters.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Tests/Support/CameraFrameSupport.h"

namespace
{
// Draws a sky, a blit and a filtered camera, replaces the GL context, draws the three again with
// the same cameras, materials and texture, and compares all pixels. The engine objects live
// through the loss; what they own in GL has to be rebuilt by the device and the reload callbacks
// that SetUp installs. The filter callback takes its material from this variable, which SetUp
// fills before each test.
Corvid::Material* s_Invert = nullptr;

void InvertFilter(Object*, Object* source, Object* destination)
{
    Blit(static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), s_Invert, -1, true);
}

class ContextLoss : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        GraphicsResourceReloaders& reloaders = GetGraphicsResourceReloaders();
        // The callbacks are global, so the old set is copied here and put back in TearDown;
        // otherwise later tests would run with these.
        m_Reloaders = reloaders;
        reloaders.reloadAllTextures = &ReloadAllTextures;
        reloaders.reloadAllShaders = &Shader::ReloadAllShaders;
        // Render textures are released rather than reloaded, unlike the textures and shaders
        // above.
        reloaders.releaseAllRenderTextures = &RenderTexture::ReleaseAll;
        s_Invert = MakeMaterial(MakeShader("Shader \"Invert\" { Properties { _MainTex (\"\", 2D) = \"white\" {} }"
                                           " SubShader { Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine one - texture } } } }"));
    }
    void TearDown() override
    {
        GetGraphicsResourceReloaders() = m_Reloaders;
        TearDownFrame();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }
    // What the shell does when the system gave it a new context.
    void LoseContext()
    {
        // Framebuffer names belong to a context, so the onscreen framebuffer is set again after
        // the swap, and before the device rebuilds its own objects on the new context.
        ReplaceContext();
        SetOnscreenFramebuffer(s_Framebuffer);
        Device().RecreateAfterContextLoss();
    }

    GraphicsResourceReloaders m_Reloaders;
};

// Quadrants: red bottom left, green bottom right, blue top left, white top right.
// Made as scripts make textures, so the reload after a context loss finds it.
Texture2D* MakeQuadrants()
{
    Texture2D* texture = CreateTexture2DObject(kWakeUpCreatedByCode, kMemTexture);
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    static const uint8_t kColors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    uint8_t* pixel = texture->GetRawImageData();
    // Rows run from the bottom up. The index is 2 for the upper half plus 1 for the right half: x
    // = 3, y = 1 gives 1, green, and x = 0, y = 3 gives 2, blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x, pixel += 4)
        {
            const uint8_t* color = kColors[(y >= 2 ? 2 : 0) + (x >= 2 ? 1 : 0)];
            pixel[0] = color[0];
            pixel[1] = color[1];
            pixel[2] = color[2];
            pixel[3] = 255;
        }
    // Comes after the loop, once all 16 pixels are written.
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}
}

TEST_F(ContextLoss, SkiesBlitsAndFiltersDrawTheSamePixelsAfterTheContextIsMadeAgain)
{
    std::string passes;
    for (const char* color : {"(1,0,0,1)", "(0,1,0,1)", "(0,0,1,1)", "(1,1,0,1)", "(0,1,1,1)", "(1,0,1,1)"})
        passes += std::string(" Pass { ZWrite Off Cull Off Color ") + color + " }";
    Corvid::Material* sky = MakeMaterial(MakeShader("Shader \"Six\" { SubShader {" + passes + " } }"));
    Corvid::Material* copy = MakeMaterial(MakeShader("Shader \"Copy\" { Properties { _MainTex (\"\", 2D) = \"white\" {} }"
                                                     " SubShader { Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } } } }"));
    Texture2D* quadrants = MakeQuadrants();
    Camera* skyCamera = MakeCamera("Sky");
    skyCamera->SetFov(90);
    // The angle is in radians, about 28.6 degrees. With a 90 degree view the picture spans roughly
    // -16 to 74 degrees and crosses the cube's edge at 45, so more than one face of the sky is
    // compared.
    skyCamera->GetGameObject().QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5F));
    Camera* filtered = MakeCamera("Filtered");
    filtered->SetClearFlags(kClearSolidColor);
    filtered->SetBackgroundColor(ColorRGBAf(0.25F, 0.5F, 0.75F, 1));
    filtered->AddImageFilter(ImageFilter{AddComponent<FrameMessageProbe>(filtered->GetGameObject()), &InvertFilter, false, false});

    // Draws one kind of frame and returns the whole target. Used unchanged before and after the
    // loss, so any difference comes from the context.
    const auto draw = [&](const char* what) -> std::vector<uint8_t> {
        const std::string name(what);
        if (name == "sky")
        {
            renderSettings->SetSkyboxMaterial(sky);
            skyCamera->SetClearFlags(kClearSkybox);
            RenderCamera(*skyCamera, kRenderFlagSetRenderTarget, nullptr, "");
            // The sky setting is shared by all cameras; taking it away keeps the other two kinds
            // independent of it.
            renderSettings->SetSkyboxMaterial(nullptr);
        }
        else if (name == "blit")
        {
            // The blit has no camera to choose the target, so the screen is bound by hand.
            RenderTexture::BindAsRenderTarget(nullptr, -1, 0);
            Blit(quadrants, nullptr, copy, -1, true);
        }
        else
            RenderCamera(*filtered, kRenderFlagSetRenderTarget, nullptr, "");
        return ReadTarget();
    };
    const char* const kinds[] = {"sky", "blit", "filter"};
    std::vector<std::vector<uint8_t>> before;
    for (const char* kind : kinds)
    {
        before.push_back(draw(kind));
        // More than 128 of the 256 pixels must be lit; otherwise two blank frames would compare as
        // equal and the test would prove nothing.
        EXPECT_GT(CountLitPixels(before.back()), kSize * kSize / 2) << kind << " draws before the loss";
    }

    LoseContext();
    for (size_t i = 0; i < before.size(); ++i)
    {
        SCOPED_TRACE(kinds[i]);
        const std::vector<uint8_t> after = draw(kinds[i]);
        int differing = 0;
        // Steps by one RGBA pixel. A pixel counts once if red, green or blue is off by more than
        // 2; alpha is ignored.
        for (size_t p = 0; p < after.size(); p += 4)
            differing += std::abs(int(after[p]) - int(before[i][p])) > 2 || std::abs(int(after[p + 1]) - int(before[i][p + 1])) > 2
                    || std::abs(int(after[p + 2]) - int(before[i][p + 2])) > 2;
        EXPECT_EQ(0, differing) << "pixels that differ after the context came back";
    }
    DestroyObjectNow(quadrants);
}
