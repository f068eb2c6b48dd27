/*
 * Runs the older emitter, animator and collider components through fixed time steps and compares
 * the resulting particle arrays with worked-out numbers. A test builds an emitter on a game
 * object, adds the components it needs, and either lets the emitter give birth or pushes particles
 * into its array by hand. Update then drives them, and the test reads the same array back.
 * Collisions go through a fake ground installed as the physics queries, and their messages end up
 * in one global list. That list and the random seeds are shared state, so the fixture resets both
 * before a test starts.
 */
#include "ParticleTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/ParticleSystem/EllipsoidParticleEmitter.h"
#include "Runtime/Graphics/ParticleSystem/ParticleAnimator.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Runtime/Graphics/ParticleSystem/WorldParticleCollider.h"

#include <cmath>
#include <string>
#include <vector>

using Corvid::GameObject;

// Global because the message callback is registered for the class and has no test object to write
// to. It must be cleared before a run whose messages are to be compared.
std::vector<std::string> g_ParticleCollisions;

CORVID_IMPLEMENT_CLASS(CollisionRecorder)

void CollisionRecorder::PostInitialize()
{
    // The message carries the other party's game object. An entry reads receiver<-other, so a hit
    // between two recorders leaves two entries that mirror each other.
    AddMessageCallback(kClassID, kOnParticleCollision, [](Object* receiver, int, MessageData& data) {
        const GameObject* other = data.GetPointer<GameObject>();
        g_ParticleCollisions.push_back(std::string(static_cast<CollisionRecorder*>(receiver)->GetName()) + "<-" + other->GetName());
    }, kClassIDGameObject);
}

namespace
{
// The ground plane y = 0, facing up, belonging to one game object.
class FakeGround : public ParticlePhysicsQueries
{
public:
    // Handed out with a hit and not owned. The test must set it before the first collision, since
    // the recorder asks the hit object for its name.
    GameObject* ground = nullptr;
    int casts = 0;

    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t, ParticleRaycastHit& hit) override
    {
        ++casts;
        // Rays that run level or upwards, or begin under the plane, miss. This also keeps the
        // division below away from a zero direction.y.
        if (direction.y >= 0.0F || origin.y < 0.0F)
            return false;
        // Solves origin.y + t * direction.y = 0. From a height of 0.3 with direction.y at -0.5, t
        // is 0.6. A t equal to the distance still counts as a hit.
        const float t = -origin.y / direction.y;
        if (t > distance)
            return false;
        hit.point = origin + direction * t;
        hit.normal = Vector3f::yAxis;
        hit.gameObject = ground;
        return true;
    }
};
}

class LegacyParticles : public ParticleTest
{
protected:
    void SetUp() override
    {
        // Seeds are shared by the emitters of the whole process, so without this a test's random
        // numbers would depend on which tests ran before it.
        ParticleEmitter::ResetRandom();
        g_ParticleCollisions.clear();
    }
    void TearDown() override
    {
        // The installed queries can be a local of the test body, which is already gone here. The
        // pointer is cleared before the base class tears down the objects.
        SetParticlePhysicsQueries(nullptr);
        ParticleTest::TearDown();
    }

    // An ellipsoid of zero size puts births at the emitter's own position. The game object goes
    // back through the reference so that the caller can add more components to it.
    EllipsoidParticleEmitter* MakeEmitter(GameObject*& gameObject)
    {
        gameObject = MakeObject("emitter");
        EllipsoidParticleEmitter* emitter = Add<EllipsoidParticleEmitter>(*gameObject);
        emitter->SetEllipsoid(Vector3f::zero, 0.0F);
        return emitter;
    }
    static Particle MakeParticle(const Vector3f& position, const Vector3f& velocity, float energy)
    {
        // The fields are filled by position, so their order matters. Energy is given twice, as
        // remaining and as starting life, which makes the particle newly born.
        Particle p = {position, velocity, 0.2F, 0.0F, 0.0F, energy, energy, ColorRGBA32(255, 255, 255, 255)};
        return p;
    }
};

// The budget is the highest rate times the longest life, rounded up: 2.5 x 1 gives 3, and 2000 x
// 10 = 20000 is cut to 16250. A one-shot emitter leaves life out, so 30 with a life of 99 stays
// 30.
TEST(ParticleEmitterBudget, CeilingOfRateTimesLifeUpTo16250)
{
    const struct
    {
        float maxEmission, maxEnergy;
        bool oneShot;
        int budget;
    } cases[] = {
        {2000.0F, 10.0F, false, 16250}, {20.0F, 1.0F, false, 20}, {2.5F, 1.0F, false, 3},
        {1.0F, 1.0F, false, 1}, {30.0F, 99.0F, true, 30}, {0.0F, 5.0F, false, 0},
        // Stored values that are not numbers count as 0 after the consistency check.
        {NAN, 1.0F, true, 0}, {NAN, 1.0F, false, 0}, {5.0F, NAN, false, 0},
    };
    for (const auto& c : cases)
    {
        EllipsoidParticleEmitter emitter(kMemBaseObject, kCreationModeNormal);
        emitter.SetEmission(0.0F, c.maxEmission);
        emitter.SetEnergy(0.0F, c.maxEnergy);
        emitter.SetOneShot(c.oneShot);
        // Has to run before the budget is computed, because this is where values that are not
        // numbers become 0.
        emitter.CheckConsistency();
        EXPECT_EQ(c.budget, emitter.ComputeBudget()) << c.maxEmission << " x " << c.maxEnergy;
    }
}

TEST_F(LegacyParticles, RateAccumulatesFractionsAndOneShotWaitsForAnEmptyArray)
{
    GameObject* gameObject;
    EllipsoidParticleEmitter* emitter = MakeEmitter(gameObject);
    emitter->SetEmission(2.0F, 2.0F);
    emitter->SetEnergy(10.0F, 10.0F);
    // Two per second over 0.25 s adds 0.5 a frame. The sum reaches 1 in every second frame, one
    // particle is born and the whole part is taken off again.
    const size_t counts[] = {0, 1, 1, 2};
    const float accumulators[] = {0.5F, 0.0F, 0.5F, 0.0F};
    for (int frame = 0; frame < 4; ++frame)
    {
        emitter->Update(0.25F);
        EXPECT_EQ(counts[frame], emitter->GetParticles().size()) << frame;
        EXPECT_FLOAT_EQ(accumulators[frame], emitter->GetEmissionAccumulator()) << frame;
    }

    GameObject* burstObject;
    EllipsoidParticleEmitter* burst = MakeEmitter(burstObject);
    burst->SetOneShot(true);
    burst->SetEmission(30.0F, 30.0F);
    burst->SetEnergy(1.0F, 1.0F);
    Add<ParticleAnimator>(*burstObject);
    burst->Update(0.1F);
    EXPECT_EQ(30U, burst->GetParticles().size());
    // The array still holds the first burst, so a one-shot emitter adds nothing here.
    burst->Update(0.1F);
    EXPECT_EQ(30U, burst->GetParticles().size());
    for (int frame = 0; frame < 10; ++frame)
        burst->Update(0.1F);
    // Died in the frame after 1 s, then a fresh burst in the next frame.
    EXPECT_EQ(30U, burst->GetParticles().size());
}

TEST_F(LegacyParticles, AnimatorColoursAgeAndRemoves)
{
    GameObject* gameObject;
    EllipsoidParticleEmitter* emitter = MakeEmitter(gameObject);
    // With emission off, the array holds just the particles pushed below, and their indices are
    // known.
    emitter->SetEmit(false);
    ParticleAnimator* animator = Add<ParticleAnimator>(*gameObject);
    const ColorRGBA32 keys[5] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0),
                                 ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 40, 80, 120)};
    for (int k = 0; k < 5; ++k)
        animator->SetColor(k, keys[k]);
    ParticleArray& particles = emitter->GetParticles();
    particles.push_back(MakeParticle(Vector3f::zero, Vector3f(1.0F, 0.0F, 0.0F), 1.0F));
    Particle dying = MakeParticle(Vector3f::zero, Vector3f(1.0F, 0.0F, 0.0F), 1.0F);
    // One step of 1e-6 brings the remaining life to 0.0001 of a starting life of 1, the very end
    // of the colour keys.
    dying.energy = 0.0001F + 1e-6F;
    particles.push_back(dying);
    particles.push_back(MakeParticle(Vector3f(5.0F, 0.0F, 0.0F), Vector3f(1.0F, 0.0F, 0.0F), 0.01F));
    // The step is tiny so that colours are computed while no particle dies or moves noticeably.
    emitter->Update(1e-6F);
    ASSERT_EQ(3U, particles.size());
    // At birth: colour 1 blended fully towards colour 0; just before death colour 4.
    EXPECT_EQ(ColorRGBA32(254, 0, 0, 254), particles[0].color);
    EXPECT_EQ(keys[4], particles[1].color);

    // 0.01 of life at a step of 0.02 is removed, as is the one at the end of its colours.
    emitter->Update(0.02F);
    ASSERT_EQ(1U, particles.size());
    // Speed 1 over 0.02 s; the earlier step of 1e-6 disappears in the tolerance.
    EXPECT_NEAR(0.02F, particles[0].position.x, 1e-5F);
}

TEST_F(LegacyParticles, AutodestructArmsOnParticlesAndStopsOneShots)
{
    GameObject* gameObject;
    EllipsoidParticleEmitter* emitter = MakeEmitter(gameObject);
    ParticleAnimator* animator = Add<ParticleAnimator>(*gameObject);
    ParticleInfo info;
    // Autodestruct is still off here. Once it is on, the answer also needs something to have been
    // emitted and emission to have stopped.
    EXPECT_FALSE(animator->ShouldAutoDestruct(info));
    animator->SetAutodestruct(true);
    EXPECT_FALSE(animator->ShouldAutoDestruct(info));
    info.hadEverEmitted = true;
    EXPECT_TRUE(animator->ShouldAutoDestruct(info));
    info.isEmitting = true;
    EXPECT_FALSE(animator->ShouldAutoDestruct(info));

    // Having seen particles is enough, emitting or not.
    ParticleArray& particles = emitter->GetParticles();
    particles.push_back(MakeParticle(Vector3f::zero, Vector3f::zero, 5.0F));
    // Shows the animator a living particle. The info said to be emitting gave false just above,
    // and after this call the answer is true.
    animator->UpdateAnimator(particles, info, 0.01F);
    EXPECT_TRUE(animator->ShouldAutoDestruct(info));
}

TEST_F(LegacyParticles, SeededGeneratorsReplayAlike)
{
    std::vector<float> runs[2];
    for (int run = 0; run < 2; ++run)
    {
        // Comes before the emitter and animator are made, so both runs start from the same seeds.
        ParticleEmitter::ResetRandom();
        GameObject* gameObject;
        EllipsoidParticleEmitter* emitter = MakeEmitter(gameObject);
        emitter->SetEllipsoid(Vector3f(2.0F, 2.0F, 2.0F), 0.5F);
        emitter->SetEmission(50.0F, 150.0F);
        emitter->SetRandomVelocity(Vector3f(1.0F, 1.0F, 1.0F));
        ParticleAnimator* animator = Add<ParticleAnimator>(*gameObject);
        animator->SetRandomForce(Vector3f(3.0F, 3.0F, 3.0F));
        for (int frame = 0; frame < 20; ++frame)
            emitter->Update(0.05F);
        for (const Particle& p : emitter->GetParticles())
        {
            runs[run].push_back(p.position.x);
            runs[run].push_back(p.velocity.y);
        }
    }
    // Two empty runs would compare equal and prove nothing.
    EXPECT_FALSE(runs[0].empty());
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(LegacyParticles, CollidersBounceReportAndKill)
{
    FakeGround physics;
    SetParticlePhysicsQueries(&physics);
    GameObject* ground = MakeObject("ground");
    // Recorders sit on the ground and on the emitter, so both directions of the message are seen.
    Add<CollisionRecorder>(*ground);
    physics.ground = ground;

    const struct
    {
        bool worldSpace;
        float minKillVelocity;
        bool survives;
    } cases[] = {{true, 0.0F, true}, {false, 0.0F, true}, {true, 5.0F, false}};
    std::vector<Vector3f> positions;
    for (const auto& c : cases)
    {
        g_ParticleCollisions.clear();
        GameObject* gameObject;
        EllipsoidParticleEmitter* emitter = MakeEmitter(gameObject);
        emitter->SetEmit(false);
        emitter->SetUseWorldSpace(c.worldSpace);
        gameObject->SetName("sparks");
        Add<CollisionRecorder>(*gameObject);
        WorldParticleCollider* collider = Add<WorldParticleCollider>(*gameObject);
        collider->SetBounceFactor(0.5F);
        collider->SetSendCollisionMessage(true);
        collider->SetMinKillVelocity(c.minKillVelocity);
        // Local space equals world space while the emitter stands at the origin unturned.
        ParticleArray& particles = emitter->GetParticles();
        // One step back along its velocity the particle was at y = 0.3, above the ground. The fake
        // ground refuses rays that begin below it, so the cast has to start from there.
        particles.push_back(MakeParticle(Vector3f(0.0F, -0.1F, 0.0F), Vector3f(2.0F, -4.0F, 0.0F), 5.0F));
        emitter->Update(0.1F);
        ASSERT_EQ(c.survives ? 1U : 0U, particles.size());
        // The emitter's object hears first, then the ground. A killed particle is reported too,
        // which is why this check precedes the survival test.
        const std::vector<std::string> both = {"sparks<-ground", "ground<-sparks"};
        EXPECT_EQ(both, g_ParticleCollisions);
        if (!c.survives)
            continue;
        // The particle rests at 0.51 of its size of 0.2 above the plane, a little more than its
        // radius. The bounce factor of 0.5 turns the velocity (2, -4) into (1, 2).
        EXPECT_NEAR(0.2F * 0.51F, particles[0].position.y, 1e-5F);
        EXPECT_NEAR(1.0F, particles[0].velocity.x, 1e-5F);
        EXPECT_NEAR(2.0F, particles[0].velocity.y, 1e-5F);
        positions.push_back(particles[0].position);
    }
    ASSERT_EQ(2U, positions.size());
    // Survivors alone are stored, so these two are the world space and the local space case.
    EXPECT_EQ(positions[0], positions[1]);
}
