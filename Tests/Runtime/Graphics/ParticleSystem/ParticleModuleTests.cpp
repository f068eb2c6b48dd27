/*
 * Tests the modules of the particle system one at a time against results that can be worked out by
 * hand. Shapes are checked by starting many particles in place and looking at where they lie and
 * where they head. Velocity limits and collision planes are checked by adding one particle and
 * running a single step. Texture tiles need no system and work on bare particle arrays, while
 * sub-emitters need whole frames in which parent and child are updated together.
 */
#include "ParticleTestSupport.h"

#include <cmath>

namespace
{
// The vector must not have zero length, as it is divided by its own magnitude.
Vector3f Direction(const Vector3f& v)
{
    return v / Magnitude(v);
}
}

class ParticleModules : public ParticleTest
{
protected:
    // n particles started and placed at the origin with speed 1, not moved.
    ParticleSystem* Emit(int shape, size_t n, void (*configure)(EmitterShapeModule&) = nullptr)
    {
        ParticleSystem* system = MakeSystem();
        system->GetStartValues().speed.SetScalar(1.0F);
        // Room for exactly the n particles asked for below.
        system->GetStartValues().maxNumParticles = int(n);
        EmitterShapeModule& module = system->GetShape();
        module.enabled = true;
        module.type = shape;
        // The sphere checks below rely on this radius of 2.
        module.radius = 2.0F;
        // Runs last so that a test can override any of the settings above.
        if (configure != nullptr)
            configure(module);
        ParticleEmissionPair pair;
        // The index of the first new particle tells the start call where the fresh ones begin.
        const size_t first = system->AddParticles(int(n));
        system->StartNewParticles(pair, Vector3f::zero, Matrix4x4f::identity, first, 0.0F, 0.0F, 0);
        return system;
    }
};

TEST_F(ParticleModules, ShapesPlaceAndHeadParticles)
{
    const size_t n = 300;
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kSphere, n)->GetParticles();
        int inner = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const float r = Magnitude(ps.position[i]);
            EXPECT_LE(r, 2.0001F);
            // Counts particles within 1, half the radius of 2.
            inner += r < 1.0F ? 1 : 0;
            // Both vectors have length 1, so a dot product of 1 means the particle heads straight
            // out from the centre.
            EXPECT_NEAR(1.0F, Dot(Direction(ps.position[i]), ps.velocity[i]), 1e-4F);
        }
        // A cube root puts only an eighth inside half the radius.
        EXPECT_LT(inner, int(n) / 4);
    }
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kSphereShell, n)->GetParticles();
        for (size_t i = 0; i < n; ++i)
        {
            // The shell variant has no spread in depth, so the distance equals the radius and is
            // not just bounded by it.
            EXPECT_NEAR(2.0F, Magnitude(ps.position[i]), 1e-4F);
            EXPECT_NEAR(1.0F, Dot(Direction(ps.position[i]), ps.velocity[i]), 1e-4F);
        }
    }
    for (int shape : {int(EmitterShapeModule::kHemiSphere), int(EmitterShapeModule::kHemiSphereShell)})
    {
        const ParticleArrays& ps = Emit(shape, n)->GetParticles();
        for (size_t i = 0; i < n; ++i)
            EXPECT_GE(ps.position[i].z, 0.0F) << "shape " << shape;
    }
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kCone, n, [](EmitterShapeModule& m) { m.angle = 0.0F; })->GetParticles();
        for (size_t i = 0; i < n; ++i)
        {
            // An angle of 0 sends particles straight along z from a flat base at z = 0.
            EXPECT_NEAR(1.0F, ps.velocity[i].z, 1e-5F);
            EXPECT_EQ(0.0F, ps.position[i].z);
        }
    }
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kCone, n, [](EmitterShapeModule& m) { m.angle = 90.0F; })->GetParticles();
        for (size_t i = 0; i < n; ++i)
        {
            // At 90 degrees the heading lies flat in the base plane, and the speed must still be
            // 1.
            EXPECT_NEAR(0.0F, ps.velocity[i].z, 1e-5F);
            EXPECT_NEAR(1.0F, Magnitude(ps.velocity[i]), 1e-4F);
        }
    }
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kBox, n, [](EmitterShapeModule& m) { m.boxSize = Vector3f(2.0F, 4.0F, 0.0F); })->GetParticles();
        float maxX = 0.0F, maxY = 0.0F;
        for (size_t i = 0; i < n; ++i)
        {
            // The box size is the full edge length, so 2 x 4 reaches 1 and 2 from the centre, and
            // a depth of 0 keeps z at 0.
            EXPECT_LE(Abs(ps.position[i].x), 1.0F);
            EXPECT_LE(Abs(ps.position[i].y), 2.0F);
            EXPECT_EQ(0.0F, ps.position[i].z);
            EXPECT_EQ(Vector3f::zAxis, ps.velocity[i]);
            maxX = std::max(maxX, Abs(ps.position[i].x));
            maxY = std::max(maxY, Abs(ps.position[i].y));
        }
        // With 300 particles some must come within a tenth of the edge. This catches a box that is
        // filled only around its middle.
        EXPECT_GT(maxX, 0.9F);
        EXPECT_GT(maxY, 1.8F);
    }
    {
        const ParticleArrays& ps = Emit(EmitterShapeModule::kBox, n, [](EmitterShapeModule& m) { m.randomDirection = true; })->GetParticles();
        int backwards = 0;
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(1.0F, Magnitude(ps.velocity[i]), 1e-4F);
            backwards += ps.velocity[i].z < 0.0F ? 1 : 0;
        }
        // Random headings point backwards about half the time, near 150 of 300, so 75 leaves a
        // wide margin for chance.
        EXPECT_GT(backwards, int(n) / 4);
    }
    {
        // A mesh shape without a mesh leaves the particles at the emitter heading forward.
        const ParticleArrays& ps = Emit(EmitterShapeModule::kMesh, 3)->GetParticles();
        EXPECT_EQ(Vector3f::zero, ps.position[2]);
        EXPECT_EQ(Vector3f::zAxis, ps.velocity[2]);
    }
}

// A speed of 9 exceeds the limit of 5 by 4. Dampening of 0.5 removes half of that and leaves 7,
// while 1 removes it all. Speeds under the limit are untouched, and the sign is kept.
TEST(ParticleVelocityLimit, KeepsTheDampenedShareOfTheExcess)
{
    const struct
    {
        float x, limit, dampen, expected;
    } cases[] = {
        {9.0F, 5.0F, 0.5F, 7.0F}, {4.0F, 5.0F, 0.5F, 4.0F}, {9.0F, 5.0F, 1.0F, 5.0F}, {-9.0F, 5.0F, 0.5F, -7.0F},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.expected, DampenedLimit(c.x, c.limit, c.dampen)) << c.x << " " << c.dampen;
}

TEST_F(ParticleModules, VelocityLimitCountsTheAnimatedVelocity)
{
    ParticleSystem* system = MakeSystem();
    VelocityLimitModule& limit = system->GetVelocityLimit();
    limit.enabled = true;
    limit.magnitude.SetScalar(5.0F);
    limit.dampen = 0.5F;
    LifetimeVelocityModule& drift = system->GetLifetimeVelocity();
    drift.enabled = true;
    // Adds 3 to the particle's own 6, so the limit sees 9. Its own velocity alone would come out
    // as 5.5.
    drift.x.SetScalar(3.0F);
    AddParticle(*system, Vector3f::zero, Vector3f(6.0F, 0.0F, 0.0F), 10.0F);
    system->UpdateParticles(0, 0.01F);
    const ParticleArrays& ps = system->GetParticles();
    // The total is cut from 9 to 7. The drift keeps its 3, so the whole correction falls on the
    // particle's own velocity, which drops to 4.
    EXPECT_FLOAT_EQ(7.0F, ps.velocity[0].x + ps.animatedVelocity[0].x);
    EXPECT_FLOAT_EQ(3.0F, ps.animatedVelocity[0].x);
}

TEST_F(ParticleModules, PlanesBounceSlideAndKill)
{
    const struct
    {
        float bounce, lifetimeLoss;
        bool survives;
        Vector3f position, velocity;
    } cases[] = {
        {1.0F, 0.0F, true, Vector3f(0.1F, 0.05F, 0.0F), Vector3f(1.0F, 1.0F, 0.0F)},
        {0.0F, 0.0F, true, Vector3f(0.1F, 0.0F, 0.0F), Vector3f(1.0F, 0.0F, 0.0F)},
        {1.0F, 1.0F, false, Vector3f::zero, Vector3f::zero},
    };
    for (const auto& c : cases)
    {
        ParticleSystem* system = MakeSystem();
        CollisionPlanesModule& collision = system->GetCollision();
        collision.enabled = true;
        collision.bounce = c.bounce;
        collision.energyLossOnCollision = c.lifetimeLoss;
        collision.planes[0] = Plane{Vector3f::yAxis, 0.0F};
        // Planes are written directly here and not through transforms, so their count has to be
        // set by hand.
        collision.planeCount = 1;
        // Crosses y = 0 halfway through the step.
        AddParticle(*system, Vector3f(0.0F, 0.05F, 0.0F), Vector3f(1.0F, -1.0F, 0.0F), 10.0F);
        system->UpdateParticles(0, 0.1F);
        const ParticleArrays& ps = system->GetParticles();
        ASSERT_EQ(c.survives ? 1U : 0U, ps.array_size()) << "bounce " << c.bounce;
        // A killed particle leaves an empty array, so there is nothing to index.
        if (!c.survives)
            continue;
        EXPECT_NEAR(c.position.x, ps.position[0].x, 1e-5F);
        EXPECT_NEAR(c.position.y, ps.position[0].y, 1e-5F);
        EXPECT_NEAR(c.velocity.x, ps.velocity[0].x, 1e-5F);
        EXPECT_NEAR(c.velocity.y, ps.velocity[0].y, 1e-5F);
    }
}

TEST(ParticleTextureTiles, FramePositions)
{
    ParticleArrays ps;
    ps.array_resize(3);
    // The first two values are the same on purpose; the third is the upper end of the random
    // range.
    const float randoms[3] = {0.3F, 0.3F, 1.0F};
    for (size_t i = 0; i < 3; ++i)
    {
        ps.randomValue[i] = randoms[i];
        ps.startLifetime[i] = 1.0F;
        ps.lifetime[i] = 0.5F;
    }
    // Results are fractions of the whole sheet. Row 1 plus half a row is 1.5 of 2 rows, or 0.75.
    // With the random value 1 the row is 2, and 2.5 / 2 gives 1.25. An unknown animation type
    // gives 0.
    const struct
    {
        float curve;
        int animation;
        bool randomRow;
        size_t particle;
        float expected;
    } cases[] = {
        {0.5F, 1, false, 0, 0.75F},   // row 1 of 2, halfway: tile 6 of a 4 x 2 sheet
        {1.0F, 0, false, 1, 0.0F},    // exactly one cycle wraps to the start
        {0.5F, 1, true, 2, 1.25F},    // a random value of 1 picks the row past the last
        {0.5F, 7, false, 0, 0.0F},
    };
    for (const auto& c : cases)
    {
        TextureTilesModule tiles;
        tiles.tilesX = 4;
        tiles.tilesY = 2;
        tiles.animationType = c.animation;
        tiles.rowIndex = 1;
        tiles.randomRow = c.randomRow;
        tiles.frameOverTime.SetScalar(c.curve);
        float frames[3];
        // Fills all three frames, though each case looks at just one of them.
        tiles.Frames(ps, frames, 3);
        EXPECT_FLOAT_EQ(c.expected, frames[c.particle]) << c.curve << " " << c.animation;
    }
}

TEST_F(ParticleModules, BirthSubEmitterWaitsForItsStartDelay)
{
    ParticleSystem* parent = MakeSystem("parent");
    ParticleSystem* child = MakeSystem("child", false);
    child->GetSettings().startDelay = 0.5F;
    child->GetEmission().data.rate.SetScalar(100.0F);
    parent->GetSubEmitters().enabled = true;
    parent->GetSubEmitters().slots[kSubEmitterBirth] = PPtr<ParticleSystem>(child);
    // A parent particle that stands still and lives 10 s outlasts the test, so this one birth
    // drives the child throughout.
    AddParticle(*parent, Vector3f::zero, Vector3f::zero, 10.0F);
    // 24 frames of 0.02 s make 0.48 s, just short of the delay of 0.5 s.
    for (int frame = 0; frame < 24; ++frame)
        ParticleSystem::UpdateAll(0.02F, nullptr);
    EXPECT_EQ(0U, child->GetParticles().array_size());
    for (int frame = 0; frame < 10; ++frame)
        ParticleSystem::UpdateAll(0.02F, nullptr);
    // After 34 frames 0.68 s have passed, 0.18 s beyond the delay, which at 100 per second makes
    // 18. The tolerance of 2 allows for rounding at the frame edges.
    EXPECT_NEAR(18.0F, float(child->GetParticles().array_size()), 2.0F);
    EXPECT_TRUE(child->IsPlaying());
}
