/*
 * Builds the small world that camera tests run in. A global environment registers the classes,
 * message IDs and handler tables once, and the CameraTest fixture then gives each test its own
 * render manager and scene. The helper methods create game objects, cameras and target textures
 * through the class registry and note them in made and madeObjects. TearDown destroys from those
 * lists, so a test need not free what the helpers return.
 */
#include "CameraTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

using Corvid::GameObject;

CORVID_IMPLEMENT_CLASS(CameraMessageProbe)
CORVID_IMPLEMENT_CLASS(SkyboxStandIn)
CORVID_IMPLEMENT_CLASS(TargetTextureStandIn)
CORVID_IMPLEMENT_CLASS(RendererStandIn)

namespace
{
// Registered only for CameraMessageProbe, which is what makes the cast of the receiver valid. A
// probe without a function set ignores the message.
void RunPreCull(Object* receiver, int, MessageData&)
{
    CameraMessageProbe& probe = *static_cast<CameraMessageProbe*>(receiver);
    if (probe.onPreCull)
        probe.onPreCull();
}

// The services are handed over by address, so they sit in static storage. Only the collecting of
// child game objects is provided.
const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};

class CameraEnvironment : public ::testing::Environment
{
public:
    // The order matters. Class callbacks have to be registered before InitializeClassRegistry
    // works on them, and the handler tables come after the message IDs and the class
    // initialization, because functions such as CameraMessageProbe::InitializeClass add the
    // handlers that the tables are built from.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDRenderManager, &RenderManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDScene, &Corvid::Scene::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(CameraMessageProbe::kClassID, &CameraMessageProbe::RegisterClass, &CameraMessageProbe::InitializeClass, nullptr);
        RegisterClassCallbacks(TargetTextureStandIn::kClassID, &TargetTextureStandIn::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(RendererStandIn::kClassID, &RendererStandIn::RegisterClass, nullptr, nullptr);
        Corvid::Scene::SetRendererCast([](Object& object) -> BaseRenderer* { return &static_cast<RendererStandIn&>(object).renderer; });
        RegisterClassCallbacks(SkyboxStandIn::kClassID, &SkyboxStandIn::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDShader, &Shader::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDScriptMapper, &ScriptMapper::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
        RegisterClassCallbacks(kClassIDRenderSettings, &RenderSettings::RegisterClass, &RenderSettings::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTexture2D, &Texture2D::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDLightmapSettings, &LightmapSettings::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetGameObjectServices(&kServices);
    }
    void TearDown() override { SetGameObjectServices(nullptr); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new CameraEnvironment);
}

// Runs during class setup, before the tables are built; a callback added later would need another
// build.
void CameraMessageProbe::InitializeClass()
{
    AddMessageCallback(kClassID, kOnPreCull, &RunPreCull, kNoMessageArgument);
}

// The managers are registered by raw pointer while the fixture keeps ownership, so TearDown has to
// unregister them before it frees them.
void CameraTest::SetUp()
{
    renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
    renderManager->SetOutputRects(Rectf(0, 0, 200, 100));
    SetManagerByIndex(kManagerRenderManager, renderManager.get());
    scene = std::make_unique<Corvid::Scene>(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerScene, scene.get());
}

// Takes things down from the users to what they use: components, their game objects, the other
// objects such as target textures, then the scene and the render manager. Both managers are still
// registered while the cameras are destroyed.
void CameraTest::TearDown()
{
    for (GameObject* gameObject : made)
    {
        // Counts down because a removal shifts the components behind it. With three components the
        // indices are 2, 1, 0, and none is skipped.
        for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
        {
            // The pointer is fetched before the removal, and the removal comes before the
            // destruction, so the game object does not hold a dead component.
            Corvid::Component* component = gameObject->GetComponentAtIndex(i);
            gameObject->RemoveComponentAtIndex(i);
            DestroyObjectNow(component);
        }
        DestroyObjectNow(gameObject);
    }
    made.clear();
    for (Object* object : madeObjects)
        DestroyObjectNow(object);
    madeObjects.clear();
    // The slot is emptied first, so that nothing can find the scene through it while it is being
    // destroyed.
    SetManagerByIndex(kManagerScene, nullptr);
    scene.reset();
    SetManagerByIndex(kManagerRenderManager, nullptr);
    renderManager.reset();
}

// T::kClassID selects the class that is created, which makes the cast valid. The class has to be
// registered in CameraEnvironment, because the result is used at once. Defaults are set before the
// component is attached.
template<class T>
T* CameraTest::AddComponent(GameObject& gameObject)
{
    T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    component->ResetToDefaults();
    gameObject.AttachComponent(*component);
    return component;
}
// The template body lives in this source file, so other test files can link only against the types
// listed here. A new component type needs its own line; Transform is used only below and needs
// none.
template Camera* CameraTest::AddComponent<Camera>(GameObject&);
template CameraMessageProbe* CameraTest::AddComponent<CameraMessageProbe>(GameObject&);
template SkyboxStandIn* CameraTest::AddComponent<SkyboxStandIn>(GameObject&);

// Each game object gets a Transform before it can become active. It is entered in made, so it must
// not also be destroyed by the test.
GameObject* CameraTest::MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    AddComponent<Transform>(*gameObject);
    made.push_back(gameObject);
    if (active)
        gameObject->MakeActive();
    return gameObject;
}

// The game object stays inactive until the camera is attached and its depth is set, so activation
// already sees the final depth.
Camera* CameraTest::MakeCamera(const char* name, float depth, bool active)
{
    GameObject* gameObject = MakeGameObject(name, false);
    Camera* camera = AddComponent<Camera>(*gameObject);
    camera->SetDepth(depth);
    if (active)
        gameObject->MakeActive();
    return camera;
}

// The texture is not a component and would be missed by the loop over game objects, so it goes
// into madeObjects. The camera refers to it by instance ID.
Camera* CameraTest::MakeTextureCamera(const char* name, float depth)
{
    Object* texture = CreateObjectOfClass(kClassIDRenderTexture, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    madeObjects.push_back(texture);
    Camera* camera = MakeCamera(name, depth, false);
    camera->SetTargetTexture(CameraTargetTexture{texture->GetInstanceID()});
    // Activation was held back above so that the camera already has its target texture when it
    // becomes active.
    camera->GetGameObject().MakeActive();
    return camera;
}

// Keeps the order of the container, so tests can compare it with the expected order of names. A
// camera that no longer resolves shows as "gone" and keeps its place, so the number of entries
// stays the same.
std::vector<std::string> CameraNames(const RenderManager::CameraContainer& cameras)
{
    std::vector<std::string> names;
    for (const PPtr<Camera>& camera : cameras)
        names.push_back(camera.Resolve() != nullptr ? camera->GetGameObject().GetName() : "gone");
    return names;
}
