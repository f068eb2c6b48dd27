#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/ParticleSystemRenderer.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystem.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/ParticleObjects.h"

// Records "receiver<-other" for every "OnParticleCollision" it gets.
class CollisionRecorder : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(CollisionRecorder, Corvid::Component, 210)
    CollisionRecorder(MemoryLabel label, CreationMode mode) : Component(label, mode) {}
    static void PostInitialize();
};

// Makes game objects with a transform and the asked components, and destroys
// them (and empties the playing list) at the end of each test.
class ParticleTest : public ::testing::Test
{
protected:
    void TearDown() override;

    Corvid::GameObject* MakeObject(const char* name);
    template<class T>
    T* Add(Corvid::GameObject& gameObject)
    {
        T* component = static_cast<T*>(NewComponent(T::kClassID));
        gameObject.AttachComponent(*component);
        return component;
    }
    // A system at the origin: scalar settings, shape off, no particles; an idle one
    // is out of the playing list with its stopped flag set, as one never played.
    ParticleSystem* MakeSystem(const char* name = "system", bool playing = true);
    Corvid::Component* NewComponent(ClassID classID);

    std::vector<Corvid::GameObject*> m_Made;
};
