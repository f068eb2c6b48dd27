/*
 * Brings up the object system with physics in one call, and takes single game objects apart again.
 * Registration only collects callbacks per class; the registry is then built from them, the
 * message identifiers are set up, the post-init callbacks run, the message handler tables are
 * built and the game-object services are installed, in that order. Objects can be made once all of
 * that has run, and the destroy helper is the counterpart for game objects made afterwards.
 */
#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"

// The game object, transform, mesh, time and physics classes for programs without the
// player's start-up (the kit starts in the physics manager's post-init callback);
// extra registers a program's own classes before the registry is built.
inline void RegisterDynamicsClasses(void (*extra)() = nullptr)
{
    // Static because its address is handed to SetGameObjectServices below and has to stay valid
    // after this function returns.
    static const GameObjectServices services = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterClassCallbacks(kClassIDTimeManager, &TimeManager::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDRigidbody, &Rigidbody::RegisterClass, &Rigidbody::InitializeClass, nullptr);
    // The third argument is the post-init callback and the fourth the cleanup callback, so physics
    // starts in RunClassPostInitCallbacks and stops when the cleanup callbacks run.
    RegisterClassCallbacks(kClassIDPhysicsManager, &PhysicsManager::RegisterClass, &PhysicsManager::InitializePhysics, &PhysicsManager::CleanupPhysics);
    RegisterClassCallbacks(kClassIDConstantForce, &ConstantForce::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDCollider, &Collider::RegisterClass, &Collider::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDBoxCollider, &BoxCollider::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDSphereCollider, &SphereCollider::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDMeshCollider, &MeshCollider::RegisterClass, &MeshCollider::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDHingeJoint, &Corvid::HingeJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDSpringJoint, &Corvid::SpringJoint::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDMeshFilter, &MeshFilter::RegisterClass, nullptr, nullptr);
    // A null extra is skipped; a class registered after this point would miss the registry build.
    if (extra != nullptr)
        extra();
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    SetGameObjectServices(&services);
}

// Detached, then destroyed with every component.
inline void DestroyDynamicsObject(Corvid::GameObject* gameObject)
{
    // Called while the components are still attached; the loop below strips them.
    gameObject->WillDestroyGameObject();
    while (gameObject->CountComponents() > 0)
    {
        // Fetched before the removal, because afterwards index 0 refers to the next component.
        // With three components the loop takes index 0 three times and ends when the count reaches
        // zero.
        Corvid::Component* component = gameObject->GetComponentAtIndex(0);
        gameObject->RemoveComponentAtIndex(0);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
}
