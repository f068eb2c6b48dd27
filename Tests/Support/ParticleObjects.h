/*
 * Sets up the engine's class registry for particle tests, then builds and tears down the objects
 * they use. A program registers its classes once, before it creates anything, since the creation
 * helpers look classes up by ID. Components come out of NewParticleComponent detached; the caller
 * attaches them to a game object, and DestroyGameObjectAndComponents later destroys both.
 * AddParticle skips the emitters and writes straight into a system's arrays.
 */
#pragma once
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"
#include "Runtime/Graphics/Transform.h"

// The particle classes, their renderers and meshes, for a program that builds the registry itself.
inline void RegisterParticleClassCallbacks()
{
    RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
    // Renderer alone in this list has a further callback. A program that builds the registry
    // itself must also run the post-init callbacks for it to take effect.
    RegisterClassCallbacks(kClassIDRenderer, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr);
    RegisterClassCallbacks(kClassIDParticleSystem, &ParticleSystem::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDParticleRenderer, &ParticleRenderer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDParticleSystemRenderer, &ParticleSystemRenderer::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDEllipsoidParticleEmitter, &EllipsoidParticleEmitter::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDParticleAnimator, &ParticleAnimator::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDWorldParticleCollider, &WorldParticleCollider::RegisterClass, nullptr, nullptr);
}

// The game object, transform and particle classes for programs without the player's
// start-up; extra registers a program's own classes before the registry is built.
inline void RegisterParticleTestClasses(void (*extra)() = nullptr)
{
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
    RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
    RegisterParticleClassCallbacks();
    // Runs after the base classes are registered, so the program's own classes can build on them.
    // Null means there are none to add.
    if (extra != nullptr)
        extra();
    InitializeClassRegistry();
    // The order matters: post-init callbacks may add message callbacks, which refer to message
    // identifiers, so the identifiers come first and the handler tables are built last.
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
}

// Made by class ID and reset, not yet on a game object.
inline Corvid::Component* NewParticleComponent(ClassID classID)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreationModeNormal);
    object->ResetToDefaults();
    // The cast is unchecked, so classID must belong to a class derived from Component.
    return static_cast<Corvid::Component*>(object);
}

// An active game object with a transform.
inline Corvid::GameObject* NewGameObjectWithTransform(const char* name)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    // The transform is attached before activation, so the object is already complete when it
    // becomes active.
    gameObject->AttachComponent(*NewParticleComponent(kClassIDTransform));
    gameObject->MakeActive();
    return gameObject;
}

// Destroys the object and its components at once, so the caller must not use pointers to any of
// them afterwards.
inline void DestroyGameObjectAndComponents(Corvid::GameObject* gameObject)
{
    // Announced first, while the components are still attached.
    gameObject->WillDestroyGameObject();
    while (gameObject->CountComponents() > 0)
    {
        // The pointer is fetched before the removal, because afterwards the object no longer leads
        // to this component. Detaching before destroying keeps the game object from holding a dead
        // pointer. Taking index 0 each time works for any count, including none.
        Corvid::Component* component = gameObject->GetComponentAtIndex(0);
        gameObject->RemoveComponentAtIndex(0);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
}

// One live particle at a place with a velocity and a life.
inline void AddParticle(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity, float lifetime, float random = 0.5F)
{
    ParticleArrays& ps = system.GetParticles();
    // The old size is the new particle's index: with 3 particles, i is 3, the arrays grow to 4 and
    // slot 3 is filled.
    const size_t i = ps.array_size();
    ps.array_resize(i + 1);
    ps.position[i] = position;
    ps.velocity[i] = velocity;
    ps.animatedVelocity[i] = Vector3f::zero;
    ps.rotation[i] = 0.0F;
    ps.rotationalSpeed[i] = 0.0F;
    ps.size[i] = 1.0F;
    ps.color[i] = ColorRGBA32(255, 255, 255, 255);
    ps.randomValue[i] = random;
    ps.lifetime[i] = lifetime;
    // Equal to lifetime, so the particle starts with its whole life ahead of it.
    ps.startLifetime[i] = lifetime;
    // The optional arrays are written only when the system uses them, so a flag must be set before
    // this call for its array to get a value here.
    if (ps.usesAxisOfRotation)
        ps.axisOfRotation[i] = Vector3f::zAxis;
    if (ps.usesEmitAccumulator)
        ps.emitAccumulator[i] = 0.0F;
}
