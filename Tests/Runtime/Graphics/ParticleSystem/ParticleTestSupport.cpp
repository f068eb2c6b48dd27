/*
 * Sets up what the particle tests share. A global gtest environment, added during static
 * initialization, registers the classes and installs the game object services before the first
 * test, and takes the services away after the last. Within a test, MakeObject records what it
 * creates in m_Made, MakeSystem builds on it, and TearDown destroys the recorded objects with
 * their components.
 */
#include "ParticleTestSupport.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Tests/Support/ParticleObjects.h"

using Corvid::GameObject;

namespace
{
const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};

void RegisterRecorder()
{
    RegisterClassCallbacks(CollisionRecorder::kClassID, &CollisionRecorder::RegisterClass, &CollisionRecorder::PostInitialize, nullptr);
}

class ParticleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterParticleTestClasses(&RegisterRecorder);
        SetGameObjectServices(&kServices);
    }
    void TearDown() override { SetGameObjectServices(nullptr); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ParticleEnvironment);
}

Corvid::Component* ParticleTest::NewComponent(ClassID classID)
{
    return NewParticleComponent(classID);
}

GameObject* ParticleTest::MakeObject(const char* name)
{
    GameObject* gameObject = NewGameObjectWithTransform(name);
    m_Made.push_back(gameObject);
    return gameObject;
}

ParticleSystem* ParticleTest::MakeSystem(const char* name, bool playing)
{
    GameObject* gameObject = MakeObject(name);
    ParticleSystem* system = static_cast<ParticleSystem*>(NewComponent(kClassIDParticleSystem));
    system->SetPlayOnAwake(playing);
    system->GetShape().enabled = false;
    system->GetStartValues().speed.SetScalar(0.0F);
    system->GetEmission().data.rate.SetScalar(0.0F);
    // Attached last, so the system already has its play flag and quiet defaults when it joins the
    // object.
    gameObject->AttachComponent(*system);
    return system;
}

void ParticleTest::TearDown()
{
    for (GameObject* gameObject : m_Made)
        DestroyGameObjectAndComponents(gameObject);
    // Emptying the record lets a test call TearDown midway without the fixture's later call
    // destroying the same objects twice.
    m_Made.clear();
    ClearList(ParticleSystem::GetPlayingList());
}
