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
    gameObject->AttachComponent(*system);
    return system;
}

void ParticleTest::TearDown()
{
    for (GameObject* gameObject : m_Made)
        DestroyGameObjectAndComponents(gameObject);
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
