#include "UtilityTestSupport.h"
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/NotificationManager.h"

namespace UtilityTest
{
CORVID_IMPLEMENT_CLASS(Rigidbody)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Joint)
CORVID_IMPLEMENT_CLASS(HingeJoint)
CORVID_IMPLEMENT_CLASS(ConstantForce)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Collider)
CORVID_IMPLEMENT_CLASS(BoxCollider)
CORVID_IMPLEMENT_CLASS(CapsuleCollider)
CORVID_IMPLEMENT_CLASS(MeshFilter)
CORVID_IMPLEMENT_ABSTRACT_CLASS(Renderer)
CORVID_IMPLEMENT_CLASS(MeshRenderer)
CORVID_IMPLEMENT_CLASS(Camera)
CORVID_IMPLEMENT_CLASS(Light)
CORVID_IMPLEMENT_ABSTRACT_CLASS(AudioBehaviour)
CORVID_IMPLEMENT_CLASS(AudioListener)
CORVID_IMPLEMENT_CLASS(AudioSource)
CORVID_IMPLEMENT_CLASS(AudioLowPassFilter)
CORVID_IMPLEMENT_CLASS(Mesh)
CORVID_IMPLEMENT_CLASS(DestroysTarget)

void DestroysTarget::OnWillDestroy()
{
    // The target is held as an instance ID and resolved only now, so no pointer to it has to stay
    // valid until this callback.
    DestroyObjectImmediate(LookupInstanceMap(target), false);
}

namespace
{
// gtest takes ownership of the registered environment and deletes it, so nothing here does.
class UtilityEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDTagManager, &TagManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDNotificationManager, &NotificationManager::RegisterClass, nullptr, nullptr);
        RegisterTestClass<Transform>();
        RegisterTestClass<AssetBundle>();
        RegisterTestClass<Rigidbody>();
        RegisterTestClass<Joint>();
        RegisterTestClass<HingeJoint>();
        RegisterTestClass<ConstantForce>();
        RegisterTestClass<Collider>();
        RegisterTestClass<BoxCollider>();
        RegisterTestClass<CapsuleCollider>();
        RegisterTestClass<MeshFilter>();
        RegisterTestClass<Renderer>();
        RegisterTestClass<MeshRenderer>();
        RegisterTestClass<Camera>();
        RegisterTestClass<Light>();
        RegisterTestClass<AudioBehaviour>();
        RegisterTestClass<AudioListener>();
        RegisterTestClass<AudioSource>();
        RegisterTestClass<AudioLowPassFilter>();
        RegisterTestClass<Mesh>();
        RegisterTestClass<DestroysTarget>();
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        ResolveManagerClassIDs();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        RegisterDefaultTagsAndLayers();
        // The managers are objects of registered classes themselves, so they are created only
        // after the registry has been initialised.
        SetManagerByIndex(kManagerNotificationManager, NewObject<NotificationManager>());
        SetManagerByIndex(kManagerTagManager, NewObject<TagManager>());
        InstallGameObjectUtilityServices();
    }

    void TearDown() override { Behaviour::CleanupClass(); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new UtilityEnvironment);
}

std::vector<std::string> ComponentNames(Corvid::GameObject& gameObject)
{
    std::vector<std::string> names;
    // Two components of one class give the same name twice, and an object without components gives
    // an empty vector.
    for (int i = 0; i < gameObject.CountComponents(); ++i)
        names.push_back(ClassIDToClassName(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}
}

Corvid::GameObject* NewGameObject(const char* name)
{
    Corvid::GameObject* gameObject = NewObject<Corvid::GameObject>();
    gameObject->SetName(name);
    // The name is set first, so whatever activation triggers already sees it. The object is not
    // recorded anywhere here; destroying it is up to the caller.
    gameObject->MakeActive();
    return gameObject;
}
