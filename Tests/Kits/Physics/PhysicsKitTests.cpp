/*
 * Checks how single bodies and small scenes behave: forces, friction, freezing, kinematic motion,
 * sleep, damping, mass, collision groups, repeatability and refused input. Tests mostly place
 * actors through the fixture, set a velocity or force, step a known time and compare with a value
 * worked out by hand. Gravity is switched off per body where it would blur the result. The input
 * tests instead read the error codes the fixture's output has recorded.
 */
#include <cmath>
#include <cstring>
#include "Tests/Kits/Physics/PhysicsKitFixture.h"

using namespace Physics;

TEST_F(PhysicsKitTest, LibraryMemoryComesFromTheAllocator)
{
    // Read after SetUp has built the kit and scene, so a rise can only come from making the actor.
    const size_t before = GetAllocator().GetAllocations();
    MakeActor(Vector3f::zero, Box(Vector3f(1.0F, 1.0F, 1.0F)), true);
    EXPECT_GT(GetAllocator().GetAllocations(), before);
}

TEST_F(PhysicsKitTest, ForceModesChangeVelocityAsTheirUnitsSay)
{
    struct Case
    {
        ForceMode mode;
        int steps;
        // Speed along x after the steps: a force gives 10 / 2 x 1 s = 5, an impulse 10 / 2 = 5,
        // while the velocity change and the acceleration ignore mass and give 10.
        float expected;
    };
    // Mass 2 given 10: forces and accelerations act for 1 s, the other two at once.
    const Case cases[] = {{kForceModeForce, 50, 5.0F}, {kForceModeImpulse, 1, 5.0F}, {kForceModeVelocityChange, 1, 10.0F}, {kForceModeAcceleration, 50, 10.0F}};
    for (const Case& c : cases)
    {
        Actor* actor = MakeActor(Vector3f::zero, Box(Vector3f(0.5F, 0.5F, 0.5F)), true, 2.0F, kBodyDisableGravity);
        for (int i = 0; i < c.steps; ++i)
        {
            // The continuous modes are added again before each step, as one call acts for one
            // step; the instant modes are added once.
            if (c.mode == kForceModeForce || c.mode == kForceModeAcceleration || i == 0)
                actor->AddForce(Vector3f(10.0F, 0.0F, 0.0F), c.mode);
            Step(1);
        }
        EXPECT_NEAR(actor->GetLinearVelocity().x, c.expected, 1e-4F) << "mode " << c.mode;
        // The next case starts at the same origin, so the old box has to go or the two would
        // overlap.
        m_Scene->ReleaseActor(*actor);
    }
}

TEST_F(PhysicsKitTest, BoxSlidingAtFivePerSecondStopsAfterItsFrictionDistance)
{
    // Two 0.6 materials average to 0.6: 25 / (2 * 0.6 * 9.81) = 2.12 units.
    MaterialDesc material;
    // Loaded before the ground and the box are made, so both use this friction from their first
    // contact.
    material.dynamicFriction = 0.6F;
    material.staticFriction = 0.6F;
    m_Scene->LoadMaterial(0, material);
    MakeGround();
    Actor* box = MakeActor(Vector3f(0.0F, 0.5F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true);
    // Lets the contact settle before the start is read, so that landing does not count as sliding.
    Step(10);
    const float start = box->GetGlobalPose().position.x;
    box->SetLinearVelocity(Vector3f(5.0F, 0.0F, 0.0F));
    // Friction slows the box by 0.6 x 9.81 = 5.9 per second, so it stops in about 0.85 s; 150
    // steps give 3 s and also show that it stays at rest.
    Step(150);
    EXPECT_NEAR(box->GetGlobalPose().position.x - start, 2.12F, 2.12F * 0.05F);
    EXPECT_NEAR(box->GetLinearVelocity().x, 0.0F, 0.01F);
}

TEST_F(PhysicsKitTest, FrozenAxesHoldUnderForceAndTorque)
{
    // Position y is the one axis left free, which proves that the force does act on the body.
    const uint32_t frozen = kBodyDisableGravity | kBodyFrozenPositionX | kBodyFrozenPositionZ | kBodyFrozenRotationX | kBodyFrozenRotationY | kBodyFrozenRotationZ;
    Actor* actor = MakeActor(Vector3f::zero, Box(Vector3f(0.5F, 0.5F, 0.5F)), true, 1.0F, frozen);
    for (int i = 0; i < 20; ++i)
    {
        actor->AddForce(Vector3f(10.0F, 10.0F, 10.0F), kForceModeForce);
        actor->AddTorque(Vector3f(5.0F, 5.0F, 5.0F), kForceModeForce);
        Step(1);
    }
    const Pose pose = actor->GetGlobalPose();
    // Exact equality: a frozen axis may not drift even by rounding. Along y, 10 units of
    // acceleration over 0.4 s give about 0.8, well past the 0.5 asked for.
    EXPECT_EQ(pose.position.x, 0.0F);
    EXPECT_EQ(pose.position.z, 0.0F);
    EXPECT_GT(pose.position.y, 0.5F);
    EXPECT_NEAR(pose.rotation.w, 1.0F, 1e-6F);
}

TEST_F(PhysicsKitTest, KinematicTargetIsReachedInOneStepWhileASetTeleports)
{
    // Gravity is not disabled here. One step of it would shift y by about 0.004, far over the 1e-5
    // tolerance, so the test also shows that a kinematic body ignores gravity.
    Actor* actor = MakeActor(Vector3f::zero, Box(Vector3f(0.5F, 0.5F, 0.5F)), true, 1.0F, kBodyKinematic);
    actor->MoveGlobalPosition(Vector3f(1.0F, 2.0F, 3.0F));
    // The move only stores a target; the pose changes in the next step.
    EXPECT_EQ(actor->GetGlobalPose().position.x, 0.0F);
    Step(1);
    const Vector3f reached = actor->GetGlobalPose().position;
    EXPECT_NEAR(reached.x, 1.0F, 1e-5F);
    EXPECT_NEAR(reached.y, 2.0F, 1e-5F);
    EXPECT_NEAR(reached.z, 3.0F, 1e-5F);
    // The velocity is the distance over the step: 1 / 0.02 = 50.
    EXPECT_NEAR(actor->GetLinearVelocity().x, 50.0F, 1e-2F);

    actor->SetGlobalPosition(Vector3f(-4.0F, 0.0F, 0.0F));
    EXPECT_EQ(actor->GetGlobalPose().position.x, -4.0F);
    // After a teleport the body must stay put: neither the earlier target nor the velocity of 50
    // may carry it on.
    Step(5);
    EXPECT_EQ(actor->GetGlobalPose().position.x, -4.0F);
    EXPECT_FALSE(actor->IsSleeping());
}

TEST_F(PhysicsKitTest, KinematicBodyPushesADynamicOne)
{
    Actor* pusher = MakeActor(Vector3f::zero, Box(Vector3f(0.5F, 0.5F, 0.5F)), true, 1.0F, kBodyKinematic | kBodyDisableGravity);
    Actor* box = MakeActor(Vector3f(1.2F, 0.0F, 0.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true, 1.0F, kBodyDisableGravity);
    for (int i = 1; i <= 10; ++i)
    {
        // The gap between the faces is 0.2, so contact comes at the fourth step. The pusher ends
        // at 0.5 with its face at 1.0, which would put the box's centre near 1.5; 1.3 leaves room
        // for some overlap.
        pusher->MoveGlobalPosition(Vector3f(0.05F * float(i), 0.0F, 0.0F));
        Step(1);
    }
    EXPECT_GT(box->GetGlobalPose().position.x, 1.3F);
}

TEST_F(PhysicsKitTest, BodiesSleepOnlyBelowTheThresholds)
{
    // Thresholds are the square roots of parameters 2 and 3: 0.15 by default.
    Actor* slow = MakeActor(Vector3f(-10.0F, 0.0F, 0.0F), Sphere(0.5F), true, 1.0F, kBodyDisableGravity);
    Actor* fast = MakeActor(Vector3f(10.0F, 0.0F, 0.0F), Sphere(0.5F), true, 1.0F, kBodyDisableGravity);
    // 0.1 lies under the 0.15 threshold and 0.2 over it, and one second of steps is long enough
    // for the slow body to fall asleep.
    slow->SetLinearVelocity(Vector3f(0.1F, 0.0F, 0.0F));
    fast->SetLinearVelocity(Vector3f(0.2F, 0.0F, 0.0F));
    slow->SetAngularDamping(0.0F);
    Step(50);
    EXPECT_TRUE(slow->IsSleeping());
    EXPECT_FALSE(fast->IsSleeping());

    // The parameter holds the square, so 0.09 raises the threshold to 0.3 and the speed of 0.2,
    // which kept the other body awake, now lets one sleep.
    m_Kit->SetParameter(kParameterSleepLinearVelocitySquared, 0.3F * 0.3F);
    Actor* later = MakeActor(Vector3f(0.0F, 10.0F, 0.0F), Sphere(0.5F), true, 1.0F, kBodyDisableGravity);
    later->SetLinearVelocity(Vector3f(0.2F, 0.0F, 0.0F));
    Step(50);
    EXPECT_TRUE(later->IsSleeping());

    later->WakeUp();
    EXPECT_FALSE(later->IsSleeping());
}

TEST_F(PhysicsKitTest, AngularSpeedIsCappedByParameterSeven)
{
    Actor* actor = MakeActor(Vector3f::zero, Sphere(0.5F), true, 1.0F, kBodyDisableGravity);
    // Without damping the cap alone decides the final speed.
    actor->SetAngularDamping(0.0F);
    actor->SetAngularVelocity(Vector3f(0.0F, 100.0F, 0.0F));
    Step(1);
    EXPECT_NEAR(Magnitude(actor->GetAngularVelocity()), 7.0F, 1e-4F);
    // Set on the kit after the actor was made, yet it must hold for this actor's next step.
    m_Kit->SetParameter(kParameterMaxAngularVelocity, 20.0F);
    actor->SetAngularVelocity(Vector3f(0.0F, 100.0F, 0.0F));
    Step(1);
    EXPECT_NEAR(Magnitude(actor->GetAngularVelocity()), 20.0F, 1e-3F);
}

TEST_F(PhysicsKitTest, LinearDampingSlowsByItsRatePerSecond)
{
    Actor* actor = MakeActor(Vector3f::zero, Sphere(0.5F), true, 1.0F, kBodyDisableGravity);
    actor->SetLinearDamping(1.0F);
    actor->SetLinearVelocity(Vector3f(10.0F, 0.0F, 0.0F));
    Step(1);
    // One step multiplies the speed by 1 - damping x dt = 1 - 1 x 0.02 = 0.98.
    EXPECT_NEAR(actor->GetLinearVelocity().x, 10.0F * 0.98F, 1e-4F);
    // Here the factor would be 1 - 1000 x 0.02 = -19. It has to stop at zero, or the body would
    // shoot backwards.
    actor->SetLinearDamping(1000.0F);
    Step(1);
    EXPECT_EQ(actor->GetLinearVelocity().x, 0.0F);
}

// Builds the actor by hand because MakeActor takes a single shape. The cubes at x = -1 and x = 3
// weigh the same, so the centre lies at x = 1. The trigger, a far larger sphere at y = 50, must
// add nothing; if it counted, the centre would leave y = 0.
TEST_F(PhysicsKitTest, MassCentreAndInertiaComeFromSolidShapes)
{
    BodyDesc body;
    ActorDesc desc;
    desc.body = &body;
    Actor* actor = m_Scene->CreateActor(desc);
    actor->CreateShape(Box(Vector3f(0.5F, 0.5F, 0.5F), Vector3f(-1.0F, 0.0F, 0.0F)));
    actor->CreateShape(Box(Vector3f(0.5F, 0.5F, 0.5F), Vector3f(3.0F, 0.0F, 0.0F)));
    ShapeDesc trigger = Sphere(10.0F, Vector3f(0.0F, 50.0F, 0.0F));
    trigger.flags = kShapeTriggerEnable;
    actor->CreateShape(trigger);
    actor->UpdateMassFromShapes(0.0F, 4.0F);
    EXPECT_FLOAT_EQ(actor->GetMass(), 4.0F);
    const Vector3f centre = actor->GetCMassLocalPosition();
    EXPECT_NEAR(centre.x, 1.0F, 1e-5F);
    EXPECT_NEAR(centre.y, 0.0F, 1e-5F);
    // Two unit cubes of mass 2, each 2 units from the centre: 2 x 2 (1/6 + 4) about y and z.
    const Vector3f inertia = actor->GetMassSpaceInertiaTensor();
    // The largest and smallest moments are compared, so the test does not depend on which
    // principal axis comes first.
    const float spread = std::max(inertia.x, std::max(inertia.y, inertia.z));
    const float across = std::min(inertia.x, std::min(inertia.y, inertia.z));
    EXPECT_NEAR(spread, 2.0F * 2.0F * (1.0F / 6.0F + 4.0F), 1e-3F);
    // About the line through both cubes there is no offset term: 2 x 2 / 6 = 0.667.
    EXPECT_NEAR(across, 4.0F / 6.0F, 1e-3F);
    // The actor's frame does not move with its centre.
    EXPECT_NEAR(actor->GetGlobalPose().position.x, 0.0F, 1e-6F);
}

TEST_F(PhysicsKitTest, GroupsWithoutTheirCollisionFlagPassThroughEachOther)
{
    ShapeDesc ground = Box(Vector3f(50.0F, 0.5F, 50.0F));
    ground.group = 3;
    MakeActor(Vector3f(0.0F, -0.5F, 0.0F), ground, false);
    ShapeDesc falling = Box(Vector3f(0.5F, 0.5F, 0.5F));
    falling.group = 5;
    Actor* passes = MakeActor(Vector3f(0.0F, 1.0F, 0.0F), falling, true);
    falling.group = 4;
    Actor* rests = MakeActor(Vector3f(5.0F, 1.0F, 0.0F), falling, true);
    // Switched off after the actors exist, so the flag has to act on shapes already in the scene.
    // It is set as (3, 5) and read back as (5, 3), because a pair has no order.
    m_Scene->SetGroupCollisionFlag(3, 5, false);
    EXPECT_FALSE(m_Scene->GetGroupCollisionFlag(5, 3));
    Step(60);
    // The ground's underside is at y = -1, so below -2 the box has gone right through. 1.2 s of
    // free fall covers about 7 units.
    EXPECT_LT(passes->GetGlobalPose().position.y, -2.0F);
    EXPECT_NEAR(rests->GetGlobalPose().position.y, 0.5F, 0.05F);
}

// Gravity and a set velocity would both move the sphere in a longer step, so the exact comparisons
// show that a dt of 0 is accepted and integrates nothing.
TEST_F(PhysicsKitTest, ZeroTimeStepMovesNothing)
{
    Actor* actor = MakeActor(Vector3f(0.0F, 3.0F, 0.0F), Sphere(0.5F), true);
    actor->SetLinearVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    Step(3, 0.0F);
    EXPECT_EQ(actor->GetGlobalPose().position.x, 0.0F);
    EXPECT_EQ(actor->GetGlobalPose().position.y, 3.0F);
}

TEST_F(PhysicsKitTest, GravityChangeReachesSleepingBodies)
{
    Actor* actor = MakeActor(Vector3f::zero, Sphere(0.5F), true);
    actor->PutToSleep();
    // Changed while the body sleeps. Had it kept the old gravity, it would fall after waking
    // instead of rising.
    m_Scene->SetGravity(Vector3f(0.0F, 9.81F, 0.0F));
    actor->WakeUp();
    Step(10);
    EXPECT_GT(actor->GetGlobalPose().position.y, 0.0F);
}

namespace
{
// Runs 2.4 s and returns seven floats a box, position then rotation, in the order of the vector.
// Twenty boxes give 140 floats.
std::vector<float> RunPile(Scene& scene, const std::vector<Actor*>& boxes)
{
    for (int i = 0; i < 120; ++i)
    {
        scene.Simulate(0.02F);
        scene.FetchResults();
    }
    std::vector<float> poses;
    for (Actor* box : boxes)
    {
        const Pose pose = box->GetGlobalPose();
        poses.insert(poses.end(), {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w});
    }
    return poses;
}
}

// Each run gets its own scene, built by the same calls in the same order and released before the
// next one starts. The uneven offsets and spins make the pile topple rather than stack neatly, so
// a small difference in solving order would grow into a visible one.
TEST_F(PhysicsKitTest, TwoRunsFromOneStateAreBitIdentical)
{
    std::vector<float> runs[2];
    for (std::vector<float>& run : runs)
    {
        Scene* scene = m_Kit->CreateScene();
        scene->SetGravity(Vector3f(0.0F, -9.81F, 0.0F));
        MakeActor(*scene, Vector3f(0.0F, -0.5F, 0.0F), Box(Vector3f(50.0F, 0.5F, 50.0F)), false);
        std::vector<Actor*> boxes;
        for (int i = 0; i < 20; ++i)
        {
            // Unit boxes 1.1 apart leave gaps of 0.1, so none overlap at the start. Box 4 starts
            // at (0.1, 5.0, 0).
            boxes.push_back(MakeActor(*scene, Vector3f(0.1F * float(i % 3), 0.6F + 1.1F * float(i), 0.05F * float(i % 2)), Box(Vector3f(0.5F, 0.5F, 0.5F)), true));
            boxes.back()->SetAngularVelocity(Vector3f(0.1F, 0.2F * float(i % 4), 0.0F));
        }
        run = RunPile(*scene, boxes);
        m_Kit->ReleaseScene(*scene);
    }
    // Has to be an ASSERT: memcmp reads as many bytes as the first run holds.
    ASSERT_EQ(runs[0].size(), runs[1].size());
    // Compares bits rather than values, so even 0.0 against -0.0 counts as a difference.
    EXPECT_EQ(std::memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(float)), 0);
}

TEST_F(PhysicsKitTest, InvalidDescriptionsAreRefusedWithTheError)
{
    BodyDesc body;
    ActorDesc actorDesc;
    actorDesc.body = &body;
    Actor* actor = m_Scene->CreateActor(actorDesc);
    ASSERT_NE(actor, nullptr);

    struct Case
    {
        const char* name;
        ShapeDesc desc;
        // Decides both checks: a valid shape is made without any error, an invalid one gives null
        // and reports at least one.
        bool valid;
    };
    ShapeDesc nanPose = Box(Vector3f(1.0F, 1.0F, 1.0F));
    nanPose.localPose.position.x = NAN;
    ShapeDesc group32 = Sphere(1.0F);
    group32.group = 32;
    ShapeDesc group31 = Sphere(1.0F);
    // 31 is accepted and 32 is not, which pins the upper end of the group range.
    group31.group = 31;
    ShapeDesc noMaterial = Sphere(1.0F);
    noMaterial.material = kInvalidMaterial;
    const Case cases[] = {
        {"zero box", Box(Vector3f(0.0F, 0.0F, 0.0F)), true},
        {"largest box", Box(Vector3f(1e18F, 1e18F, 1e18F)), true},
        {"huge box", Box(Vector3f(1e19F, 1.0F, 1.0F)), false},
        {"negative box", Box(Vector3f(1.0F, -1.0F, 1.0F)), false},
        {"nan sphere", Sphere(NAN), false},
        {"infinite sphere", Sphere(INFINITY), false},
        {"zero sphere", Sphere(0.0F), true},
        {"nan pose", nanPose, false},
        {"group 32", group32, false},
        {"group 31", group31, true},
        {"material 0xFFFF", noMaterial, false},
    };
    for (const Case& c : cases)
    {
        m_Output.codes.clear();
        Shape* shape = actor->CreateShape(c.desc);
        EXPECT_EQ(shape != nullptr, c.valid) << c.name;
        EXPECT_EQ(m_Output.codes.empty(), c.valid) << c.name;
        // Accepted shapes are removed, so each case meets an actor without shapes.
        if (shape != nullptr)
            actor->ReleaseShape(*shape);
    }

    m_Output.codes.clear();
    ActorDesc badPose;
    badPose.globalPose.rotation.w = INFINITY;
    EXPECT_EQ(m_Scene->CreateActor(badPose), nullptr);
    // actorDesc points at body, so this change reaches the next CreateActor.
    body.mass = 0.0F;
    EXPECT_EQ(m_Scene->CreateActor(actorDesc), nullptr);
    // Each refused actor reports exactly once.
    EXPECT_EQ(m_Output.codes, (std::vector<int>{kErrorInvalidParameter, kErrorInvalidParameter}));
}

TEST_F(PhysicsKitTest, NonFiniteInputLeavesTheBodyUnchanged)
{
    Actor* actor = MakeActor(Vector3f(1.0F, 2.0F, 3.0F), Box(Vector3f(0.5F, 0.5F, 0.5F)), true);
    actor->SetLinearVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    // Saved after the valid velocity is set, so the later comparison is against a non-zero state.
    BodyDesc before;
    actor->SaveBodyToDesc(before);
    const Pose pose = actor->GetGlobalPose();
    actor->AddForce(Vector3f(NAN, 0.0F, 0.0F), kForceModeForce);
    actor->AddTorque(Vector3f(0.0F, INFINITY, 0.0F), kForceModeImpulse);
    actor->SetLinearVelocity(Vector3f(0.0F, 0.0F, -INFINITY));
    actor->SetAngularVelocity(Vector3f(NAN, NAN, NAN));
    Pose bad = pose;
    bad.position.y = NAN;
    actor->SetGlobalPose(bad);
    actor->SetMass(NAN);
    // Six bad calls, one error each. The list is not cleared beforehand, so the valid calls above
    // must have reported nothing.
    EXPECT_EQ(m_Output.codes.size(), 6U);
    BodyDesc after;
    actor->SaveBodyToDesc(after);
    // Compared right after the calls, with no step between, so only the setters could have changed
    // the body.
    EXPECT_EQ(std::memcmp(&before.linearVelocity, &after.linearVelocity, sizeof(Vector3f)), 0);
    EXPECT_EQ(std::memcmp(&before.angularVelocity, &after.angularVelocity, sizeof(Vector3f)), 0);
    EXPECT_EQ(after.mass, before.mass);
    EXPECT_EQ(actor->GetGlobalPose().position.y, 2.0F);
}
