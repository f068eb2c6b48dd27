#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Support/EngineObjects.h"
#include "Support/LogCapture.h"

// Component classes of this program. The physics, rendering, audio and camera classes
// stand in, under their engine class names and IDs, for the engine's: one world of
// stand-ins, since the engine's colliders would reach into the renderer and mesh
// filter standing in here.
namespace UtilityTest
{
#define UTILITY_TEST_CLASS(Name, Base, ID) \
    class Name : public Base \
    { \
        CORVID_DECLARE_OBJECT_CLASS(Name, Base, ID) \
        Name(MemoryLabel label, CreationMode mode) : Base(label, mode) {} \
    };
#define UTILITY_TEST_BEHAVIOUR(Name, Base, ID) \
    class Name : public Base \
    { \
        CORVID_DECLARE_OBJECT_CLASS(Name, Base, ID) \
        Name(MemoryLabel label, CreationMode mode) : Base(label, mode) {} \
        void JoinUpdateManager() override {} \
        void LeaveUpdateManager() override {} \
    };

UTILITY_TEST_CLASS(Rigidbody, Corvid::Component, kClassIDRigidbody)
UTILITY_TEST_CLASS(Joint, Corvid::Component, kClassIDJoint)
UTILITY_TEST_CLASS(HingeJoint, Joint, kClassIDHingeJoint)
UTILITY_TEST_CLASS(ConstantForce, Corvid::Component, kClassIDConstantForce)
UTILITY_TEST_CLASS(Collider, Corvid::Component, kClassIDCollider)
UTILITY_TEST_CLASS(BoxCollider, Collider, kClassIDBoxCollider)
UTILITY_TEST_CLASS(CapsuleCollider, Collider, 136)
UTILITY_TEST_CLASS(MeshFilter, Corvid::Component, kClassIDMeshFilter)
UTILITY_TEST_CLASS(Renderer, Corvid::Component, kClassIDRenderer)
UTILITY_TEST_CLASS(MeshRenderer, Renderer, kClassIDMeshRenderer)
UTILITY_TEST_BEHAVIOUR(Camera, Behaviour, kClassIDCamera)
UTILITY_TEST_BEHAVIOUR(Light, Behaviour, kClassIDLight)
UTILITY_TEST_BEHAVIOUR(AudioBehaviour, Behaviour, kClassIDAudioBehaviour)
UTILITY_TEST_BEHAVIOUR(AudioListener, AudioBehaviour, kClassIDAudioListener)
UTILITY_TEST_BEHAVIOUR(AudioSource, AudioBehaviour, kClassIDAudioSource)
UTILITY_TEST_BEHAVIOUR(AudioLowPassFilter, Behaviour, 169)
UTILITY_TEST_CLASS(Mesh, NamedObject, kClassIDMesh)

// Destroys its target from its destruction callback, as a script's OnDestroy may.
class DestroysTarget : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(DestroysTarget, Corvid::Component, 212)
    DestroysTarget(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    void OnWillDestroy() override;

    InstanceID target = kInstanceIDNone;
};

// The class names of the game object's components, in list order.
std::vector<std::string> ComponentNames(Corvid::GameObject& gameObject);
}

Corvid::GameObject* NewGameObject(const char* name);
