/*
 * Supplies component classes that log what happens to them and a program-wide test environment
 * that readies the class registry, messages, managers and game-object services. The recording
 * classes append strings to the shared g_Events list, so a test can compare the exact order of
 * hooks, messages and updates across several objects. SceneEnvironment installs kTestServices,
 * through which scene code adds components, creates objects and lists children; the children come
 * from the shared g_Children map, which tests fill. Both globals live for the whole run, so a test
 * must not assume that they start empty.
 */
#include "SceneTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Misc/NotificationManager.h"

namespace TestScene
{
CORVID_IMPLEMENT_CLASS(RecordingComponent)
CORVID_IMPLEMENT_CLASS(TestBehaviour)

std::vector<std::string> g_Events;
std::map<GameObject*, std::vector<GameObject*>> g_Children;

void RecordingComponent::Record(const std::string& event)
{
    g_Events.push_back(std::string(GetName()) + ":" + event);
}

void RecordingComponent::OnMessageMaskChanged(int newMask) { Record("MaskChanged " + std::to_string(newMask)); }
void RecordingComponent::OnWillDestroy() { Record("WillDestroy"); }
void RecordingComponent::OnDeactivate(int mode) { Record("Deactivate " + std::to_string(mode)); }
void RecordingComponent::WakeUp(int mode)
{
    // Records the active flag too: recursive activation sets every flag before waking anything.
    GameObject* gameObject = GetGameObjectPtr();
    // Mode 2 on an active game object gives "WakeUp 2 active"; without a game object, or with an
    // inactive one, the suffix is left out.
    Record("WakeUp " + std::to_string(mode) + (gameObject != nullptr && gameObject->IsActive() ? " active" : ""));
}

namespace
{
// The cast is unchecked. It relies on PostInitialize registering this function for
// RecordingComponent's own class ID.
void RecordMessage(Object* receiver, int messageID, MessageData& data)
{
    RecordingComponent& component = *static_cast<RecordingComponent*>(receiver);
    // The message is recorded before the hook runs, so events that the hook itself causes land
    // after it in g_Events.
    component.Record(GetMessageHandler().GetMessageName(messageID));
    if (component.onMessage != nullptr)
        component.onMessage(component);
}
}

// Passed to the registry in SetUp as the post-initialization callback, so it runs after the
// message identifiers exist and before the handler tables are built.
void RecordingComponent::PostInitialize()
{
    AddMessageCallback(kClassID, kOnDidAddComponent, &RecordMessage, kClassIDComponent);
    AddMessageCallback(kClassID, kOnLayersChanged, &RecordMessage, 0);
}

// Both the manager and the key are read at the time of the call. LeaveUpdateManager chooses its
// manager the same way, so a test must not change manager between joining and leaving, or the
// removal goes to a manager that never got the node.
void TestBehaviour::JoinUpdateManager()
{
    ++joinCount;
    (manager != nullptr ? *manager : GetBehaviourManager()).InsertPending(m_Node, orderKey);
}

void TestBehaviour::LeaveUpdateManager()
{
    ++leaveCount;
    (manager != nullptr ? *manager : GetBehaviourManager()).RemoveBehaviour(m_Node);
}

void TestBehaviour::FixedUpdate()
{
    g_Events.push_back(std::string(GetName()) + ":FixedUpdate");
}

void TestBehaviour::LateUpdate()
{
    g_Events.push_back(std::string(GetName()) + ":LateUpdate");
}

void TestBehaviour::Update()
{
    // Counted before the hook, so onUpdate sees 1 during the first update. The hook comes last,
    // and nothing here uses the object after it returns.
    ++updateCount;
    g_Events.push_back(std::string(GetName()) + ":Update");
    if (onUpdate != nullptr)
        onUpdate(*this);
}

// Does not call MakeActive, so the caller decides when activation happens.
GameObject* NewGameObject(const char* name)
{
    GameObject* gameObject = NewObject<GameObject>();
    gameObject->SetName(name);
    return gameObject;
}

void DestroyGameObject(GameObject* gameObject)
{
    // Announces the destruction while all components are still attached.
    gameObject->WillDestroyGameObject();
    while (gameObject->CountComponents() > 0)
    {
        // The pointer is fetched before the removal, because afterwards index 0 names the next
        // component. With three components, index 0 is emptied three times.
        Component* component = gameObject->GetComponentAtIndex(0);
        gameObject->RemoveComponentAtIndex(0);
        // Detached first, so the game object never lists a destroyed component.
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
}

namespace
{
// Returns null for a class that cannot be created, and fills error only if the caller passed one.
// The class ID must belong to a Component, since the casts are unchecked.
Component* TestAddComponent(GameObject& gameObject, ClassID classID, Object*, std::string* error)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreationModeNormal);
    if (object == nullptr)
    {
        if (error != nullptr)
            *error = "Can't add component because class " + std::to_string(classID) + " doesn't exist!";
        return nullptr;
    }
    // Defaults are set before attaching, so they are in place when AttachComponent runs.
    object->ResetToDefaults();
    gameObject.AttachComponent(*static_cast<Component*>(object));
    return static_cast<Component*>(object);
}

// The name becomes an ID first, so a failure message shows the number and not className.
Component* TestAddComponentByName(GameObject& gameObject, const char* className, std::string* error)
{
    return TestAddComponent(gameObject, ClassNameToClassID(className), nullptr, error);
}

GameObject* TestCreateGameObjectWithComponents(const char* name, const char* firstClassName, ...)
{
    GameObject* gameObject = NewGameObject(name);
    std::string error;
    TestAddComponentByName(*gameObject, firstClassName, &error);
    // Activated after the component is added, so that activation reaches it too.
    gameObject->MakeActive();
    return gameObject;
}

// Appends to children and keeps what is already there. Using find avoids creating an empty
// g_Children entry for an object without children.
void TestCollectChildren(GameObject& gameObject, std::vector<GameObject*>& children)
{
    auto it = g_Children.find(&gameObject);
    if (it != g_Children.end())
        children.insert(children.end(), it->second.begin(), it->second.end());
}

// The initializers follow the field order of GameObjectServices. Static storage keeps the table
// valid for as long as it is installed.
const GameObjectServices kTestServices = {&TestAddComponent, &TestAddComponentByName, &TestCreateGameObjectWithComponents, &TestCollectChildren};

class SceneEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this once, before the first test.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDTagManager, &TagManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNotificationManager, &NotificationManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDCollider, &Collider::RegisterClass, &Collider::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDBoxCollider, &BoxCollider::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDSphereCollider, &SphereCollider::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(RecordingComponent::kClassID, &RecordingComponent::RegisterClass, &RecordingComponent::PostInitialize, nullptr);
        RegisterClassCallbacks(TestBehaviour::kClassID, &TestBehaviour::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        ResolveManagerClassIDs();
        // Order matters here: the callbacks add message handlers, so they need the identifiers set
        // up above and must finish before the handler tables are built.
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        RegisterDefaultTagsAndLayers();

        // The managers are objects of classes registered above, so they are created only once the
        // registry is ready.
        SetManagerByIndex(kManagerNotificationManager, NewObject<NotificationManager>());
        SetManagerByIndex(kManagerTagManager, NewObject<TagManager>());
        SetGameObjectServices(&kTestServices);
    }

    void TearDown() override
    {
        SetGameObjectServices(nullptr);
        Behaviour::CleanupClass();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new SceneEnvironment);
}
}
