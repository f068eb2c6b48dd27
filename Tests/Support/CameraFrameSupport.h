/*
 * Sets up just enough of the engine to render one camera frame inside a test and takes it all down
 * again. A global test environment registers the classes once per program. A fixture layered over
 * any test base then installs a graphics device and the frame's managers for each test. Helpers
 * build game objects, cameras, shaders and materials, and teardown finds them again through two
 * lists and a sweep by class ID. SetUpFrame has to run before the helpers, and the device passed
 * to it must outlive TearDownFrame.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestRenderer.h"

// What a camera's frame meets besides the engine's own classes: a script that
// records the render messages, the sky component with its material, the GUI and
// flare layers by their class IDs. A program using this puts
// CORVID_CAMERA_FRAME_CLASSES() in one of its files.
class FrameMessageProbe : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(FrameMessageProbe, Behaviour, 211)
    FrameMessageProbe(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    // SetUpFrame fills no update manager slot, so joining and leaving do nothing here; the same
    // holds for the three classes below.
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
    // Runs as the class's initialize callback, which the environment passes in explicitly. Without
    // it the probe would have no handlers and its events would stay empty.
    static void InitializeClass()
    {
        AddMessageCallback(kClassID, kOnPreRender, [](Object* r, int, MessageData&) { Record(r, "OnPreRender"); }, kNoMessageArgument);
        AddMessageCallback(kClassID, kOnPostRender, [](Object* r, int, MessageData&) { Record(r, "OnPostRender"); }, kNoMessageArgument);
    }
    // The cast is unchecked. It holds because both callbacks are registered under this class's own
    // ID.
    static void Record(Object* receiver, const char* what)
    {
        FrameMessageProbe& probe = *static_cast<FrameMessageProbe*>(receiver);
        // Recorded before the hook runs, so a hook that looks at events already finds the current
        // message at the end.
        probe.events.push_back(what);
        if (probe.onMessage)
            probe.onMessage(what);
    }
    std::vector<std::string> events;
    // Called synchronously inside the message, so a test can look at the state in the middle of a
    // frame. May be left empty.
    std::function<void(const std::string&)> onMessage;
};

class SkyStandIn : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(SkyStandIn, Behaviour, 45)
    SkyStandIn(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
    // Resolved anew each time the environment's skybox reader is called, so a test may assign it
    // after the component is made.
    PPtr<Corvid::Material> material;
};

class GUILayerStandIn : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(GUILayerStandIn, Behaviour, 92)
    GUILayerStandIn(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
};

class FlareLayerStandIn : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(FlareLayerStandIn, Behaviour, 124)
    FlareLayerStandIn(MemoryLabel label, CreationMode mode) : Behaviour(label, mode) {}
    void JoinUpdateManager() override {}
    void LeaveUpdateManager() override {}
};

class CameraFrameEnvironment : public testing::Environment
{
public:
    // extra registers a program's own classes before the registry is built.
    explicit CameraFrameEnvironment(void (*extra)() = nullptr) : m_Extra(extra) {}
    // Order matters: class registrations come first, then the registry is built from them, and the
    // message tables are built last, when the classes' message callbacks can be included.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterTestClass<Transform>();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterTestClass<RenderManager>();
        RegisterTestClass<Corvid::Scene>();
        RegisterTestClass<Shader>();
        RegisterTestClass<ScriptMapper>();
        RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
        RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
        RegisterTestClass<Texture>();
        RegisterTestClass<RenderTexture>();
        RegisterTestClass<Texture2D>();
        RegisterTestClass<TimeManager>();
        RegisterTestClass<QualitySettings>();
        RegisterClassCallbacks(FrameMessageProbe::kClassID, &FrameMessageProbe::RegisterClass, &FrameMessageProbe::InitializeClass, nullptr);
        RegisterTestClass<SkyStandIn>();
        RegisterTestClass<GUILayerStandIn>();
        RegisterTestClass<FlareLayerStandIn>();
        if (m_Extra != nullptr)
            m_Extra();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        // The engine hands over a plain component and the cast is unchecked, so the sky component
        // of a frame has to be a SkyStandIn. The lambda captures nothing and stays installed for
        // the whole program.
        Camera::SetSkyboxMaterialReader([](Corvid::Component& sky) { return static_cast<SkyStandIn&>(sky).material.Resolve(); });
    }

private:
    void (*m_Extra)();
};

// A test renderer with material slots (instance IDs, none for an empty slot) that
// tells the test of each draw before drawing its front face.
class MaterialRenderer : public TestRenderer
{
public:
    MaterialRenderer(const AABB& bounds, const std::vector<InstanceID>& slots) : TestRenderer(bounds)
    {
        // Slot order and duplicates are kept: IDs {5, none, 5} give three materials with the
        // middle one empty.
        for (InstanceID slot : slots)
            materials.push_back(PPtr<Corvid::Material>::FromInstanceID(slot));
    }
    void Render(int subsetIndex, const ChannelAssigns& channels) override
    {
        // Runs before the base class draws, so the hook sees the device as it was prepared for
        // this subset. The check is needed because calling an empty std::function throws.
        if (onRender)
            onRender(subsetIndex, channels);
        TestRenderer::Render(subsetIndex, channels);
    }
    std::function<void(int, const ChannelAssigns&)> onRender;
};

// The managers of one camera frame in their slots, the given device current with the
// shader runtime, the temporary texture pool and render textures usable. Everything
// made through it is destroyed afterwards.
template<class Base>
class CameraFrameFixture : public Base
{
protected:
    // standInCaps: render textures of every format and size, shader level 30; else the device's own.
    void SetUpFrame(GfxDevice& device, float windowWidth, float windowHeight, bool standInCaps = true)
    {
        // Without standInCaps the capabilities are not touched, so the caller must have filled
        // them for its device beforehand.
        if (standInCaps)
        {
            ResetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.hasRenderToTexture = true;
            caps.npotSupport = 2;
            caps.shaderCapsLevel = 30;
            caps.maxRenderTextureSize = 4096;
            for (bool& supported : caps.supportsRenderTextureFormat)
                supported = true;
        }
        // The device is current before the shader runtime and the buffer manager start, and
        // teardown lets go of it only after both are cleaned up. It is borrowed, not owned.
        SetGfxDevice(&device);
        InitShaderRuntime();
        InitRenderBufferManager();
        // The slots and the members only point at the managers; Make records them, and that record
        // is what destroys them.
        renderManager = Make<RenderManager>();
        renderManager->SetOutputRects(Rectf(0, 0, windowWidth, windowHeight));
        SetManagerByIndex(kManagerRenderManager, renderManager);
        SetManagerByIndex(kManagerScene, Make<Corvid::Scene>());
        renderSettings = Make<RenderSettings>();
        SetManagerByIndex(kManagerRenderSettings, renderSettings);
        mapper = Make<ScriptMapper>();
        SetManagerByIndex(kManagerScriptMapper, mapper);
        time = Make<TimeManager>();
        SetManagerByIndex(kManagerTimeManager, time);
        quality = Make<QualitySettings>();
        SetManagerByIndex(kManagerQualitySettings, quality);
    }
    // Game objects go first, while the managers they may call on leaving the scene are still in
    // their slots. The lists are not emptied, so this runs once per fixture object.
    void TearDownFrame()
    {
        for (Corvid::GameObject* gameObject : m_GameObjects)
        {
            // Deactivated first, as the engine destroys them: renderers leave the scene.
            gameObject->SetActiveRecursively(false);
            // Counted down because removing index i leaves the lower indices valid. With three
            // components the order is 2, 1, 0; counting up would skip the one that slides into the
            // freed place.
            for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
            {
                Corvid::Component* component = gameObject->GetComponentAtIndex(i);
                // Detached before it is destroyed, so the game object never holds a pointer to a
                // dead component.
                gameObject->RemoveComponentAtIndex(i);
                DestroyObjectNow(component);
            }
            DestroyObjectNow(gameObject);
        }
        GetRenderBufferManager().DestroyAll();
        CleanupRenderBufferManager();
        // Emptied before the managers are destroyed, so a lookup during destruction finds null and
        // not a dead object.
        for (int slot : {kManagerRenderManager, kManagerScene, kManagerRenderSettings, kManagerScriptMapper, kManagerTimeManager, kManagerQualitySettings})
            SetManagerByIndex(slot, nullptr);
        // Newest first, so objects a test made go before the managers, and the render manager goes
        // last.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        // MakeShader and MakeMaterial record nothing, so this sweep is what destroys their
        // objects. It takes in every material and shader alive, including those made elsewhere.
        // Materials go first because they refer to shaders.
        for (ClassID classID : {kClassIDMaterial, kClassIDShader})
        {
            // Collected in full before the first is destroyed, so the search does not run over a
            // registry that is changing.
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
                if (object != Shader::GetDefaultShader())
                    DestroyObjectNow(object);
        }
        Shader::DestroyErrorShader();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // The result belongs to the fixture and must not be destroyed by the test. Components go
    // through AddComponent instead.
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    // Created by class ID, so T must be registered, through extra if it is a program's own class.
    // It is not recorded: teardown reaches it through its game object, which should therefore come
    // from MakeGameObject.
    template<class T>
    T* AddComponent(Corvid::GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        component->ResetToDefaults();
        gameObject.AttachComponent(*component);
        return component;
    }
    // Comes with a Transform but is not activated here; the caller does that after adding its
    // components, as MakeCamera does.
    Corvid::GameObject* MakeGameObject(const char* name)
    {
        Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        AddComponent<Transform>(*gameObject);
        m_GameObjects.push_back(gameObject);
        return gameObject;
    }
    // Active and enabled, so the render manager knows it.
    Camera* MakeCamera(const char* name = "Camera")
    {
        Corvid::GameObject* gameObject = MakeGameObject(name);
        Camera* camera = AddComponent<Camera>(*gameObject);
        gameObject->MakeActive();
        return camera;
    }
    // A shader from text; a name enters it into the script mapper.
    Shader* MakeShader(const std::string& text, const char* mapperName = nullptr)
    {
        Shader* shader = NewObject<Shader>();
        // The instance ID exists before the text is set, so the name can be entered first. A name
        // needs the mapper that SetUpFrame makes.
        if (mapperName != nullptr)
            mapper->AddShader(shader->GetInstanceID(), mapperName);
        // Holds back what compiling prints, so it shows only if the check fails. GoogleTest allows
        // one stdout capture at a time, so the caller must not have one open.
        testing::internal::CaptureStdout();
        shader->SetScriptText(text);
        const std::string console = testing::internal::GetCapturedStdout();
        // Does not end the test: an unsupported shader is reported and still returned.
        EXPECT_TRUE(shader->IsSupported()) << console;
        return shader;
    }
    Corvid::Material* MakeMaterial(Shader* shader)
    {
        Corvid::Material* material = NewObject<Corvid::Material>();
        material->SetShader(shader);
        return material;
    }
    // The camera sees exactly these renderers.
    static void SetVisible(Camera& camera, std::vector<TestRenderer*> renderers)
    {
        VisibleNodes& visible = camera.GetVisibleNodes();
        // Drops what the camera's own list held, so an empty argument leaves nothing visible. The
        // list keeps plain pointers, and the renderers must live until the frame is drawn.
        visible.resize_uninitialized(0);
        for (TestRenderer* renderer : renderers)
            visible.push_back(VisibleNode{renderer->UpdatedTransformInfo(), renderer, 1.0F});
    }

    // These five are null until SetUpFrame and no longer valid after TearDownFrame.
    RenderManager* renderManager = nullptr;
    RenderSettings* renderSettings = nullptr;
    ScriptMapper* mapper = nullptr;
    TimeManager* time = nullptr;
    QualitySettings* quality = nullptr;

private:
    std::vector<Object*> m_Objects;
    std::vector<Corvid::GameObject*> m_GameObjects;
};

// The four classes' bodies and the environment, once per program; the second form
// registers the program's own classes through extra as well.
#define CORVID_CAMERA_FRAME_CLASSES_WITH(extra) \
    CORVID_IMPLEMENT_CLASS(FrameMessageProbe) \
    CORVID_IMPLEMENT_CLASS(SkyStandIn) \
    CORVID_IMPLEMENT_CLASS(GUILayerStandIn) \
    CORVID_IMPLEMENT_CLASS(FlareLayerStandIn) \
    testing::Environment* const g_CameraFrameEnvironment = testing::AddGlobalTestEnvironment(new CameraFrameEnvironment(extra));
// GoogleTest takes ownership of the environment, which is added during static initialization,
// before main runs the tests. With nullptr the step for extra classes is skipped.
#define CORVID_CAMERA_FRAME_CLASSES() CORVID_CAMERA_FRAME_CLASSES_WITH(nullptr)
