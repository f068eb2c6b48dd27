#pragma once
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Graphics/Transform.h"
#include "Support/EngineObjects.h"
#include "Support/LogCapture.h"

// Component classes of the test program beside the engine's transform and colliders.
namespace TestScene
{
using Corvid::Component;
using Corvid::GameObject;

// Everything the recording classes see, in order, as "<game object name>:<event>".
extern std::vector<std::string> g_Events;

// Records its hooks and the messages it handles.
class RecordingComponent : public Component
{
    CORVID_DECLARE_OBJECT_CLASS(RecordingComponent, Component, 210)
    RecordingComponent(MemoryLabel label, CreationMode mode) : Component(label, mode) {}

    int GetMessageMask() override { return mask; }
    void OnMessageMaskChanged(int newMask) override;
    void OnWillDestroy() override;
    void OnDeactivate(int mode) override;
    void WakeUp(int mode) override;

    void Record(const std::string& event);
    static void PostInitialize();

    int mask = 0;
    // Run by each handled message after it is recorded.
    void (*onMessage)(RecordingComponent& self) = nullptr;
};

// Joins the Update pass under its key; its Update runs the test's action.
class TestBehaviour : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(TestBehaviour, Behaviour, 211)
    TestBehaviour(MemoryLabel label, CreationMode mode) : Behaviour(label, mode), m_Node(this) {}

    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    // The manager it joins; null for the Update pass's.
    BaseBehaviourManager* manager = nullptr;
    int orderKey = 0;
    int joinCount = 0;
    int leaveCount = 0;
    int updateCount = 0;
    void (*onUpdate)(TestBehaviour& self) = nullptr;
    TestBehaviour* other = nullptr;

private:
    BehaviourListNode m_Node;
};

GameObject* NewGameObject(const char* name);
template<class T>
T* AddNew(GameObject& gameObject)
{
    T* component = NewObject<T>();
    gameObject.AttachComponent(*component);
    return component;
}
// Destroys the game object and its components.
void DestroyGameObject(GameObject* gameObject);

// The transform hierarchy as the game-object services report it.
extern std::map<GameObject*, std::vector<GameObject*>> g_Children;
}
