/*
 * Checks hinge and spring joints in two ways: by reading back the description of the kit joint a
 * component made, and by running fixed steps and watching where the body goes. An active object
 * with a body gets its kit joint as soon as the component is attached, and the tests call Create
 * when they want it set up again from changed settings. Other tests follow the joint's lifetime
 * through deactivation, a missing or destroyed body and values that are not finite, using the
 * scene's joint count to show that nothing is left behind.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include "DynamicsTestSupport.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
const float kPi = 3.14159265358979F;

// Compares each component with an absolute tolerance; the label tells which vector failed when a
// test checks several.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5F) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5F) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5F) << what;
}
}

class JointTest : public DynamicsTest
{
protected:
    // Reads the settings back from the kit joint, not from the component. Fatal assertions cannot
    // be used in a function that returns a value, so a missing joint is recorded as a failure, the
    // null check avoids the call, and a default description is returned.
    Physics::RevoluteJointDesc RevoluteOf(const Corvid::Joint& joint)
    {
        Physics::RevoluteJointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
        {
            EXPECT_TRUE(joint.GetKitJoint()->SaveToDesc(desc));
        }
        return desc;
    }
    Physics::DistanceJointDesc DistanceOf(const Corvid::Joint& joint)
    {
        Physics::DistanceJointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
        {
            EXPECT_TRUE(joint.GetKitJoint()->SaveToDesc(desc));
        }
        return desc;
    }
    // The body gets no shape, so several of them can sit at the same place, as the tests with two
    // bodies at the origin do, without colliding.
    Corvid::GameObject& BodyObject(const char* name, const Vector3f& position = Vector3f::zero, bool active = true)
    {
        Corvid::GameObject& object = MakeObject(name, position, nullptr, active);
        AddBody(object);
        return object;
    }
};

TEST_F(JointTest, HingeLimitsReachTheKitInRadiansWithTheHalvesInOrder)
{
    struct Case
    {
        float min, max;
        float low, high;
    };
    // The second case is the first with its ends exchanged and must give the same range. In the
    // third, 45 and -30 degrees become a low of -pi/6 and a high of pi/4.
    const Case cases[] = {{-90.0F, 90.0F, -kPi / 2, kPi / 2}, {90.0F, -90.0F, -kPi / 2, kPi / 2}, {45.0F, -30.0F, -kPi / 6, kPi / 4}};
    for (const Case& c : cases)
    {
        Corvid::GameObject& object = BodyObject("Door");
        // The callback runs before the attach, so limits are already in use when the joint is
        // first made.
        Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object, [](Corvid::HingeJoint& joint) { joint.SetUseLimits(true); });
        JointLimits limits;
        limits.min = c.min;
        limits.minBounce = 0.1F;
        limits.max = c.max;
        limits.maxBounce = 0.2F;
        hinge.SetLimits(limits);
        hinge.Create();
        const Physics::RevoluteJointDesc desc = RevoluteOf(hinge);
        EXPECT_NEAR(desc.limit.low.value, c.low, 1e-5F) << c.min << " " << c.max;
        EXPECT_NEAR(desc.limit.high.value, c.high, 1e-5F) << c.min << " " << c.max;
        // Each half keeps its own bounce when the two swap.
        const bool swapped = c.min > c.max;
        // For 90 and -90 the low end is the one given as the maximum, so it carries that half's
        // bounce of 0.2. Bounce needs no unit conversion, hence the exact comparison.
        EXPECT_EQ(desc.limit.low.restitution, swapped ? 0.2F : 0.1F) << c.min << " " << c.max;
        EXPECT_EQ(desc.limit.high.restitution, swapped ? 0.1F : 0.2F) << c.min << " " << c.max;
        EXPECT_EQ(desc.flags & Physics::kRevoluteLimitEnabled, unsigned(Physics::kRevoluteLimitEnabled));
        EXPECT_EQ(desc.flags & Physics::kRevoluteMotorEnabled, 0U);
        DestroyObject(object);
    }
}

TEST_F(JointTest, AnInfiniteBreakLimitReachesTheKitAsTheLargestFloat)
{
    Corvid::GameObject& object = BodyObject("Held");
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    Physics::RevoluteJointDesc desc = RevoluteOf(hinge);
    // Nothing has set a break limit yet, so this is what the component's defaults turn into.
    EXPECT_EQ(desc.maxForce, std::numeric_limits<float>::max());
    EXPECT_EQ(desc.maxTorque, std::numeric_limits<float>::max());
    hinge.SetBreakForce(25.0F);
    // A limit that is not a number counts as no limit, while the finite force of 25 beside it
    // passes through unchanged.
    hinge.SetBreakTorque(std::numeric_limits<float>::quiet_NaN());
    hinge.Create();
    desc = RevoluteOf(hinge);
    EXPECT_EQ(desc.maxForce, 25.0F);
    EXPECT_EQ(desc.maxTorque, std::numeric_limits<float>::max());
}

TEST_F(JointTest, TheGlobalFrameHasAUnitAxisAndANormalAcrossIt)
{
    Corvid::GameObject& object = BodyObject("Frame", Vector3f(1.0F, 2.0F, 3.0F));
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    Vector3f anchor, axis, normal;

    // No axis at all is the x axis.
    hinge.SetAxis(Vector3f::zero);
    hinge.CalculateGlobalFrame(anchor, axis, normal);
    // The default anchor sits at the body's origin, so the global anchor is simply the object's
    // position.
    ExpectNear(anchor, Vector3f(1.0F, 2.0F, 3.0F), "anchor");
    ExpectNear(axis, Vector3f(1.0F, 0.0F, 0.0F), "axis");
    EXPECT_NEAR(Magnitude(normal), 1.0F, 1e-5F);
    EXPECT_NEAR(Dot(axis, normal), 0.0F, 1e-5F);

    // An anchor at the origin gives no cross product; the normal is still one across the axis.
    hinge.SetAnchor(Vector3f::zero);
    // The length of 3 has to be divided out: the expected axis is the unit y vector.
    hinge.SetAxis(Vector3f(0.0F, 3.0F, 0.0F));
    hinge.CalculateGlobalFrame(anchor, axis, normal);
    ExpectNear(axis, Vector3f(0.0F, 1.0F, 0.0F), "axis");
    EXPECT_NEAR(Magnitude(normal), 1.0F, 1e-5F);
    EXPECT_NEAR(Dot(axis, normal), 0.0F, 1e-5F);

    // The object is not rotated, so the offset just adds to its position: (1, 2, 3) plus (0, 0, 2)
    // gives (1, 2, 5). This anchor lies across the axis, so here a cross product does exist.
    hinge.SetAnchor(Vector3f(0.0F, 0.0F, 2.0F));
    hinge.CalculateGlobalFrame(anchor, axis, normal);
    ExpectNear(anchor, Vector3f(1.0F, 2.0F, 5.0F), "anchor");
    EXPECT_NEAR(Dot(axis, normal), 0.0F, 1e-5F);
}

TEST_F(JointTest, MovingTheAnchorOfALiveJointKeepsItsAxes)
{
    Corvid::GameObject& object = BodyObject("Swing");
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    hinge.SetAxis(Vector3f(0.0F, 0.0F, 1.0F));
    const Physics::RevoluteJointDesc before = RevoluteOf(hinge);
    hinge.SetAnchor(Vector3f(0.0F, 1.0F, 0.0F));
    const Physics::RevoluteJointDesc after = RevoluteOf(hinge);
    // The body sits unrotated at the origin, so its own space and world space coincide and both
    // sides of the joint expect the same anchor.
    ExpectNear(after.localAnchor[0], Vector3f(0.0F, 1.0F, 0.0F), "own anchor");
    ExpectNear(after.localAnchor[1], Vector3f(0.0F, 1.0F, 0.0F), "world anchor");
    for (int i = 0; i < 2; ++i)
    {
        ExpectNear(after.localAxis[i], before.localAxis[i], "axis");
        ExpectNear(after.localNormal[i], before.localNormal[i], "normal");
    }
    // Comparing before with after would also pass if the axis had never reached the kit, so its
    // actual value is checked too.
    ExpectNear(after.localAxis[0], Vector3f(0.0F, 0.0F, 1.0F), "own axis");
}

TEST_F(JointTest, SpringDistancesReachTheKitWithTheLargerAsTheMaximum)
{
    struct Case
    {
        float min, max;
        float kitMin, kitMax;
    };
    // One pair in the wrong order, one with both distances zero and one already in order. There is
    // no call to Create: the distances must reach the live joint through their setters.
    const Case cases[] = {{1.0F, 0.5F, 0.5F, 1.0F}, {0.0F, 0.0F, 0.0F, 0.0F}, {0.25F, 2.0F, 0.25F, 2.0F}};
    for (const Case& c : cases)
    {
        Corvid::GameObject& object = BodyObject("Spring");
        Corvid::SpringJoint& spring = AddComponent<Corvid::SpringJoint>(object);
        spring.SetMinDistance(c.min);
        spring.SetMaxDistance(c.max);
        const Physics::DistanceJointDesc desc = DistanceOf(spring);
        EXPECT_EQ(desc.minDistance, c.kitMin) << c.min << " " << c.max;
        EXPECT_EQ(desc.maxDistance, c.kitMax) << c.min << " " << c.max;
        // The test sets neither spring nor damper, so these are the component's defaults.
        EXPECT_EQ(desc.spring.spring, 2.0F);
        EXPECT_EQ(desc.spring.damper, 0.2F);
        // The three flags must stay set in every case, even when both distances are zero.
        const unsigned all = Physics::kDistanceMaxEnabled | Physics::kDistanceMinEnabled | Physics::kDistanceSpringEnabled;
        EXPECT_EQ(desc.flags & all, all);
        DestroyObject(object);
    }
}

TEST_F(JointTest, AnInactiveObjectKeepsItsConnectedBodyAndMakesNoJoint)
{
    Corvid::GameObject& other = BodyObject("Other", Vector3f(0.0F, 3.0F, 0.0F));
    Corvid::GameObject& object = BodyObject("Asleep", Vector3f::zero, false);
    Corvid::SpringJoint& spring = AddComponent<Corvid::SpringJoint>(object);
    Rigidbody* otherBody = other.QueryComponent<Rigidbody>();
    // While the object is inactive only the reference is kept; activation below has to build the
    // joint from it.
    spring.SetConnectedBody(otherBody);
    EXPECT_EQ(spring.GetConnectedBody(), otherBody);
    EXPECT_EQ(spring.GetKitJoint(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U);

    object.SetActiveRecursively(true);
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    const Physics::DistanceJointDesc desc = DistanceOf(spring);
    // Slot 0 holds the joint's own body and slot 1 the connected one.
    EXPECT_EQ(desc.actors[0], object.QueryComponent<Rigidbody>()->GetActor());
    EXPECT_EQ(desc.actors[1], otherBody->GetActor());
    // The anchor is at the own origin, three below the other body.
    ExpectNear(desc.localAnchor[1], Vector3f(0.0F, -3.0F, 0.0F), "other anchor");
    object.SetActiveRecursively(false);
    EXPECT_EQ(spring.GetKitJoint(), nullptr);
    // The count shows that the kit joint left the scene, beyond the component dropping its
    // pointer.
    EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U);
}

TEST_F(JointTest, ConsistencyDropsAConnectionToTheOwnBody)
{
    Corvid::GameObject& object = BodyObject("Self");
    Corvid::GameObject& other = BodyObject("Other");
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    hinge.SetConnectedBody(object.QueryComponent<Rigidbody>());
    hinge.CheckConsistency();
    EXPECT_EQ(hinge.GetConnectedBody(), nullptr);
    // The second half shows that the check leaves a connection to a different body alone.
    hinge.SetConnectedBody(other.QueryComponent<Rigidbody>());
    hinge.CheckConsistency();
    EXPECT_EQ(hinge.GetConnectedBody(), other.QueryComponent<Rigidbody>());
}

TEST_F(JointTest, AJointWithoutABodyReportsAndMakesNoJoint)
{
    Corvid::GameObject& object = MakeObject("Bodiless");
    // Capturing starts before the joint is added, because the attach itself makes the report.
    LogCapture log;
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U);
    const std::vector<LoggedEntry> entries = log.Entries();
    // Fatal, since the lines below read the first entry.
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].message, "A joint needs a Rigidbody on its own game object; no joint is made.");
    EXPECT_EQ(entries[0].instanceID, hinge.GetInstanceID());
    // The body added afterwards is taken at the next set-up.
    AddBody(object);
    hinge.Create();
    EXPECT_NE(hinge.GetKitJoint(), nullptr);
}

TEST_F(JointTest, AnAnchorOrSpringThatIsNotFiniteReportsAndMakesNoJoint)
{
    Corvid::GameObject& object = BodyObject("Broken");
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object);
    // The joint must exist first; otherwise the null pointer below would not show that the bad
    // anchor took a working joint away.
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    LogCapture log;
    hinge.SetAnchor(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0F, 0.0F));
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Invalid parameter because it was infinity or nan."}));

    Corvid::GameObject& other = BodyObject("Loose");
    Corvid::SpringJoint& spring = AddComponent<Corvid::SpringJoint>(other);
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    spring.SetSpring(std::numeric_limits<float>::infinity());
    EXPECT_EQ(spring.GetKitJoint(), nullptr);
    // The capture covers the whole test, so the count is two: one report from the anchor and one
    // from the spring.
    EXPECT_EQ(log.Count("Invalid parameter"), 2);
}

TEST_F(JointTest, DestroyingTheBodyStopsTheJointAndTheJointStillReleasesIt)
{
    Corvid::GameObject& object = BodyObject("Carried");
    Corvid::GameObject& other = BodyObject("Carrier", Vector3f(0.0F, 2.0F, 0.0F));
    Corvid::SpringJoint& spring = AddComponent<Corvid::SpringJoint>(object);
    spring.SetConnectedBody(other.QueryComponent<Rigidbody>());
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    // Only the body component is destroyed; its game object stays.
    DestroyObjectImmediate(other.QueryComponent<Rigidbody>(), true);
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    // The kit joint is broken but still held by the component, so the pointer must remain valid
    // until the component releases it.
    EXPECT_EQ(spring.GetKitJoint()->GetState(), Physics::kJointBroken);
    // Steps the scene with the broken joint still in it, to show that this does no harm.
    FixedSteps(3);
    // Set up again, it joins the world.
    spring.Create();
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    EXPECT_EQ(spring.GetKitJoint()->GetState(), Physics::kJointSimulating);
    EXPECT_EQ(DistanceOf(spring).actors[1], nullptr);
    DestroyObjectImmediate(&spring, true);
    // Zero covers both joints: the broken one replaced by Create and the one just destroyed with
    // its component.
    EXPECT_EQ(GetDynamicsScene()->GetJointCount(), 0U);
}

TEST_F(JointTest, AThirtyDegreeLimitHoldsABodySwingingUnderGravity)
{
    // The anchor is one unit to the side: unheld, the body would swing a quarter turn down.
    Corvid::GameObject& object = BodyObject("Flap");
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(object, [](Corvid::HingeJoint& joint) {
        JointLimits limits;
        limits.min = -30.0F;
        limits.max = 30.0F;
        joint.SetLimits(limits);
        joint.SetUseLimits(true);
    });
    // The hinge stands one unit to the left of the body and turns about z, so gravity swings the
    // body down on a circle of radius one.
    hinge.SetAnchor(Vector3f(-1.0F, 0.0F, 0.0F));
    hinge.SetAxis(Vector3f(0.0F, 0.0F, 1.0F));
    hinge.Create();
    float lowest = 0.0F;
    for (int i = 0; i < 150; ++i)
    {
        FixedSteps(1);
        // The lowest point is tracked on each step because an overshoot would not show in the
        // final position. The bound is the sine of 33 degrees, about 0.545, which allows three
        // degrees past the limit.
        lowest = std::min(lowest, TransformOf(object).GetPosition().y);
    }
    // Down by the sine of the angle on a radius of one.
    EXPECT_GT(lowest, -std::sin(33.0F * kPi / 180.0F));
    // At rest on the limit the body is down by the sine of 30 degrees, which is 0.5.
    EXPECT_NEAR(TransformOf(object).GetPosition().y, -0.5F, 0.05F);
}

TEST_F(JointTest, ASpringJointDragsItsBodyAfterAMovedKinematicAnchor)
{
    Corvid::GameObject& hand = BodyObject("Hand");
    // A kinematic hand is not pulled back by the spring, so only the other body can move.
    hand.QueryComponent<Rigidbody>()->SetIsKinematic(true);
    Corvid::GameObject& dragged = BodyObject("Dragged");
    dragged.QueryComponent<Rigidbody>()->SetUseGravity(false);
    Corvid::SpringJoint& spring = AddComponent<Corvid::SpringJoint>(hand);
    spring.SetSpring(50.0F);
    spring.SetDamper(5.0F);
    // With a maximum of zero the spring has no slack, so any separation stretches it.
    spring.SetMaxDistance(0.0F);
    spring.SetConnectedBody(dragged.QueryComponent<Rigidbody>());
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    TransformOf(hand).SetPosition(Vector3f(3.0F, 0.0F, 0.0F));
    FixedSteps(100);
    // Past halfway to the hand at x = 3 is enough; the exact position depends on how far the
    // spring has settled.
    EXPECT_GT(TransformOf(dragged).GetPosition().x, 1.5F);
}

TEST_F(JointTest, APendulumOnTheWorldSwingsWithItsPeriod)
{
    // A sphere of radius 0.1, 2 units below its anchor, let go 0.2 to the side.
    Corvid::GameObject& bob = BodyObject("Bob", Vector3f(0.2F, 0.0F, 0.0F));
    AddSphereCollider(bob, 0.1F);
    Corvid::HingeJoint& hinge = AddComponent<Corvid::HingeJoint>(bob);
    // Relative to the bob at x = 0.2, this puts the pivot at (0, 2, 0) in the world, so x = 0 is
    // the lowest point of the swing.
    hinge.SetAnchor(Vector3f(-0.2F, 2.0F, 0.0F));
    hinge.SetAxis(Vector3f(0.0F, 0.0F, 1.0F));
    hinge.Create();
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    const float dt = m_Time->GetFixedDeltaTime();
    std::vector<float> crossings;
    float lastX = TransformOf(bob).GetPosition().x;
    // About 15 seconds, which holds roughly five periods of the expected length.
    for (int i = 1; i <= int(15.0F / dt); ++i)
    {
        FixedSteps(1);
        const float x = TransformOf(bob).GetPosition().x;
        // Only crossings from right to left count, so there is one per period. The moment is
        // interpolated within the step: from 0.03 to -0.01 the fraction is 0.25, so the crossing
        // lies a quarter step before the step's end. The divisor cannot be zero, as the old x is
        // above zero and the new one is not.
        if (lastX > 0.0F && x <= 0.0F)
            crossings.push_back(float(i) * dt - dt * x / (x - lastX));
        lastX = x;
    }
    // Three crossings enclose two full periods, and the check keeps the division below from
    // dividing by zero.
    ASSERT_GE(crossings.size(), 3U);
    const float period = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    // The small-swing formula for a length of 2 gives about 2.84 seconds. The start is only about
    // six degrees off vertical and the sphere is small against the length, so both effects stay
    // well inside the two percent allowed.
    const float expected = 2.0F * kPi * std::sqrt(2.0F / 9.81F);
    EXPECT_NEAR(period, expected, 0.02F * expected);
}
