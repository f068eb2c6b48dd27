/*
 * Registers the engine classes that the light tests create by class ID, once for the whole test
 * program, and sets up and clears the state around each LightTest. The environment's SetUp has to
 * finish before the first object is created, because CreateObjectOfClass works from the registry
 * it fills. LightTest::SetUp then installs the recording device and fresh render settings. The
 * Make helpers note what they create in two lists, one for game objects and one for other objects,
 * and TearDown destroys both before the render settings and the device go.
 */
#include "LightTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestTexture.h"

using Corvid::GameObject;

CORVID_IMPLEMENT_CLASS(CubeCookieStandIn)
CORVID_IMPLEMENT_CLASS(TestTexture)

namespace
{
class LightEnvironment : public ::testing::Environment
{
public:
    // googletest runs this once before the first test and owns the environment object handed to
    // AddGlobalTestEnvironment, so nothing here is repeated per test or deleted by hand.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDLight, &Light::RegisterClass, &Light::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterTestClass<RenderManager>();
        RegisterTestClass<Shader>();
        RegisterTestClass<ScriptMapper>();
        RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
        RegisterTestClass<LightmapSettings>();
        RegisterTestClass<CubeCookieStandIn>();
        RegisterTestClass<Texture>();
        RegisterTestClass<TestTexture>();
        // The lit frames: a camera's frame with mesh renderers.
        RegisterTestClass<RenderTexture>();
        RegisterTestClass<TimeManager>();
        RegisterTestClass<QualitySettings>();
        RegisterTestClass<Corvid::Scene>();
        RegisterTestClass<BuildSettings>();
        RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDRenderer, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDMeshRenderer, &MeshRenderer::RegisterClass, &MeshRenderer::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDMeshFilter, &MeshFilter::RegisterClass, &MeshFilter::InitializeClass, nullptr);
        // These four steps follow the last registration, so they cover the classes listed above. A
        // test that needs a further engine class has to have it registered before this point.
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new LightEnvironment);
}

void LightTest::SetUp()
{
    // The device is a member of the fixture, so each test starts with an empty trace, zeroed light
    // slots and a lightsInUse of -1.
    SetGfxDevice(&device);
    // Four stays below the eight slots the test device keeps. The vertex-lit loop test depends on
    // this value: it makes six lights and expects SetLight calls for slots 0 to 3 only.
    GetGraphicsCaps().maxLights = 4;
    // The keyword set is global and outlives a test, so bits left by an earlier one would upset
    // the mask checks.
    GetGlobalShaderKeywords().Reset();
    renderSettings = static_cast<RenderSettings*>(CreateObjectOfClass(kClassIDRenderSettings, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    renderSettings->ResetToDefaults();
    // Manager() takes the light manager from these settings, so they are in their slot before a
    // test makes its first light.
    SetManagerByIndex(kManagerRenderSettings, renderSettings);
}

// Lights are destroyed while the render settings still sit in their manager slot, and the device
// is unset last, so an object that gives something back on destruction can still reach both.
void LightTest::TearDown()
{
    for (GameObject* gameObject : made)
    {
        // Going from the last index down keeps the remaining indices valid while components are
        // removed. Each component is detached before it is destroyed, so the game object never
        // holds a pointer to a dead one.
        for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
        {
            Corvid::Component* component = gameObject->GetComponentAtIndex(i);
            gameObject->RemoveComponentAtIndex(i);
            DestroyObjectNow(component);
        }
        DestroyObjectNow(gameObject);
    }
    made.clear();
    // These textures may be cookies of the lights above, so they go after them.
    for (Object* object : madeObjects)
        DestroyObjectNow(object);
    madeObjects.clear();
    SetManagerByIndex(kManagerRenderSettings, nullptr);
    DestroyObjectNow(renderSettings);
    SetGfxDevice(nullptr);
}

// The body lives here and not in the header, so other test files can link only the types
// instantiated below. A new type needs its own line there.
template<class T>
T* LightTest::MakeObject()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    madeObjects.push_back(object);
    return object;
}
template TestTexture* LightTest::MakeObject<TestTexture>();
template CubeCookieStandIn* LightTest::MakeObject<CubeCookieStandIn>();

GameObject* LightTest::MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    made.push_back(gameObject);
    if (active)
        gameObject->MakeActive();
    return gameObject;
}

// The game object starts inactive so that the transform, the defaults and the type are in place
// before the light is activated. It is recorded in the made list through MakeGameObject, and the
// light is destroyed with it as one of its components.
Light* LightTest::MakeLight(int type, const Vector3f& position, const Quaternionf& rotation, bool active)
{
    GameObject* gameObject = MakeGameObject("Light", false);
    Transform* transform = gameObject->QueryComponent<Transform>();
    transform->SetPositionAndRotation(position, rotation);
    Light* light = static_cast<Light*>(CreateObjectOfClass(kClassIDLight, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    light->ResetToDefaults();
    light->SetType(type);
    gameObject->AttachComponent(*light);
    if (active)
        gameObject->MakeActive();
    // This runs for an inactive light as well. Several tests change the range or angle later and
    // call WakeUp(0) again, which makes the light rebuild its device record.
    light->WakeUp(0);
    return light;
}
