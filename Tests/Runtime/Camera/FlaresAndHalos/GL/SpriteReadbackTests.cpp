// A light's halo and a flare on Mesa: drawn by the camera's frame over an opaque
// quad, each at the point its source projects to.
#include <array>
#include <string>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GLESOnscreen.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Tests/Support/CameraFrameSupport.h"
#include "Tests/Support/TestTexture.h"

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
// Registered before the frame classes, whose environment sets the registry up.
class SpriteClassesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterClassCallbacks(kClassIDLight, &Light::RegisterClass, &Light::InitializeClass, nullptr);
        RegisterTestClass<HaloManager>();
        RegisterTestClass<TestTexture>();
    }
};
testing::Environment* const s_SpriteClasses = testing::AddGlobalTestEnvironment(new SpriteClassesEnvironment);
}

CORVID_CAMERA_FRAME_CLASSES()

namespace
{
typedef std::array<uint8_t, 4> Pixel;

InstanceID BuiltinID(const std::string&, int32_t localFileID)
{
    return 3000000 + 2 * localFileID;
}

const char* const kSpriteState =
    "Tags { \"ForceSupported\" = \"True\" } Lighting Off ZWrite Off ZTest Always Cull Off Blend One One Fog { Mode Off }"
    " BindChannels { Bind \"vertex\", vertex Bind \"color\", color }";

class SpriteReadback : public CameraFrameFixture<GLES20DeviceFixture>
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetOnscreenFramebuffer(s_Framebuffer);
        SetUpFrame(Device(), kSize, kSize, false);
        GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
        MakeBuiltinShader(105, std::string("Shader \"Hidden/Internal-Halo\" { SubShader { ") + kSpriteState + " Pass { SetTexture [_HaloFalloff] { combine primary } } } }");
        MakeBuiltinShader(102, std::string("Shader \"Hidden/Internal-Flare\" { SubShader { ") + kSpriteState + " Pass { SetTexture [_FlareTexture] { combine primary } } } }");
    }
    void TearDown() override
    {
        SetManagerByIndex(kManagerHaloManager, nullptr);
        TearDownFrame();
        ClearFixedFunctionProgramCaches();
        SetOnscreenFramebuffer(0);
        GLES20DeviceFixture::TearDown();
    }
    void MakeBuiltinShader(int32_t localFileID, const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(kClassIDShader, BuiltinID("", localFileID), kMemBaseObject, kCreationModeNormal));
        shader->ResetToDefaults();
        testing::internal::CaptureStdout();
        shader->SetScriptText(text);
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(shader->IsSupported()) << console;
    }
    // The pixel a world point ahead of the camera at the origin falls on (90 degree view, aspect 1).
    Pixel PixelAt(float x, float y, float z)
    {
        const int px = int((x / z + 1.0F) * 0.5F * float(kSize));
        const int py = int((y / z + 1.0F) * 0.5F * float(kSize));
        return ReadPixel(px, py);
    }
    static void ExpectPixel(const Pixel& expected, const Pixel& actual, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(int(expected[size_t(i)]), int(actual[size_t(i)]), 3) << what << ", channel " << i;
    }
};
}

TEST_F(SpriteReadback, ALightsHaloAndAFlareLightTheirProjectedCentres)
{
    HaloManager* halos = Make<HaloManager>();
    SetManagerByIndex(kManagerHaloManager, halos);

    Camera* camera = MakeCamera();
    camera->SetAspect(1.0F);
    camera->SetFov(90.0F);
    camera->SetClearFlags(kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The flare layer stand-in enables the flare step; its hook is the real layer's.
    AddComponent<FlareLayerStandIn>(camera->GetGameObject())->SetEnabled(true);
    FlareLayer::InitializeClass();
    FlareManager::Get().AddCamera(*camera);

    // An opaque dark red quad filling the view at z = 20, drawn before the transparent queue.
    MaterialRenderer quad(AABB(Vector3f(0, 0, 21), Vector3f(40, 40, 1)), {MakeMaterial(MakeShader("Shader \"Opaque\" { SubShader { Pass { ZTest LEqual Cull Off Color (0.25,0,0,1) } } }"))->GetInstanceID()});

    // A green point light on the left with a halo of half its range (the default halo strength).
    Corvid::GameObject* lamp = MakeGameObject("Lamp");
    lamp->QueryComponent<Transform>()->SetPosition(Vector3f(-5, 0, 10));
    Light* light = AddComponent<Light>(*lamp);
    light->SetType(kLightPoint);
    light->SetColor(ColorRGBAf(0, 1, 0, 1));
    light->SetRange(6.0F);
    light->SetDrawHalo(true);
    lamp->MakeActive();
    light->WakeUp(0);
    ASSERT_EQ(1u, halos->GetHalos().size());

    // A blue flare on the right: one element of half size 4 world units at full brightness.
    TestTexture* texture = Make<TestTexture>();
    Flare* flare = static_cast<Flare*>(AssignNewInstanceID(CORVID_NEW(Flare, kMemBaseObject)(kMemBaseObject, kCreationModeNormal)));
    flare->ResetToDefaults();
    flare->SetTexture(texture);
    std::vector<FlareElement> elements = flare->GetElements();
    elements[0].m_Size = 40.0F;
    elements[0].m_UseLightColor = false;
    elements[0].m_Color = ColorRGBAf(0, 0, 1, 1);
    flare->SetElements(elements);
    const int handle = FlareManager::Get().AddFlare();
    FlareManager::Get().UpdateFlare(handle, flare, Vector3f(5, 0, 10), false, 1.0F, ColorRGBAf(1, 1, 1, 1), 1, 0);

    // Outside play a flare's fade jumps to full in one frame.
    const bool playing = IsWorldPlaying();
    SetWorldPlaying(false);
    SetVisible(*camera, {&quad});
    RenderCamera(*camera, kRenderFlagSetRenderTarget, nullptr, "");
    SetWorldPlaying(playing);

    // The halo's colour is the light's times strength 0.5; both sprites add to the quad.
    ExpectPixel({64, 128, 0, 255}, PixelAt(-5, 0, 10), "the halo's centre");
    ExpectPixel({64, 0, 255, 255}, PixelAt(5, 0, 10), "the flare's centre");
    ExpectPixel({64, 0, 0, 255}, ReadPixel(7, kSize / 2), "between them only the quad");

    FlareManager::Get().DeleteFlare(handle);
    FlareManager::Get().RemoveCamera(*camera);
    DestroyObjectNow(flare);
}
