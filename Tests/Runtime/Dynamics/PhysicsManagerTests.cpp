/*
 * Checks the physics manager against a running kit and once without one: reading and writing its
 * settings, layer filtering, the order and interpolation of body write-back, scene replacement and
 * ray queries. Settings travel as bytes built by StoredSettings, are read into the manager and
 * then observed through its getters, the kit's parameters or the bytes it writes back. Motion
 * tests step the scene and compare each transform with its actor. The kit and its refusal switch
 * are shared by the whole process, so the test that shuts the kit down has to start it again
 * before it ends.
 */
#include <cmath>
#include "DynamicsTestSupport.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Graphics/ParticleSystem/ParticlePhysicsQueries.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The manager's settings in their stored order, with defaults that a test overrides one by one.
// Bytes() gives the stream the manager reads, and the same layout serves as the expected result of
// a write.
struct StoredSettings
{
    Vector3f gravity = Vector3f(0.0F, -9.81F, 0.0F);
    float bounce = 2.0F;
    float sleepVelocity = 0.15F;
    float sleepAngularVelocity = 0.14F;
    float maxAngularVelocity = 7.0F;
    float minPenetration = 0.01F;
    int solverIterations = 6;
    std::vector<uint32_t> matrix = std::vector<uint32_t>(32, 0xFFFFFFFFU);

    std::vector<uint8_t> Bytes() const
    {
        StoredBytes bytes;
        bytes.Vector(gravity).NullReference().Float(bounce).Float(sleepVelocity).Float(sleepAngularVelocity).Float(maxAngularVelocity);
        // After gravity and the reference come five floats at bytes 20 to 39, the iteration count
        // at 40, one flag byte padded to four, the row count at 48 and the rows from 52. The full
        // 32 rows make 180 bytes.
        bytes.Float(minPenetration).Int(solverIterations).Byte(1).Align().Int(int32_t(matrix.size()));
        for (uint32_t row : matrix)
            bytes.Int(int32_t(row));
        return bytes.Bytes();
    }
};

// Reads the value the kit itself holds, past the manager's conversions. The kit must be running,
// because the SDK pointer is null without it.
float Parameter(int parameter)
{
    return GetDynamicsSDK()->GetParameter(parameter);
}
}

class PhysicsManagerTest : public DynamicsTest
{
};

TEST_F(PhysicsManagerTest, StoredSettingsReachTheKitAndComeBack)
{
    StoredSettings stored;
    stored.bounce = 2.0F;
    stored.sleepVelocity = 0.15F;
    // Below the lowest count allowed; it is expected back as 1.
    stored.solverIterations = 0;
    // Fewer rows than there are layers. The missing ones are filled with all bits set, so layers
    // absent from the data collide with everything.
    stored.matrix.resize(3);
    ReadStoredFields(*m_Physics, stored.Bytes());
    // The kit holds the threshold negated, and the sleep velocity squared: 0.15 * 0.15 = 0.0225.
    EXPECT_FLOAT_EQ(Parameter(Physics::kParameterBounceThreshold), -2.0F);
    EXPECT_FLOAT_EQ(Parameter(Physics::kParameterSleepLinearVelocitySquared), 0.0225F);
    EXPECT_EQ(m_Physics->GetSolverIterationCount(), 1);
    ASSERT_EQ(m_Physics->GetLayerCollisionMatrix().size(), 32U);
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix()[31], 0xFFFFFFFFU);

    StoredSettings written;
    written.bounce = 2.0F;
    written.solverIterations = 1;
    // Taken from the kit, so the comparison follows the value it really holds and not the one
    // stored above.
    written.minPenetration = Parameter(Physics::kParameterPenetrationDepth);
    const std::vector<uint8_t> bytes = WriteStoredFields(*m_Physics);
    const std::vector<uint8_t> expected = written.Bytes();
    // Equal sizes are a must here, since the loop indexes both arrays by the length of the first.
    ASSERT_EQ(bytes.size(), expected.size());
    // The five kit parameters (bytes 20 to 39) come back through square roots and signs.
    for (size_t i = 0; i < bytes.size(); i += 4)
    {
        float a, b;
        std::memcpy(&a, &bytes[i], 4);
        std::memcpy(&b, &expected[i], 4);
        // Floats that were converted for the kit and back may differ in their last bits;
        // everything else must match bit for bit.
        if (i >= 20 && i < 40)
            EXPECT_NEAR(a, b, 1e-6F) << "at byte " << i;
        else
            EXPECT_EQ(std::memcmp(&bytes[i], &expected[i], 4), 0) << "at byte " << i;
    }

    // Above the upper limit, so the count comes back as 100. The 40 rows stay as they are: a short
    // matrix is padded, a long one is not cut to 32.
    stored.solverIterations = 500;
    stored.matrix.assign(40, 7U);
    ReadStoredFields(*m_Physics, stored.Bytes());
    EXPECT_EQ(m_Physics->GetSolverIterationCount(), 100);
    EXPECT_EQ(m_Physics->GetLayerCollisionMatrix().size(), 40U);
}

TEST_F(PhysicsManagerTest, NonFiniteStoredSettingsKeepTheirPreviousValues)
{
    StoredSettings stored;
    stored.gravity = Vector3f(0.0F, -5.0F, 0.0F);
    stored.bounce = 3.0F;
    // Gives gravity and bounce values other than the defaults, so that keeping the previous value
    // can be told from falling back to a default.
    ReadStoredFields(*m_Physics, stored.Bytes());

    LogCapture log;
    stored.gravity.y = NAN;
    stored.bounce = INFINITY;
    stored.sleepVelocity = NAN;
    stored.maxAngularVelocity = -INFINITY;
    ReadStoredFields(*m_Physics, stored.Bytes());
    EXPECT_EQ(m_Physics->GetGravity().y, -5.0F);
    EXPECT_FLOAT_EQ(m_Physics->GetBounceThreshold(), 3.0F);
    EXPECT_FLOAT_EQ(m_Physics->GetSleepVelocity(), 0.15F);
    EXPECT_FLOAT_EQ(m_Physics->GetMaxAngularVelocity(), 7.0F);
    // One message for each rejected setting: gravity, bounce, sleep velocity and maximum angular
    // velocity. A single bad component rejects the whole gravity vector with one message.
    EXPECT_EQ(log.Count("Invalid parameter because it was infinity or nan."), 4);
}

TEST_F(PhysicsManagerTest, LayersWhoseUpperRowClearsTheBitPassThroughEachOther)
{
    // Only row 3 is read for the pair (3, 5): its bit 5 is clear, row 5's bit 3 set.
    std::vector<uint32_t> matrix(32, 0xFFFFFFFFU);
    // Clears bit 5 in row 3 only and leaves the matrix lopsided on purpose; a lookup that used row
    // 5 would still let the pair collide.
    matrix[3] &= ~(1U << 5);
    m_Physics->SetLayerCollisionMatrix(matrix);
    m_Physics->WakeUp(kWakeUpInactiveGameObject);
    EXPECT_FALSE(GetDynamicsScene()->GetGroupCollisionFlag(3, 5));
    EXPECT_TRUE(GetDynamicsScene()->GetGroupCollisionFlag(3, 4));

    // On layer 3 with its top face at y = 0, so a box with half extent 0.5 that collides with it
    // rests at y = 0.5.
    MakeStaticBox(Vector3f(0.0F, -0.5F, 0.0F), Vector3f(50.0F, 0.5F, 50.0F), 3);
    Rigidbody& falls = AddBody(MakeObject("layer 5", Vector3f(0.0F, 1.0F, 0.0F)));
    AddBox(falls, Vector3f(0.5F, 0.5F, 0.5F), 5);
    Rigidbody& rests = AddBody(MakeObject("layer 4", Vector3f(3.0F, 1.0F, 0.0F)));
    AddBox(rests, Vector3f(0.5F, 0.5F, 0.5F), 4);
    FixedSteps(60);
    // Well below the floor's underside at y = -1, so the layer 5 box has gone through and not
    // merely sunk in.
    EXPECT_LT(TransformOf(falls).GetPosition().y, -2.0F);
    EXPECT_NEAR(TransformOf(rests).GetPosition().y, 0.5F, 0.05F);
}

TEST_F(PhysicsManagerTest, DeepHierarchiesShareTheLastBucketWithTheError)
{
    // The index in the chain equals the number of ancestors: chain[62] has 62 objects above it.
    std::vector<Corvid::GameObject*> chain;
    chain.push_back(&MakeObject("level 0"));
    for (int depth = 1; depth <= 70; ++depth)
        chain.push_back(&MakeObject("level", Vector3f::zero, chain.back()));

    struct Case
    {
        int depth;
        int bucket;
        int errors;
    };
    // Depth 62 still has a bucket of its own. Depth 63 lands in the last bucket and already logs
    // the error, and depth 70 is clamped into that same bucket.
    const Case cases[] = {{62, 62, 0}, {63, 63, 1}, {70, 63, 1}};
    for (const Case& c : cases)
    {
        // A new capture for each case, so earlier errors aren't counted again.
        LogCapture log;
        // Bodies from earlier cases stay in the chain. The bucket follows the depth in the
        // hierarchy, not the number of bodies above: at depth 63 there is only one.
        Rigidbody& body = AddBody(*chain[size_t(c.depth)]);
        EXPECT_EQ(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), c.errors) << c.depth;
        bool found = false;
        for (Rigidbody* member : m_Physics->GetDepthBucket(c.bucket))
            found |= member == &body;
        EXPECT_TRUE(found) << c.depth;
    }
}

TEST_F(PhysicsManagerTest, ParentsAreWrittenBackBeforeTheirChildren)
{
    Corvid::GameObject& parent = MakeObject("parent", Vector3f(0.0F, 10.0F, 0.0F));
    Corvid::GameObject& child = MakeObject("child", Vector3f(5.0F, 10.0F, 0.0F), &parent);
    // The child's body is made before the parent's, so writing back in order of creation would
    // give the wrong result.
    Rigidbody& childBody = AddBody(child);
    AddBox(childBody, Vector3f(0.5F, 0.5F, 0.5F));
    Rigidbody& parentBody = AddBody(parent);
    AddBox(parentBody, Vector3f(0.5F, 0.5F, 0.5F));
    // The child rises while the parent falls. Were the parent written last, its move would drag
    // the child's transform away from its actor.
    childBody.SetVelocity(Vector3f(0.0F, 5.0F, 0.0F));
    FixedSteps(5);
    const Vector3f actor = childBody.GetActor()->GetGlobalPose().position;
    const Vector3f written = TransformOf(childBody).GetPosition();
    EXPECT_NEAR(written.x, actor.x, 1e-5F);
    EXPECT_NEAR(written.y, actor.y, 1e-4F);
    EXPECT_NEAR(TransformOf(parentBody).GetPosition().y, parentBody.GetActor()->GetGlobalPose().position.y, 1e-5F);
}

// The fraction is the time since the last fixed step divided by the step, held to 0 to 1: 0.01 /
// 0.02 = 0.5, while 0.1 / 0.02 = 5 becomes 1 and a negative time 0. The last case needs doubles.
// Near 36000 floats lie about 0.0039 apart, so 36000.01 would round to 36000.0117 and give about
// 0.59.
TEST(InterpolationFraction, IsClampedAndPreciseLateInALongRun)
{
    struct Case
    {
        double current;
        double fixed;
        float expected;
    };
    const Case cases[] = {{5.0, 5.0, 0.0F}, {5.1, 5.0, 1.0F}, {4.0, 5.0, 0.0F}, {5.01, 5.0, 0.5F}, {36000.01, 36000.0, 0.5F}};
    for (const Case& c : cases)
        EXPECT_NEAR(InterpolationFraction(c.current, c.fixed, 0.02F), c.expected, 1e-4F) << c.current;
}

TEST_F(PhysicsManagerTest, InterpolationBlendsExtrapolationLeadsAndMovedOrSleepingBodiesStay)
{
    Rigidbody& interpolated = AddBody(MakeObject("interpolated"));
    AddBox(interpolated, Vector3f(0.5F, 0.5F, 0.5F));
    interpolated.SetUseGravity(false);
    interpolated.SetInterpolation(Rigidbody::kInterpolate);
    Rigidbody& extrapolated = AddBody(MakeObject("extrapolated", Vector3f(10.0F, 0.0F, 0.0F)));
    AddBox(extrapolated, Vector3f(0.5F, 0.5F, 0.5F));
    extrapolated.SetUseGravity(false);
    extrapolated.SetInterpolation(Rigidbody::kExtrapolate);
    // Keeps the spin at exactly 2 radians per second, which the angle check below counts on.
    extrapolated.SetAngularDrag(0.0F);
    Rigidbody& moved = AddBody(MakeObject("moved", Vector3f(20.0F, 0.0F, 0.0F)));
    AddBox(moved, Vector3f(0.5F, 0.5F, 0.5F));
    moved.SetUseGravity(false);
    moved.SetInterpolation(Rigidbody::kInterpolate);
    Rigidbody& sleeper = AddBody(MakeObject("sleeper", Vector3f(30.0F, 0.0F, 0.0F)));
    AddBox(sleeper, Vector3f(0.5F, 0.5F, 0.5F));
    sleeper.SetInterpolation(Rigidbody::kInterpolate);

    interpolated.SetVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    extrapolated.SetVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    extrapolated.SetAngularVelocity(Vector3f(0.0F, 2.0F, 0.0F));
    moved.SetVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    sleeper.GetActor()->PutToSleep();
    FixedSteps(1);
    // Without a notification the actor stays at 30, so a write-back of the sleeping body would
    // show up as x = 30.
    TransformOf(sleeper).SetPositionAndRotationWithoutNotification(Vector3f(31.0F, 0.0F, 0.0F), Quaternionf::identity);
    // Moved by hand after the step; interpolation must not pull the transform back towards the
    // simulated poses.
    TransformOf(moved).SetPosition(Vector3f(25.0F, 0.0F, 0.0F));

    // Half a step past the last fixed time (0: the clock has not stepped).
    m_Time->SetTime(0.01);
    const Vector3f before = interpolated.GetActor()->GetGlobalPose().position;
    m_Physics->InterpolateRigidbodies();
    // One step of 0.02 at speed 1 moves the actor 0.02. Half way between the last two poses is
    // 0.01 behind it.
    EXPECT_NEAR(TransformOf(interpolated).GetPosition().x, before.x - 0.01F, 1e-5F);
    const Physics::Pose lead = extrapolated.GetActor()->GetGlobalPose();
    // Extrapolation goes the other way: half a step at speed 1 puts the transform 0.01 ahead of
    // the actor.
    EXPECT_NEAR(TransformOf(extrapolated).GetPosition().x, lead.position.x + 0.01F, 1e-5F);
    const Quaternionf turned = TransformOf(extrapolated).GetRotation();
    // For a turn about y, twice atan2(y, w) is the angle. Half a step at 2 radians per second adds
    // 0.02.
    EXPECT_NEAR(2.0F * std::atan2(turned.y, turned.w), 2.0F * std::atan2(lead.rotation.y, lead.rotation.w) + 0.02F, 1e-4F);
    EXPECT_FLOAT_EQ(TransformOf(moved).GetPosition().x, 25.0F);
    EXPECT_FLOAT_EQ(TransformOf(sleeper).GetPosition().x, 31.0F);

    // The first fixed step of the next frame puts the awake ones back at their actors.
    m_Physics->ResetInterpolatedPoses();
    EXPECT_FLOAT_EQ(TransformOf(interpolated).GetPosition().x, before.x);
}

TEST_F(PhysicsManagerTest, ZeroTimeStepsMoveNothing)
{
    Rigidbody& body = AddBody(MakeObject("body", Vector3f(0.0F, 5.0F, 0.0F)));
    AddBox(body, Vector3f(0.5F, 0.5F, 0.5F));
    body.SetVelocity(Vector3f(3.0F, 0.0F, 0.0F));
    for (int i = 0; i < 5; ++i)
        m_Physics->SimulateZeroTime(0.0F);
    // Exact comparisons, since neither the velocity nor gravity may add even a rounding error.
    EXPECT_EQ(body.GetActor()->GetGlobalPose().position.x, 0.0F);
    EXPECT_EQ(body.GetActor()->GetGlobalPose().position.y, 5.0F);
}

TEST_F(PhysicsManagerTest, AnEmptiedSceneIsMadeAnewWithTheSecondSceneKept)
{
    Physics::Scene* second = GetSecondDynamicsScene();
    // Made inactive, which places its actor in the second scene.
    Rigidbody& parked = AddBody(MakeObject("parked", Vector3f::zero, nullptr, false));
    EXPECT_EQ(&parked.GetActor()->GetScene(), second);
    m_Physics->SetGravity(Vector3f(0.0F, -3.0F, 0.0F));
    Physics::Scene* main = GetDynamicsScene();
    // A single static actor is enough to count as not empty, so the first reset keeps the scene.
    MakeGround();
    m_Physics->ResetSceneIfEmpty();
    EXPECT_EQ(GetDynamicsScene(), main);
    ReleaseStaticActors();
    m_Physics->ResetSceneIfEmpty();
    EXPECT_EQ(GetSecondDynamicsScene(), second);
    EXPECT_EQ(GetDynamicsScene()->GetActorCount(), 0U);
    // The replacement takes over the manager's current gravity, not the default.
    EXPECT_EQ(GetDynamicsScene()->GetGravity().y, -3.0F);
    EXPECT_EQ(&parked.GetActor()->GetScene(), second);
}

TEST_F(PhysicsManagerTest, RaysAnswerThroughTheManagerAndTheSeams)
{
    Rigidbody& body = AddBody(MakeObject("wall", Vector3f(0.0F, 0.0F, 5.0F)));
    body.SetIsKinematic(true);
    // The last argument is what a hit reports as its collider, so the ray below returns the body
    // component itself.
    AddBox(body, Vector3f(1.0F, 1.0F, 0.5F), 0, static_cast<Corvid::Component*>(&body));

    RaycastHit hit;
    const Ray ray(Vector3f::zero, Vector3f::zAxis);
    ASSERT_TRUE(m_Physics->RaycastClosest(ray, INFINITY, hit, 0xFFFFFFFFU));
    // The wall's centre is at z = 5 and its half depth is 0.5, so the near face is at 4.5. The
    // 4-unit ray further down stops short of it.
    EXPECT_FLOAT_EQ(hit.distance, 4.5F);
    EXPECT_FLOAT_EQ(hit.normal.z, -1.0F);
    EXPECT_EQ(hit.collider, &body);
    EXPECT_EQ(hit.faceID, 0U);
    EXPECT_FALSE(m_Physics->RaycastAny(ray, 4.0F, 0xFFFFFFFFU));
    // This mask clears bit 0, the layer the box is on.
    EXPECT_FALSE(m_Physics->RaycastAny(ray, 100.0F, 0xFFFFFFFEU));

    // A particle flying at the wall finds it and its game object.
    ParticleRaycastHit particleHit;
    ASSERT_TRUE(GetParticlePhysicsQueries().RaycastClosest(Vector3f::zero, Vector3f::zAxis, 10.0F, 0xFFFFFFFFU, particleHit));
    EXPECT_EQ(particleHit.gameObject, &body.GetGameObject());
    EXPECT_FLOAT_EQ(particleHit.normal.z, -1.0F);
    EXPECT_FLOAT_EQ(GetParticlePhysicsQueries().GetGravity().y, -9.81F);
    // A flare behind it is hidden.
    EXPECT_TRUE(m_Physics->Raycast(ray, 10.0F, -1));
}

TEST_F(PhysicsManagerTest, WithoutTheKitStepsAndRaysDoNothingAndSettingsStillRead)
{
    PhysicsManager::CleanupPhysics();
    // The switch outlives this test. Up to the restart below the checks are only expectations, so
    // a failed one doesn't skip the restoring.
    Physics::Kit::SetRefuseStartUp(true);
    LogCapture log;
    PhysicsManager::InitializePhysics();
    EXPECT_EQ(log.Count("Couldn't load physics"), 1);
    EXPECT_EQ(GetDynamicsSDK(), nullptr);

    StoredSettings stored;
    stored.gravity = Vector3f(1.0F, 2.0F, 3.0F);
    stored.bounce = 9.0F;
    stored.solverIterations = 50;
    ReadStoredFields(*m_Physics, stored.Bytes());
    // Gravity is kept by the manager itself and reads back. The kit's parameters can't be, so
    // their getters return fixed fallbacks whatever was stored: 2 for bounce, not 9, and 6
    // iterations, not 50.
    EXPECT_EQ(m_Physics->GetGravity().z, 3.0F);
    EXPECT_FLOAT_EQ(m_Physics->GetBounceThreshold(), 2.0F);
    EXPECT_FLOAT_EQ(m_Physics->GetMinPenetrationForPenalty(), 1.0F);
    EXPECT_EQ(m_Physics->GetSolverIterationCount(), 6);
    m_Physics->FixedUpdate();
    m_Physics->SimulateZeroTime(0.0F);
    RaycastHit hit;
    EXPECT_FALSE(m_Physics->RaycastClosest(Ray(Vector3f::zero, Vector3f::zAxis), 10.0F, hit, 0xFFFFFFFFU));
    Rigidbody& body = AddBody(MakeObject("no kit", Vector3f(0.0F, 4.0F, 0.0F)));
    EXPECT_EQ(body.GetActor(), nullptr);
    body.SetVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    // With no actor to take it the velocity is dropped, while position and rotation are answered
    // from the transform.
    EXPECT_EQ(body.GetVelocity().x, 0.0F);
    EXPECT_EQ(body.GetPosition().y, 4.0F);
    EXPECT_EQ(body.GetRotation().w, 1.0F);

    // The refusal must be lifted before starting again, or InitializePhysics would fail a second
    // time.
    Physics::Kit::SetRefuseStartUp(false);
    PhysicsManager::InitializePhysics();
    ASSERT_NE(GetDynamicsSDK(), nullptr);
    m_Physics->WakeUp(kWakeUpInactiveGameObject);
}
