// Halos and flares as they reach the device: one dynamic chunk per batch, vertices in
// camera space drawn under an identity view, the camera's matrices restored after.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "SpriteTestDevice.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestTexture.h"

CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
const int32_t kFlareShaderFileID = 102;
const int32_t kHaloShaderFileID = 105;

// Each test makes the built-in shaders again under the IDs registered once per program.
InstanceID BuiltinID(const std::string&, int32_t localFileID)
{
    return 2000000 + 2 * localFileID;
}

class SpriteEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<Corvid::GameObject>();
        RegisterTestClass<Corvid::Component>();
        RegisterTestClass<Transform>();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterTestClass<RenderManager>();
        RegisterTestClass<Shader>();
        RegisterTestClass<ScriptMapper>();
        RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
        RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
        RegisterTestClass<TimeManager>();
        RegisterTestClass<TestTexture>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        // The shader runtime and its property names stay for the program: the flare
        // manager resolves its texture name once.
        InitShaderRuntime();
        GetBuiltinResourceManager().InitializeBuiltinResources(&BuiltinID);
    }
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SpriteEnvironment);

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::equal(a.m_Data, a.m_Data + 16, b.m_Data);
}

const uint32_t kSpriteChannels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;

const char* const kSpriteState =
    "Tags { \"ForceSupported\" = \"True\" } Lighting Off ZWrite Off ZTest Always Cull Off Blend One One Fog { Mode Off }"
    " BindChannels { Bind \"vertex\", vertex Bind \"color\", color Bind \"TexCoord\", texcoord }";

// A camera at the origin looking down +z, current for the render manager, with the
// built-in halo and flare shaders and a clock that is not playing (fades jump).
class SpriteDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device.draws.clear();
        device.chunks.refuse = false;
        SetGfxDevice(&device);
        SetWorldPlaying(false);
        renderManager = Keep(NewObject<RenderManager>());
        renderManager->SetOutputRects(Rectf(0, 0, 200, 100));
        SetManagerByIndex(kManagerRenderManager, renderManager);
        renderSettings = Keep(NewObject<RenderSettings>());
        SetManagerByIndex(kManagerRenderSettings, renderSettings);
        time = Keep(NewObject<TimeManager>());
        SetManagerByIndex(kManagerTimeManager, time);
        MakeBuiltinShader(kHaloShaderFileID, std::string("Shader \"Hidden/Internal-Halo\" { SubShader { ") + kSpriteState +
            " Pass { SetTexture [_HaloFalloff] { combine primary } } } }");
        MakeBuiltinShader(kFlareShaderFileID, std::string("Shader \"Hidden/Internal-Flare\" { SubShader { ") + kSpriteState +
            " Pass { SetTexture [_FlareTexture] { combine texture * primary } } } }");

        eye = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        eye->ResetToDefaults();
        for (ClassID classID : {kClassIDTransform, kClassIDCamera})
        {
            Corvid::Component* component = static_cast<Corvid::Component*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            component->ResetToDefaults();
            eye->AttachComponent(*component);
        }
        eye->MakeActive();
        camera = eye->QueryComponent<Camera>();
        camera->SetFar(100.0F);
        renderManager->SetCurrentCamera(camera);
        // Whatever the frame had set: the draws must leave it as it was.
        Matrix4x4SetTranslate(cameraView, Vector3f(0, 0, -3));
        device.SetViewMatrix(cameraView.m_Data);
        device.SetWorldMatrix(cameraWorld.m_Data);
    }
    void TearDown() override
    {
        eye->MakeInactive(0);
        for (int i = eye->CountComponents() - 1; i >= 0; --i)
        {
            Corvid::Component* component = eye->GetComponentAtIndex(i);
            eye->RemoveComponentAtIndex(i);
            DestroyObjectNow(component);
        }
        DestroyObjectNow(eye);
        for (int slot : {kManagerRenderManager, kManagerRenderSettings, kManagerTimeManager})
            SetManagerByIndex(slot, nullptr);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectNow(*it);
        // The managers' own materials go too: they are made again with the next shaders.
        DestroyAllMaterials();
        SetGfxDevice(nullptr);
    }

    static void DestroyAllMaterials()
    {
        std::vector<Object*> materials;
        FindAllDerivedObjectPointers(kClassIDMaterial, &materials, false);
        for (Object* material : materials)
            DestroyObjectNow(material);
    }

    template<class T>
    T* Keep(T* object)
    {
        objects.push_back(object);
        return object;
    }
    void MakeBuiltinShader(int32_t localFileID, const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(kClassIDShader, BuiltinID("", localFileID), kMemBaseObject, kCreationModeNormal));
        shader->ResetToDefaults();
        Keep(shader);
        testing::internal::CaptureStdout();
        shader->SetScriptText(text);
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(shader->IsSupported()) << console;
    }
    void ExpectMatricesRestored()
    {
        EXPECT_TRUE(SameMatrix(cameraView, device.view));
        EXPECT_TRUE(SameMatrix(cameraWorld, device.world));
    }

    // One device for the program: the global property sheet, which lives as long, keeps
    // its built-in texture records in the values of the device current when they were made.
    static SpriteTestDevice& SharedDevice()
    {
        static SpriteTestDevice* shared = new SpriteTestDevice();
        return *shared;
    }

    SpriteTestDevice& device = SharedDevice();
    RenderManager* renderManager = nullptr;
    RenderSettings* renderSettings = nullptr;
    TimeManager* time = nullptr;
    Corvid::GameObject* eye = nullptr;
    Camera* camera = nullptr;
    Matrix4x4f cameraView = Matrix4x4f::identity;
    Matrix4x4f cameraWorld = Matrix4x4f::identity;
    std::vector<Object*> objects;
};

}

TEST_F(SpriteDrawTest, AllHalosACameraSeesAreOneStripDrawnInCameraSpace)
{
    HaloManager halos(kMemBaseObject, kCreationModeNormal);
    halos.WakeUp(kWakeUpCreatedByCode);
    const auto callback = renderManager->GetQueueCallbacks().find(kHaloRenderQueue);
    ASSERT_NE(renderManager->GetQueueCallbacks().end(), callback);
    EXPECT_EQ(&halos, callback->second) << "drawn when the loop reaches the transparent queue 3000";

    const ColorRGBA32 color(200, 100, 50, 255);
    const int far = halos.AddHalo();
    halos.UpdateHalo(far, Vector3f(1, 2, 10), color, 2.0F, 1);
    const int hidden = halos.AddHalo();
    halos.UpdateHalo(hidden, Vector3f(0, 0, 10), color, 1.0F, 4);
    const int near = halos.AddHalo();
    halos.UpdateHalo(near, Vector3f(0, 0, 3), color, 2.0F, 1);
    camera->SetCullingMask(~4u);

    halos.RenderHalos();
    ASSERT_EQ(1u, device.draws.size());
    const SpriteDraw& draw = device.draws[0];
    EXPECT_EQ(kDrawTriangleStrip, draw.mode);
    EXPECT_EQ(kSpriteChannels, draw.channels);
    EXPECT_EQ(3u * 21u, draw.capacity) << "room for every record";
    ASSERT_EQ(2u * 21u, draw.vertices.size()) << "the vertices of the two drawn halos";
    EXPECT_EQ(2 * 19, draw.triangles);
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, draw.view));
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, draw.world));
    ExpectMatricesRestored();

    // Camera space looks down -z; the centre is raised a third of the radius towards the camera.
    EXPECT_FLOAT_EQ(1.0F, draw.vertices[0].position.x);
    EXPECT_FLOAT_EQ(2.0F, draw.vertices[0].position.y);
    EXPECT_FLOAT_EQ(-10.0F + 0.333F * 2.0F, draw.vertices[0].position.z);
    EXPECT_FLOAT_EQ(-1.0F, draw.vertices[2].position.x) << "the ring's left point";
    EXPECT_FLOAT_EQ(-10.0F, draw.vertices[2].position.z);
    EXPECT_EQ(200, draw.vertices[0].color.r);
    // The near one, 1.5 radii away, at half strength.
    EXPECT_FLOAT_EQ(-3.0F, draw.vertices[21 + 2].position.z);
    EXPECT_EQ((200 * 128) >> 8, draw.vertices[21].color.r);
    EXPECT_EQ((255 * 128) >> 8, draw.vertices[41].color.a);

    // A refused chunk draws nothing and leaves the matrices alone.
    device.draws.clear();
    device.chunks.refuse = true;
    halos.RenderHalos();
    EXPECT_TRUE(device.draws.empty());
    ExpectMatricesRestored();

    // A material destroyed under the manager is made again when the level wakes it.
    device.chunks.refuse = false;
    DestroyAllMaterials();
    halos.WakeUp(kWakeUpCreatedByCode);
    halos.RenderHalos();
    EXPECT_EQ(1u, device.draws.size());
}

TEST_F(SpriteDrawTest, AFlareIsAQuadPerElementAlongTheLineToTheViewAxis)
{
    TestTexture* texture = Keep(NewObject<TestTexture>());
    texture->Resize(4, 4);
    Flare* flare = static_cast<Flare*>(AssignNewInstanceID(CORVID_NEW(Flare, kMemBaseObject)(kMemBaseObject, kCreationModeNormal)));
    Keep(flare);
    flare->ResetToDefaults();
    flare->SetTexture(texture);
    std::vector<FlareElement> elements = flare->GetElements();
    elements.push_back(elements[0]);
    elements[1].m_Position = 1.0F;
    elements[1].m_ImageIndex = 1;
    elements[1].m_UseLightColor = false;
    elements[1].m_Color = ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F);
    flare->SetElements(elements);

    FlareManager& flares = FlareManager::Get();
    flares.AddCamera(*camera);
    const ColorRGBAf light(1.0F, 0.5F, 0.25F, 1.0F);
    const int shown = flares.AddFlare();
    flares.UpdateFlare(shown, flare, Vector3f(2, 1, 10), false, 0.5F, light, 1, 0);
    const int outside = flares.AddFlare();
    flares.UpdateFlare(outside, flare, Vector3f(50, 0, 10), false, 1.0F, light, 1, 0);

    struct Case
    {
        const char* what;
        bool fog;
        float brightness;
    };
    // Exponential squared fog of density 0.05 at depth 10 keeps e^-0.25 of the light.
    const Case cases[] = {{"clear", false, 0.5F}, {"fogged", true, 0.5F * std::exp(-0.25F)}};
    for (const Case& c : cases)
    {
        renderSettings->SetUseFog(c.fog);
        renderSettings->SetFogDensity(0.05F);
        device.draws.clear();
        flares.RenderFlares(*camera);
        ASSERT_EQ(1u, device.draws.size()) << c.what << ": the flare outside the view has faded out";
        const SpriteDraw& draw = device.draws[0];
        EXPECT_EQ(kDrawQuads, draw.mode) << c.what;
        EXPECT_EQ(kSpriteChannels, draw.channels) << c.what;
        ASSERT_EQ(8u, draw.vertices.size()) << c.what;
        EXPECT_EQ(4, draw.triangles) << c.what;
        EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, draw.view)) << c.what;
        ExpectMatricesRestored();

        // Half size: brightness x 0.01 x depth x size 0.5, negative in front of the camera.
        const float s = c.brightness * 0.01F * -10.0F * 0.5F;
        const HaloVertex& first = draw.vertices[0];
        EXPECT_NEAR(2.0F - s, first.position.x, 1e-5F) << c.what;
        EXPECT_NEAR(1.0F - s, first.position.y, 1e-5F) << c.what;
        EXPECT_FLOAT_EQ(-10.0F, first.position.z) << c.what;
        // Image 0 of layout 0, inset by half a texel of the 4 x 4 texture, v flipped.
        EXPECT_FLOAT_EQ(1.0F - 0.125F, first.u) << c.what;
        EXPECT_FLOAT_EQ(1.0F - 0.125F, first.v) << c.what;
        EXPECT_EQ(ColorRGBA32(ColorRGBAf(c.brightness, 0.5F * c.brightness, 0.25F * c.brightness, 0.0F)), first.color) << c.what;

        // The element at position 1 sits on the view axis, in its own colour times the brightness.
        const HaloVertex& onAxis = draw.vertices[4];
        EXPECT_NEAR(-s, onAxis.position.x, 1e-5F) << c.what;
        EXPECT_NEAR(-s, onAxis.position.y, 1e-5F) << c.what;
        EXPECT_EQ(ColorRGBA32(ColorRGBAf(0.0F, c.brightness, 0.0F, c.brightness)), onAxis.color) << c.what;
    }
    flares.DeleteFlare(shown);
    flares.DeleteFlare(outside);
    flares.RemoveCamera(*camera);
}
