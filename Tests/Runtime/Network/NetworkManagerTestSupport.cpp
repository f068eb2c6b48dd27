/*
 * Sets up the engine parts that the network tests run on and the helpers they share. A global test
 * environment registers the classes and message handlers once for the whole program. Each test
 * then gets a fresh time manager, network manager and listener object from SetUp, with the
 * managers installed in their global slots, and TearDown destroys them. Notifications that reach
 * the listener become text lines in one shared vector, which the tests read to see what the
 * manager announced and in which order.
 */
#include "NetworkManagerTestSupport.h"

#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Support/EngineObjects.h"

CORVID_IMPLEMENT_CLASS(NetworkListener)

std::vector<std::string>& NetworkNotifications()
{
    // The vector lives as long as the program and is shared by all tests, which is why SetUp
    // clears it.
    static std::vector<std::string> notifications;
    return notifications;
}

namespace
{
// A function address carries no state, so the message name is a template argument and each message
// gets its own instance. RecordInt<kPlayerConnected> with the value 1 records "OnPlayerConnected
// 1".
template<const char* Name>
void RecordInt(Object*, int, MessageData& data)
{
    NetworkNotifications().push_back(std::string(Name) + " " + std::to_string(data.GetInt()));
}

void RecordConnectedToServer(Object*, int, MessageData&)
{
    NetworkNotifications().push_back("OnConnectedToServer");
}

// A string literal cannot be a template argument, but a named array with static storage can.
constexpr char kPlayerConnected[] = "OnPlayerConnected";
constexpr char kPlayerDisconnected[] = "OnPlayerDisconnected";
constexpr char kDisconnectedFromServer[] = "OnDisconnectedFromServer";
constexpr char kFailedToConnect[] = "OnFailedToConnect";

class NetworkManagerEnvironment : public ::testing::Environment
{
public:
    // The order matters: classes are registered before the registry is initialized, and the
    // message identifiers exist before the post-init callbacks that refer to them.
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTimeManager, &TimeManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNetworkView, &NetworkView::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNetworkManager, &NetworkManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(NetworkListener::kClassID, &NetworkListener::RegisterClass, &NetworkListener::PostInitialize, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        // Comes last so that the callbacks added by NetworkListener::PostInitialize are in the
        // tables.
        BuildMessageHandlerTables();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new NetworkManagerEnvironment);
}

// Callbacks are added for the class, not for an instance, so this belongs to the one-time setup.
// The argument kind has to agree with the recorder: RecordInt reads an int from the message, while
// the connect message carries none.
void NetworkListener::PostInitialize()
{
    AddMessageCallback(kClassID, kOnPlayerConnected, &RecordInt<kPlayerConnected>, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnPlayerDisconnected, &RecordInt<kPlayerDisconnected>, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnDisconnectedFromServer, &RecordInt<kDisconnectedFromServer>, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnFailedToConnect, &RecordInt<kFailedToConnect>, kIntMessageArgument);
    AddMessageCallback(kClassID, kOnConnectedToServer, &RecordConnectedToServer, kNoMessageArgument);
}

void DestroyWithComponents(Corvid::GameObject& gameObject)
{
    gameObject.WillDestroyGameObject();
    // Index 0 is taken every time because removal shortens the list. Each component is detached
    // before it is destroyed, so the game object never holds a pointer to a dead one.
    while (gameObject.CountComponents() > 0)
    {
        Corvid::Component* component = gameObject.GetComponentAtIndex(0);
        gameObject.RemoveComponentAtIndex(0);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(&gameObject);
}

void DestroyGameObjectsBut(const Corvid::GameObject* spared)
{
    std::vector<Object*> objects;
    // The pointers are collected before anything is destroyed, so the search is over by the time
    // objects start to disappear.
    FindAllDerivedObjectPointers(kClassIDGameObject, &objects, false);
    for (Object* object : objects)
        if (object != spared)
            DestroyWithComponents(*static_cast<Corvid::GameObject*>(object));
}

NetSystemAddress LoopbackAt(uint16_t port)
{
    NetSystemAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = port;
    return address;
}

MessageBytes& MessageBytes::View(const NetworkViewID& id)
{
    WriteViewID(id, stream);
    return *this;
}

void NetworkManagerTest::SetUp()
{
    NetworkNotifications().clear();
    m_Time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerTimeManager, m_Time);
    m_Manager = static_cast<NetworkManager*>(CreateObjectOfClass(kClassIDNetworkManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerNetworkManager, m_Manager);
    m_Listener = NewObject<Corvid::GameObject>("Listener");
    NetworkListener* listener = NewObject<NetworkListener>();
    m_Listener->AttachComponent(*listener);
    m_Listener->MakeActive();
}

// The listener goes while both managers still exist. The network manager's slot is emptied before
// the object is destroyed, so that a lookup through the slot cannot return a dead manager.
void NetworkManagerTest::TearDown()
{
    DestroyWithComponents(*m_Listener);
    SetManagerByIndex(kManagerNetworkManager, nullptr);
    DestroyObjectNow(m_Manager);
    DestroyObjectNow(m_Time);
    // The clock setting is global, so a test that switched to virtual time must not pass it on to
    // the next one.
    PlatformUseVirtualClock(false);
}

// Goes straight to the dispatcher without a socket, so the sender needs no connection. Every
// packet carries GUID 77 whatever its address, and the NAT tests rely on this differing from their
// target's GUID 42.
void NetworkManagerTest::Deliver(const std::vector<uint8_t>& bytes, const NetSystemAddress& sender)
{
    NetGUID guid;
    guid.value = 77;
    m_Manager->DispatchPacket(bytes.data(), uint32_t(bytes.size()), sender, guid);
}

void NetworkManagerTest::StartServer()
{
    // A failed ASSERT returns from this helper only: the test is marked as failed, but its body
    // continues after the call.
    ASSERT_TRUE(m_Manager->InitializeServer(8, 0, "", "127.0.0.1"));
}
