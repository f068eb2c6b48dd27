/*
 * Checks joints by the motion they produce: a pendulum's period, a motor's speed, and a distance
 * joint that breaks or holds under a known weight. Each test fills a description, has the scene
 * create the joint, steps the simulation and compares poses or velocities with values worked out
 * by hand. Breaks reach BreakLog through the scene's report, while joint counts show which joints
 * the scene still holds.
 */
#include <cmath>
#include <vector>
#include "PhysicsKitFixture.h"
#include "Kits/Physics/PhysicsJoint.h"

namespace
{
class BreakLog : public Physics::JointBreakReport
{
public:
    void OnJointBreak(float breakValue, Physics::Joint& joint) override
    {
        // Both values are copied out during the call, because the scene releases a joint that
        // breaks under load. Entries with the same index in the two lists belong to the same
        // break.
        values.push_back(breakValue);
        userData.push_back(joint.GetUserData());
    }
    std::vector<float> values;
    std::vector<void*> userData;
};

// A joint's frame on one side: the axis, and a normal perpendicular to it.
void SetFrame(Physics::JointDesc& desc, int side, const Vector3f& anchor, const Vector3f& axis, const Vector3f& normal)
{
    // The side matches the index in desc.actors. The tests leave actors[1] unset, so side 1 is
    // given in world space.
    desc.localAnchor[side] = anchor;
    desc.localAxis[side] = axis;
    desc.localNormal[side] = normal;
}
}

class PhysicsJointTest : public PhysicsKitTest
{
};

TEST_F(PhysicsJointTest, APendulumOnTheWorldSwingsWithItsPeriod)
{
    // Starting 0.2 to the side on an arm of about 2 makes a swing of roughly 0.1 radians, small
    // enough for the simple period formula.
    Physics::Actor* bob = MakeActor(Vector3f(0.2F, 0.0F, 0.0F), Sphere(0.1F), true);
    Physics::RevoluteJointDesc desc;
    desc.actors[0] = bob;
    // The anchor 2 units above the bob at rest, the axis along z.
    SetFrame(desc, 0, Vector3f(-0.2F, 2.0F, 0.0F), Vector3f(0.0F, 0.0F, 1.0F), Vector3f(1.0F, 0.0F, 0.0F));
    SetFrame(desc, 1, Vector3f(0.0F, 2.0F, 0.0F), Vector3f(0.0F, 0.0F, 1.0F), Vector3f(1.0F, 0.0F, 0.0F));
    ASSERT_NE(m_Scene->CreateJoint(desc), nullptr);
    EXPECT_EQ(m_Scene->GetJointCount(), 1U);
    // Crossings of x = 0 from the right, over a few swings.
    const float dt = 0.002F;
    std::vector<float> crossings;
    float lastX = bob->GetGlobalPose().position.x;
    for (int i = 1; i <= 5000; ++i)
    {
        Step(1, dt);
        const float x = bob->GetGlobalPose().position.x;
        // The crossing is placed between two steps by a straight line. With lastX = 0.001, x =
        // -0.003 and step 100, the time is 0.2 - 0.002 * 0.75 = 0.1985 s, a quarter of the way
        // into the step.
        if (lastX > 0.0F && x <= 0.0F)
            crossings.push_back(float(i) * dt - dt * x / (x - lastX));
        lastX = x;
    }
    ASSERT_GE(crossings.size(), 3U);
    // N crossings in the same direction enclose N - 1 full periods.
    const float period = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    EXPECT_NEAR(period, 2.0F * 3.14159265F * std::sqrt(2.0F / 9.81F), 0.02F * 2.837F);
    EXPECT_NEAR(Magnitude(bob->GetGlobalPose().position - Vector3f(0.0F, 2.0F, 0.0F)), 2.0F, 0.02F);
}

TEST_F(PhysicsJointTest, AMotorTurnsAFreeBodyAtItsTargetVelocity)
{
    m_Scene->SetGravity(Vector3f::zero);
    Physics::Actor* wheel = MakeActor(Vector3f::zero, Box(Vector3f(0.5F, 0.5F, 0.1F)), true);
    Physics::RevoluteJointDesc desc;
    desc.actors[0] = wheel;
    SetFrame(desc, 0, Vector3f::zero, Vector3f(0.0F, 0.0F, 1.0F), Vector3f(1.0F, 0.0F, 0.0F));
    SetFrame(desc, 1, Vector3f::zero, Vector3f(0.0F, 0.0F, 1.0F), Vector3f(1.0F, 0.0F, 0.0F));
    desc.motor.velocityTarget = 3.14159265F / 2.0F;
    desc.motor.maxForce = 100.0F;
    desc.flags = Physics::kRevoluteMotorEnabled;
    ASSERT_NE(m_Scene->CreateJoint(desc), nullptr);
    Step(50);
    // The sign is left open; only the speed about the axis is checked, to within one percent.
    EXPECT_NEAR(std::fabs(wheel->GetAngularVelocity().z), 3.14159265F / 2.0F, 0.01F * 3.14159265F / 2.0F);
    EXPECT_NEAR(wheel->GetAngularVelocity().x, 0.0F, 1e-3F);
}

TEST_F(PhysicsJointTest, AJointPastItsForceBreaksOnceAndIsReleased)
{
    BreakLog log;
    m_Scene->SetJointBreakReport(&log);
    // A mass of 2 hung from the world by a distance joint of break force 10.
    Physics::Actor* weight = MakeActor(Vector3f(0.0F, -1.0F, 0.0F), Sphere(0.2F), true, 2.0F);
    Physics::DistanceJointDesc desc;
    desc.actors[0] = weight;
    SetFrame(desc, 1, Vector3f::zero, Vector3f(0.0F, 0.0F, 1.0F), Vector3f(1.0F, 0.0F, 0.0F));
    desc.maxDistance = 1.0F;
    desc.spring.spring = 2000.0F;
    desc.spring.damper = 20.0F;
    desc.flags = Physics::kDistanceMaxEnabled | Physics::kDistanceMinEnabled | Physics::kDistanceSpringEnabled;
    // The weight pulls with 2 * 9.81 = 19.62, nearly twice this limit, so the joint cannot hold
    // it.
    desc.maxForce = 10.0F;
    int marker = 0;
    desc.userData = &marker;
    ASSERT_NE(m_Scene->CreateJoint(desc), nullptr);
    Step(30);
    ASSERT_EQ(log.values.size(), 1U);
    EXPECT_GT(log.values[0], 10.0F);
    EXPECT_EQ(log.userData[0], &marker);
    EXPECT_EQ(m_Scene->GetJointCount(), 0U);
    EXPECT_LT(weight->GetGlobalPose().position.y, -1.5F);

    // Strong enough, the same set-up holds the weight near its maximum distance.
    desc.maxForce = Physics::kMaxRayDistance;
    Physics::Actor* held = MakeActor(Vector3f(5.0F, -1.0F, 0.0F), Sphere(0.2F), true, 2.0F);
    desc.actors[0] = held;
    desc.localAnchor[1] = Vector3f(5.0F, 0.0F, 0.0F);
    ASSERT_NE(m_Scene->CreateJoint(desc), nullptr);
    Step(200);
    EXPECT_EQ(log.values.size(), 1U);
    // At rest the spring stretches by weight over stiffness, 19.62 / 2000 = 0.0098, which puts the
    // body at about -1.0098.
    EXPECT_NEAR(held->GetGlobalPose().position.y, -1.0F - 2.0F * 9.81F / 2000.0F, 0.01F);
    // Without one of its actors a joint stops, and is its owner's to release.
    Physics::Joint* holding = m_Scene->CreateJoint(desc);
    ASSERT_NE(holding, nullptr);
    m_Scene->ReleaseActor(*held);
    EXPECT_EQ(holding->GetState(), Physics::kJointBroken);
    Step(5);
    // Losing an actor marks the joint broken but makes no break report, so the count stays at 1.
    EXPECT_EQ(log.values.size(), 1U);
    m_Scene->ReleaseJoint(*holding);
    // The one left is the first joint on the released actor. Releasing an actor does not remove
    // its joints from the scene.
    EXPECT_EQ(m_Scene->GetJointCount(), 1U);
}

TEST_F(PhysicsJointTest, DescriptionsThatAreNotFiniteMakeNoJoint)
{
    Physics::Actor* body = MakeActor(Vector3f::zero, Sphere(0.5F), true);
    Physics::RevoluteJointDesc revolute;
    revolute.actors[0] = body;
    revolute.localAnchor[0].x = NAN;
    EXPECT_EQ(m_Scene->CreateJoint(revolute), nullptr);
    EXPECT_EQ(m_Output.messages.back(), "Scene::createJoint: joint description is invalid.");
    // The bad anchor is put right first, so that the infinite limit is the only reason left to
    // refuse.
    revolute.localAnchor[0].x = 0.0F;
    revolute.limit.low.value = INFINITY;
    EXPECT_EQ(m_Scene->CreateJoint(revolute), nullptr);
    Physics::DistanceJointDesc distance;
    distance.actors[0] = body;
    distance.spring.damper = NAN;
    EXPECT_EQ(m_Scene->CreateJoint(distance), nullptr);
    EXPECT_EQ(m_Scene->GetJointCount(), 0U);
}
