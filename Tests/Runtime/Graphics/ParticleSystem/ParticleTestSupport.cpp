#include "ParticleTestSupport.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"

using Corvid::GameObject;

namespace
{
const GameObjectServices kServices = {nullptr, nullptr, nullptr, &CollectTransformChildGameObjects};

class ParticleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDParticleSystem, &ParticleSystem::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDEllipsoidParticleEmitter, &EllipsoidParticleEmitter::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDParticleAnimator, &ParticleAnimator::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDWorldParticleCollider, &WorldParticleCollider::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(CollisionRecorder::kClassID, &CollisionRecorder::RegisterClass, &CollisionRecorder::PostInitialize, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        SetGameObjectServices(&kServices);
    }
    void TearDown() override { SetGameObjectServices(nullptr); }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ParticleEnvironment);
}

Corvid::Component* ParticleTest::NewComponent(ClassID classID)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreationModeNormal);
    object->ResetToDefaults();
    return static_cast<Corvid::Component*>(object);
}

GameObject* ParticleTest::MakeObject(const char* name)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfClass(kClassIDGameObject, 0, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->AttachComponent(*NewComponent(kClassIDTransform));
    gameObject->MakeActive();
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
    gameObject->AttachComponent(*system);
    return system;
}

void ParticleTest::TearDown()
{
    for (GameObject* gameObject : m_Made)
    {
        gameObject->WillDestroyGameObject();
        while (gameObject->CountComponents() > 0)
        {
            Corvid::Component* component = gameObject->GetComponentAtIndex(0);
            gameObject->RemoveComponentAtIndex(0);
            DestroyObjectNow(component);
        }
        DestroyObjectNow(gameObject);
    }
    m_Made.clear();
    ClearList(ParticleSystem::GetPlayingList());
}

void AddParticle(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity, float lifetime, float random)
{
    ParticleArrays& ps = system.GetParticles();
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
    ps.startLifetime[i] = lifetime;
    if (ps.usesAxisOfRotation)
        ps.axisOfRotation[i] = Vector3f::zAxis;
    if (ps.usesEmitAccumulator)
        ps.emitAccumulator[i] = 0.0F;
}
