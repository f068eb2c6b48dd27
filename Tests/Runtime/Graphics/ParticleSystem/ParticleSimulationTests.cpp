/*
 * Checks how particle systems advance in time: how a frame is cut into steps, how many particles a
 * span emits, and how births, deaths, sorting and sub-emitters change the particle arrays. The
 * first two tests call the step and emission functions directly; the others build systems through
 * the ParticleTest fixture, set their modules and then emit, sort or update them. UpdateAll takes
 * no system as an argument but works on the shared playing list, so a system made earlier in a
 * test is updated along with later ones until it leaves the list or TearDown clears it.
 */
#include "ParticleTestSupport.h"
#include "Runtime/Threads/JobScheduler.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

TEST(ParticleSystemStep, FramesCutIntoEqualStepsOfAtMost30ms)
{
    // A frame is divided into the fewest equal steps that stay within 0.03 s: 0.1 needs four of
    // 0.025, and 0.061 needs three because two would be 0.0305. A frame of exactly 0.03 is still
    // one step, so the limit is inclusive.
    const struct
    {
        float dt, step;
    } cases[] = {{0.1F, 0.025F}, {0.03F, 0.03F}, {0.02F, 0.02F}, {0.061F, 0.061F / 3.0F}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.step, ParticleSystem::StepSize(c.dt)) << c.dt;
}

TEST(ParticleEmissionCount, WrappedSpansBurstsAndFractions)
{
    ParticleEmissionData emission;
    emission.rate.SetScalar(10.0F);
    emission.burstCount = 3;
    // The bursts lie around the cycle's end at 2 s: 1.995 comes before it and gives 100, 0.01
    // comes after it and gives 20. 0.015 is the open end of the span, so its 3 are left out. The
    // counts differ so that the sum of 120 tells which bursts fired.
    emission.burstTimes[0] = 1.995F;
    emission.burstTimes[1] = 0.01F;
    emission.burstTimes[2] = 0.015F;
    emission.burstCounts[0] = 100;
    emission.burstCounts[1] = 20;
    emission.burstCounts[2] = 3;

    // 1.99 to 0.015 through the cycle's end: rate over 0.01 + 0.015, bursts in [1.99, 2.0001) and [0, 0.015).
    ParticleEmissionPair pair;
    int rate = -1;
    EXPECT_EQ(120, ComputeEmissionCount(pair, emission, Vector3f::zero, 1.99F, 0.015F, 0.025F, 2.0F, rate));
    // The last argument receives the births owed to the rate alone: 10 x 0.025 = 0.25 of a
    // particle is none yet, and the quarter waits in the accumulator for a later span.
    EXPECT_EQ(0, rate);
    EXPECT_NEAR(0.25F, pair.accumulator, 1e-5F);

    // A burst at 0 fires only in a span that starts at 0.
    ParticleEmissionData atZero;
    atZero.rate.SetScalar(0.0F);
    atZero.burstCount = 1;
    atZero.burstTimes[0] = 0.0F;
    atZero.burstCounts[0] = 7;
    ParticleEmissionPair fresh;
    EXPECT_EQ(7, ComputeEmissionCount(fresh, atZero, Vector3f::zero, 0.0F, 0.025F, 0.025F, 2.0F, rate));
    EXPECT_EQ(0, ComputeEmissionCount(fresh, atZero, Vector3f::zero, 0.025F, 0.05F, 0.025F, 2.0F, rate));

    // 2.5 particles: two now, 0.5 carried, spacing 1 / 2.5.
    ParticleEmissionData steady;
    steady.rate.SetScalar(25.0F);
    ParticleEmissionPair carried;
    EXPECT_EQ(2, ComputeEmissionCount(carried, steady, Vector3f::zero, 0.0F, 0.1F, 0.1F, 1.0F, rate));
    EXPECT_EQ(2, rate);
    EXPECT_NEAR(0.5F, carried.accumulator, 1e-5F);
    // The interval is a fraction of the span, not seconds: 0.4 of a 0.1 s span puts births 0.04 s
    // apart.
    EXPECT_FLOAT_EQ(0.4F, carried.interval);

    // A zero duration gives no number of particles, not an undefined one.
    ParticleEmissionPair zeroDuration;
    EXPECT_EQ(0, ComputeEmissionCount(zeroDuration, steady, Vector3f::zero, 0.0F, 0.0F, 0.0F, 0.0F, rate));
}

class ParticleSimulation : public ParticleTest
{
};

TEST_F(ParticleSimulation, TinyFramesAndZeroSpeedTouchNothing)
{
    ParticleSystem* system = MakeSystem();
    AddParticle(*system, Vector3f(1.0F, 2.0F, 3.0F), Vector3f(1.0F, 0.0F, 0.0F), 5.0F);
    // A marker value: recomputing the bounds for a particle at (1, 2, 3) would overwrite it, so
    // finding it again shows that the update left the bounds alone too.
    system->GetState().minBounds = Vector3f(-9.0F, -9.0F, -9.0F);

    ParticleSystem::UpdateAll(0.00009F, nullptr);
    EXPECT_EQ(Vector3f(1.0F, 2.0F, 3.0F), system->GetParticles().position[0]);
    EXPECT_EQ(Vector3f(-9.0F, -9.0F, -9.0F), system->GetState().minBounds);

    // Speed 0 turns a 0.1 s frame into no simulated time. At speed 1 the particle would move 0.1
    // along x and its lifetime would fall to 4.9.
    system->GetSettings().speed = 0.0F;
    ParticleSystem::UpdateAll(0.1F, nullptr);
    EXPECT_EQ(Vector3f(1.0F, 2.0F, 3.0F), system->GetParticles().position[0]);
    EXPECT_EQ(Vector3f(-9.0F, -9.0F, -9.0F), system->GetState().minBounds);
    EXPECT_EQ(5.0F, system->GetParticles().lifetime[0]);
}

TEST_F(ParticleSimulation, SpanBirthsAreAgedWithinTheSpan)
{
    ParticleSystem* system = MakeSystem();
    system->GetSettings().duration = 1.0F;
    system->GetEmission().data.rate.SetScalar(25.0F);
    system->GetStartValues().lifetime.SetScalar(10.0F);
    // 25 x 0.1 = 2.5 gives two births 0.04 s apart and carries half a particle. The later birth
    // lies half a spacing before the span's end, so it has aged 0.02 s and the earlier one 0.06 s.
    // The younger particle is stored first.
    system->EmitSpan(0.0F, 0.1F, 0.1F, true);
    const ParticleArrays& ps = system->GetParticles();
    ASSERT_EQ(2U, ps.array_size());
    EXPECT_NEAR(10.0F - 0.02F, ps.lifetime[0], 1e-5F);
    EXPECT_NEAR(10.0F - 0.06F, ps.lifetime[1], 1e-5F);
    EXPECT_NEAR(0.5F, system->GetState().emission.accumulator, 1e-5F);
}

TEST_F(ParticleSimulation, AddingStopsAtTheMaximumCount)
{
    ParticleSystem* system = MakeSystem();
    system->GetStartValues().maxNumParticles = 1000;
    system->AddParticles(995);
    // The return value is the count from before the call, not the number added: ten are asked for,
    // five fit, and 995 comes back.
    EXPECT_EQ(995U, system->AddParticles(10));
    EXPECT_EQ(1000U, system->GetParticles().array_size());
    // Above the maximum the arrays are cut to it.
    system->GetStartValues().maxNumParticles = 10;
    system->AddParticles(1);
    EXPECT_EQ(10U, system->GetParticles().array_size());
    // A negative maximum becomes 0 at the consistency check.
    system->GetStartValues().maxNumParticles = -5;
    system->CheckConsistency();
    system->AddParticles(3);
    EXPECT_EQ(0U, system->GetParticles().array_size());
}

TEST_F(ParticleSimulation, AnEmptyStoppedSystemLeavesTheListWithZeroBounds)
{
    ParticleSystem* system = MakeSystem();
    ParticleSystemRenderer* renderer = Add<ParticleSystemRenderer>(system->GetGameObject());
    // Away from the origin, so that bounds placed at the emitter can be told from bounds left at
    // zero.
    system->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(4.0F, 0.0F, 0.0F));
    system->GetSettings().useLocalSpace = true;
    // A system leaves the list when it has stopped emitting and holds no particles. MakeSystem
    // adds none, so a single update is enough here.
    system->GetState().stopEmitting = true;
    ParticleSystem::UpdateAll(0.02F, nullptr);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_EQ(0, ParticleSystem::GetPlayingList().Count());
    // The renderer still gets its bounds, at the emitter, and waits for the pending pass.
    EXPECT_EQ(Vector3f(4.0F, 0.0F, 0.0F), renderer->GetParticleBounds().m_Center);
    EXPECT_EQ(Vector3f::zero, renderer->GetParticleBounds().m_Extent);
    EXPECT_TRUE(renderer->IsPendingUpdate());
}

TEST_F(ParticleSimulation, LifetimeSortsAndClampedDepthKeys)
{
    ParticleSystem* system = MakeSystem();
    // The lifetimes are out of order for both sorts, and each is also stored as the particle's x.
    // Checking x after sorting shows that the other arrays are permuted together with the sort
    // key.
    const float lives[] = {2.0F, 5.0F, 1.0F, 4.0F};
    for (float life : lives)
        AddParticle(*system, Vector3f(life, 0.0F, 0.0F), Vector3f::zero, life);
    ParticleArrays& ps = system->GetParticles();

    // Lifetime here is the time left, so youngest first means the largest value first: 5, 4, 2, 1.
    SortParticles(ps, nullptr, kSortYoungestFirst);
    EXPECT_EQ(5.0F, ps.lifetime[0]);
    EXPECT_EQ(1.0F, ps.lifetime[3]);
    EXPECT_EQ(5.0F, ps.position[0].x);
    SortParticles(ps, nullptr, kSortOldestFirst);
    EXPECT_EQ(1.0F, ps.lifetime[0]);
    EXPECT_EQ(5.0F, ps.lifetime[3]);

    // Depths far beyond 53687 keep their order instead of wrapping.
    ps.position[0].z = 1.0e6F;
    ps.position[1].z = -1.0e6F;
    ps.position[2].z = 0.0F;
    ps.position[3].z = 60000.0F;
    // With the identity matrix the depth follows z, and the lowest z comes first: -1e6, 0, 60000,
    // 1e6. A key that wrapped could put 1e6 ahead of 0.
    SortParticles(ps, &Matrix4x4f::identity, kSortByDepth);
    EXPECT_EQ(-1.0e6F, ps.position[0].z);
    EXPECT_EQ(0.0F, ps.position[1].z);
}

TEST_F(ParticleSimulation, DeathBurstsFeedASubEmitterThatCatchesUpAndRestarts)
{
    ParticleSystem* parent = MakeSystem("parent");
    // Played on awake: it leaves the list once empty and must still be startable.
    ParticleSystem* child = MakeSystem("child");
    child->GetStartValues().lifetime.SetScalar(1.0F);
    child->GetStartValues().speed.SetScalar(2.0F);
    ParticleEmissionData& burst = child->GetEmission().data;
    // A burst at time 0 fires once for a sub-emission that starts at 0, so one death yields
    // exactly three particles, and the child's rate of 0 adds none.
    burst.burstCount = 1;
    burst.burstTimes[0] = 0.0F;
    burst.burstCounts[0] = 3;
    parent->GetSubEmitters().enabled = true;
    parent->GetSubEmitters().slots[kSubEmitterDeath] = PPtr<ParticleSystem>(child);

    // Dies in the first of four steps of 0.025 s.
    AddParticle(*parent, Vector3f(1.0F, 2.0F, 3.0F), Vector3f(0.0F, 0.0F, 0.0F), 0.01F);
    ParticleSystem::UpdateAll(0.1F, nullptr);

    EXPECT_EQ(0U, parent->GetParticles().array_size());
    const ParticleArrays& ps = child->GetParticles();
    ASSERT_EQ(3U, ps.array_size());
    for (size_t i = 0; i < 3; ++i)
    {
        // The parent's particle lives 0.01 s and so dies within the first 0.025 s step. The
        // child's particles then catch up on the remaining three steps, 0.075 s, within the same
        // frame.
        EXPECT_NEAR(1.0F - 0.075F, ps.lifetime[i], 1e-5F);
        // Heading along the forward axis at speed 2 for the 0.075 s since the request.
        EXPECT_NEAR(3.0F + 0.15F, ps.position[i].z, 1e-4F);
        EXPECT_NEAR(1.0F, ps.position[i].x, 1e-5F);
    }
    EXPECT_TRUE(child->IsPlaying());
    // The stopped flag keeps the child from emitting by itself; it plays on only while it still
    // holds particles from its parent.
    EXPECT_TRUE(child->GetState().stopEmitting);

    // Once its particles are gone it leaves the list, and the next death starts it again.
    for (int frame = 0; frame < 12; ++frame)
        ParticleSystem::UpdateAll(0.1F, nullptr);
    EXPECT_FALSE(child->IsPlaying());
    AddParticle(*parent, Vector3f::zero, Vector3f::zero, 0.01F);
    // A 0.02 s frame is a single step, and it outlasts the 0.01 s lifetime, so the death falls in
    // this frame.
    ParticleSystem::UpdateAll(0.02F, nullptr);
    EXPECT_EQ(3U, child->GetParticles().array_size());
    EXPECT_TRUE(child->IsPlaying());
}

TEST_F(ParticleSimulation, ReservationsCountSlotsAndCapRecords)
{
    ParticleSystem* parent = MakeSystem("parent");
    ParticleSystem* child = MakeSystem("child");
    // High enough that the child's own maximum can't be what limits the count checked at the end.
    child->GetStartValues().maxNumParticles = 100000;
    child->GetEmission().data.burstCount = 1;
    child->GetEmission().data.burstTimes[0] = 0.0F;
    child->GetEmission().data.burstCounts[0] = 1;
    parent->GetSubEmitters().enabled = true;
    parent->GetSubEmitters().slots[kSubEmitterDeath] = PPtr<ParticleSystem>(child);
    parent->GetSubEmitters().slots[kSubEmitterCollision] = PPtr<ParticleSystem>(child);
    for (int i = 0; i < 3; ++i)
        AddParticle(*parent, Vector3f::zero, Vector3f::zero, 10.0F);
    // One step, no emission: A = C = 3, two slots: 2 * (3 + 3 + 5).
    EXPECT_EQ(22, parent->ReserveSubEmissions(0.02F));
    // Reserving alone, before any update, already sets the child's stopped flag.
    EXPECT_TRUE(child->GetState().stopEmitting);

    // 2000 deaths in one frame: only 1024 records, one particle each.
    parent->GetParticles().array_resize(0);
    parent->GetStartValues().maxNumParticles = 5000;
    for (int i = 0; i < 2000; ++i)
        AddParticle(*parent, Vector3f::zero, Vector3f::zero, 0.001F);
    ParticleSystem::UpdateAll(0.02F, nullptr);
    EXPECT_EQ(1024U, child->GetParticles().array_size());
}

namespace
{
// A moving, emitting, colliding system whose every step depends on the last.
void SetUpBusySystem(ParticleSystem& system, int index)
{
    system.GetSettings().duration = 2.0F;
    system.GetStartValues().speed.SetScalar(3.0F + float(index));
    system.GetStartValues().lifetime.SetConstants(0.3F, 1.5F);
    system.GetStartValues().maxNumParticles = 4000;
    system.GetEmission().data.rate.SetScalar(800.0F);
    system.GetShape().enabled = true;
    system.GetShape().type = EmitterShapeModule::kSphere;
    system.GetVelocityLimit().enabled = true;
    system.GetVelocityLimit().magnitude.SetScalar(4.0F);
    system.GetVelocityLimit().dampen = 0.5F;
    system.GetLifetimeVelocity().enabled = true;
    system.GetLifetimeVelocity().y.SetConstants(-1.0F, 1.0F);
    // Fixed seeds give both runs the same random draws, without which their snapshots could not be
    // equal. Indices 0 to 7 use seeds 1 to 8 here and 11 to 18 for the shape, so no two of these
    // generators share one.
    SeedXorshiftRandom(system.GetStartValues().random, uint32_t(index) + 1);
    SeedXorshiftRandom(system.GetShape().random, uint32_t(index) + 11);
}

// Flattens the particles to four floats each in array order, so a difference in order shows up as
// well as one in value.
std::vector<float> Snapshot(ParticleSystem& system)
{
    const ParticleArrays& ps = system.GetParticles();
    std::vector<float> values;
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        values.push_back(ps.position[i].x);
        values.push_back(ps.position[i].y);
        values.push_back(ps.position[i].z);
        values.push_back(ps.lifetime[i]);
    }
    return values;
}
}

TEST_F(ParticleSimulation, EightSystemsOnFourWorkersEqualNoWorkersBitForBit)
{
    std::vector<std::vector<float>> results[2];
    for (int run = 0; run < 2; ++run)
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 8; ++i)
        {
            systems.push_back(MakeSystem("busy"));
            SetUpBusySystem(*systems.back(), i);
        }
        // Built in both runs, but handed to UpdateAll in the second run only.
        JobScheduler workers(4, 2, -1);
        for (int frame = 0; frame < 30; ++frame)
            ParticleSystem::UpdateAll(0.033F, run == 0 ? nullptr : &workers);
        for (ParticleSystem* system : systems)
        {
            results[run].push_back(Snapshot(*system));
            // Guards against a match between empty or nearly empty snapshots.
            EXPECT_GT(system->GetParticles().array_size(), 100U);
        }
        // Called by hand to destroy this run's systems and empty the playing list; otherwise the
        // second run would update sixteen systems. The fixture calls it again after the test and
        // then finds no objects left.
        TearDown();
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    for (size_t s = 0; s < results[0].size(); ++s)
    {
        // Must hold before the memcmp below, which takes its length from the first run and reads
        // that many bytes from both.
        ASSERT_EQ(results[0][s].size(), results[1][s].size()) << "system " << s;
        EXPECT_EQ(0, std::memcmp(results[0][s].data(), results[1][s].data(), results[0][s].size() * sizeof(float))) << "system " << s;
    }
}

namespace
{
// In a child process: a looping emitting system with a death sub-emitter, one update;
// a hang is ended by the alarm.
void UpdateOnce(ParticleSystem& parent, float speed, float dt)
{
    // The default action of the alarm signal ends the process, so an update still running after
    // two seconds is not an exit with code 0 and fails the test.
    alarm(2);
    parent.GetSettings().speed = speed;
    ParticleSystem::UpdateAll(dt, nullptr);
    const ParticleSystemRunState& state = parent.GetState();
    // The results are judged here because the child's memory is lost to the test process; the exit
    // code is all that gets back. Code 2 stands for a time that is not finite or for more than
    // 1000 particles.
    exit(std::isfinite(state.t) && std::isfinite(state.accumulatedDt) && parent.GetParticles().array_size() <= 1000 ? 0 : 2);
}
}

// No playback speed or frame delta keeps an update going: the span it simulates is bounded.
TEST_F(ParticleSimulation, AnyPlaybackSpeedOrDeltaEndsTheUpdate)
{
    // Without a bound, 1e9 / 30 is about 3.3e7 s, or over a billion steps of 0.03 s. The second
    // case reaches such a span by the delta alone, the third is close to the largest float, and
    // NAN makes every ordered comparison false, so it can slip past a simple limit check.
    const struct
    {
        float speed, dt;
    } cases[] = {{1e9F, 1.0F / 30.0F}, {1.0F, 3.3e8F}, {3.4e38F, 1.0F / 3.0F}, {NAN, 1.0F / 30.0F}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed);
        ParticleSystem* parent = MakeSystem("parent");
        ParticleSystem* child = MakeSystem("child");
        parent->GetEmission().data.rate.SetScalar(30.0F);
        parent->GetSubEmitters().enabled = true;
        parent->GetSubEmitters().slots[kSubEmitterDeath] = PPtr<ParticleSystem>(child);
        EXPECT_EXIT(UpdateOnce(*parent, c.speed, c.dt), ::testing::ExitedWithCode(0), "");
    }
}
