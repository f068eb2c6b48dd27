#include "ParticleTestSupport.h"
#include <chrono>
#include "Runtime/Allocator/AddressSanitizer.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class DownwardGravity : public ParticlePhysicsQueries
{
public:
    Vector3f GetGravity() override { return Vector3f(0.0F, -10.0F, 0.0F); }
};

class ParticleBirths : public ParticleTest
{
protected:
    void SetUp() override { SetParticlePhysicsQueries(&m_Gravity); }
    void TearDown() override
    {
        SetParticlePhysicsQueries(nullptr);
        ParticleTest::TearDown();
    }

    DownwardGravity m_Gravity;
};
}

// Born through one step, each particle has fallen for its own age only: none takes the
// gravity of the particles born before it in the step.
TEST_F(ParticleBirths, EachBirthTakesOnlyTheGravityOfItsOwnAge)
{
    ParticleSystem* system = MakeSystem();
    system->GetStartValues().gravityModifier = 1.0F;
    system->GetStartValues().speed.SetScalar(1.0F);
    system->GetStartValues().lifetime.SetScalar(5.0F);
    system->GetEmission().data.rate.SetScalar(1000.0F);
    ParticleSystem::UpdateAll(0.03F, nullptr);

    const ParticleArrays& ps = system->GetParticles();
    ASSERT_GE(ps.array_size(), 20U);
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        const float age = ps.startLifetime[i] - ps.lifetime[i];
        EXPECT_NEAR(-10.0F * age, ps.velocity[i].y, 1e-4F) << "particle " << i << " of " << ps.array_size();
        EXPECT_NEAR(1.0F, ps.velocity[i].z, 1e-5F) << i;
    }
}

// A stored maximum above the limit is cut to it, and a burst of that many particles is
// born within a frame's budget (births used to cost the square of their count: seconds).
// The budget leaves room for unoptimised and sanitizer builds.
TEST_F(ParticleBirths, AHundredThousandBurstFitsOneFrame)
{
    ParticleSystem* system = MakeSystem();
    system->GetStartValues().gravityModifier = 1.0F;
    system->GetStartValues().maxNumParticles = 50000000;
    {
        LogCapture log;
        system->CheckConsistency();
        ASSERT_EQ(1U, log.Entries().size());
        EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode);
    }
    EXPECT_EQ(100000, system->GetStartValues().maxNumParticles);
    ParticleEmissionData& burst = system->GetEmission().data;
    burst.rate.SetScalar(0.0F);
    burst.burstCount = 2;
    burst.burstTimes[0] = burst.burstTimes[1] = 0.0F;
    burst.burstCounts[0] = burst.burstCounts[1] = 50000;

    const auto start = std::chrono::steady_clock::now();
    ParticleSystem::UpdateAll(0.03F, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(100000U, system->GetParticles().array_size());
    // Births used to take every earlier newborn's gravity: tens of seconds for this burst.
    // The sanitizer build runs several times slower, and often beside other builds.
    EXPECT_LT(seconds, CORVID_ADDRESS_SANITIZER ? 5.0 : 1.0);
}
