/*
 * Exercises Rigidbody through the physics scene the DynamicsTest fixture sets up: bodies are made
 * on game objects, changed through the component, and then checked on both the component and its
 * actor. The tests on setters read results at once, while those on motion advance the scene with
 * FixedSteps first. A second fixture builds a small pile of boxes and replays it with non-finite
 * input, comparing the final poses with an undisturbed run. That comparison relies on the
 * simulation being repeatable, so each run has to leave an empty scene behind.
 */
#include <cmath>
#include "DynamicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The bad-input tests count log entries by this text, so it has to match the wording the body
// logs.
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";
// Half extents: AddBox with this makes a cube of side 1, which the inertia check of 3 / 6 below
// depends on.
const Vector3f kCube(0.5F, 0.5F, 0.5F);

std::vector<uint8_t> StoredBody(float mass, float drag, float angularDrag, uint8_t interpolate, int32_t constraints)
{
    // The values must be appended in the order the body reads them. Align pads after the three
    // single bytes so that the constraints start on an aligned offset.
    StoredBytes bytes;
    bytes.NullReference().Float(mass).Float(drag).Float(angularDrag).Byte(1).Byte(0).Byte(interpolate).Align().Int(constraints).Int(0);
    return bytes.Bytes();
}
}

class RigidbodyTest : public DynamicsTest
{
};

// The freeze bits are 2 to 64, together 126, so 0xFFFF is cut to 126. The rotation bits are 16, 32
// and 64, together 112: turning them on over 2 gives 114, and turning them off from 126 leaves 14.
TEST_F(RigidbodyTest, ConstraintsKeepOnlyTheFreezeBits)
{
    Rigidbody& body = AddBody(MakeObject("body"));
    struct Case
    {
        int start;
        int freezeRotation;
        int expected;
    };
    // -1: SetConstraints alone; 0 or 1: then SetFreezeRotation.
    const Case cases[] = {{0xFFFF, -1, 126}, {2, 1, 114}, {126, 0, 14}};
    for (const Case& c : cases)
    {
        // One body serves all the cases, so SetConstraints has to replace the previous value
        // rather than add to it.
        body.SetConstraints(c.start);
        if (c.freezeRotation >= 0)
            body.SetFreezeRotation(c.freezeRotation != 0);
        EXPECT_EQ(body.GetConstraints(), c.expected) << c.start;
        // The constraint values are used unshifted as the actor's flag bits, which shows that the
        // setting reached the actor and not just the component.
        EXPECT_TRUE(body.GetActor()->ReadBodyFlag(uint32_t(c.expected) & 126U) || c.expected == 0);
    }
}

TEST_F(RigidbodyTest, TurningGravityOnWakesTheBodyAndOffDoesNot)
{
    Rigidbody& body = AddBody(MakeObject("body"));
    AddBox(body, kCube);
    body.GetActor()->PutToSleep();
    // Gravity goes off first on the sleeping body; it has to be still asleep here, or the wake-up
    // check below would prove nothing.
    body.SetUseGravity(false);
    EXPECT_TRUE(body.IsSleeping());
    body.SetUseGravity(true);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(RigidbodyTest, AllTriggerShapesLeaveTheStoredMassAtTheOriginWithUnitInertia)
{
    Rigidbody& body = AddBody(MakeObject("body"));
    body.SetMass(3.0F);
    Physics::ShapeDesc trigger;
    trigger.type = Physics::kShapeTypeSphere;
    trigger.radius = 2.0F;
    // The offset makes a wrongly counted trigger visible: it would pull the centre of mass towards
    // x = 4. A solid sphere of radius 2 and mass 3 would also give an inertia of 0.4 * 3 * 4 = 4.8
    // instead of 1.
    trigger.localPose.position = Vector3f(4.0F, 0.0F, 0.0F);
    trigger.flags = Physics::kShapeTriggerEnable;
    body.GetActor()->CreateShape(trigger);
    // The shape was put on the actor directly, past the component, so the mass distribution is
    // recomputed by hand.
    body.UpdateMassDistribution();
    EXPECT_FLOAT_EQ(body.GetMass(), 3.0F);
    EXPECT_EQ(body.GetCenterOfMass().x, 0.0F);
    EXPECT_EQ(body.GetActor()->GetMassSpaceInertiaTensor().y, 1.0F);

    AddBox(body, kCube);
    // A solid box has the inertia m * (x * x + z * z) / 12 about y; with mass 3 and sides of 1
    // that is 3 * 2 / 12 = 0.5. The stored mass is now spread over the one shape that is no
    // trigger.
    EXPECT_NEAR(body.GetActor()->GetMassSpaceInertiaTensor().y, 3.0F / 6.0F, 1e-5F);
}

TEST_F(RigidbodyTest, AScriptMoveTeleportsTheBodyAndAnAnimationOnlyMovesAKinematicOne)
{
    Rigidbody& dynamic = AddBody(MakeObject("dynamic"));
    AddBox(dynamic, kCube);
    TransformOf(dynamic).SetPosition(Vector3f(3.0F, 0.0F, 0.0F));
    // No step has run, so the new position must have reached the actor within SetPosition itself.
    EXPECT_EQ(dynamic.GetActor()->GetGlobalPose().position.x, 3.0F);

    Rigidbody& kinematic = AddBody(MakeObject("kinematic", Vector3f(0.0F, 0.0F, 10.0F)));
    AddBox(kinematic, kCube);
    kinematic.SetIsKinematic(true);
    Transform& transform = TransformOf(kinematic);
    // The move is made silently so that the next line can report it by hand with the animation
    // flag; an ordinary SetPosition would teleport the body.
    transform.SetPositionAndRotationWithoutNotification(Vector3f(1.0F, 0.0F, 10.0F), Quaternionf::identity);
    kinematic.TransformChanged(kPositionChanged | kAnimatePhysics);
    // The animated move is only a target so far: the actor keeps its old pose until the next fixed
    // step carries it there.
    EXPECT_EQ(kinematic.GetActor()->GetGlobalPose().position.x, 0.0F);
    EXPECT_TRUE(kinematic.IsKinematicDriven());
    FixedSteps(1);
    EXPECT_NEAR(kinematic.GetActor()->GetGlobalPose().position.x, 1.0F, 1e-5F);
    // Covering 1 unit in one fixed step of 0.02 s gives 1 / 0.02 = 50 units per second. A teleport
    // would not produce this velocity.
    EXPECT_NEAR(kinematic.GetVelocity().x, 50.0F, 0.01F);
    // The write-back leaves a Transform-driven body to its Transform.
    EXPECT_FLOAT_EQ(transform.GetPosition().x, 1.0F);

    // Without the animation flag even a kinematic body jumps at once, with no step in between.
    transform.SetPosition(Vector3f(-2.0F, 0.0F, 10.0F));
    EXPECT_EQ(kinematic.GetActor()->GetGlobalPose().position.x, -2.0F);
}

TEST_F(RigidbodyTest, AnInactiveObjectsBodyWaitsInTheSecondSceneWithoutBucketOrNode)
{
    Corvid::GameObject& gameObject = MakeObject("inactive", Vector3f::zero, nullptr, false);
    Rigidbody& body = AddBody(gameObject);
    // Interpolation is requested while the object is inactive; the node has to wait for
    // activation, when the body joins the main scene.
    body.SetInterpolation(Rigidbody::kInterpolate);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetSecondDynamicsScene());
    EXPECT_FALSE(body.IsInDepthBucket());
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);

    // Set while the actor is in the second scene, to prove that the velocity survives the move
    // between scenes.
    body.SetVelocity(Vector3f(1.0F, 2.0F, 3.0F));
    gameObject.MakeActive();
    EXPECT_EQ(&body.GetActor()->GetScene(), GetDynamicsScene());
    EXPECT_TRUE(body.IsInDepthBucket());
    EXPECT_NE(body.GetInterpolationNode(), nullptr);
    EXPECT_FLOAT_EQ(body.GetVelocity().y, 2.0F);

    // Deactivation has to undo all three effects of activation: the scene, the depth bucket and
    // the interpolation node.
    gameObject.MakeInactive(0);
    EXPECT_EQ(&body.GetActor()->GetScene(), GetSecondDynamicsScene());
    EXPECT_FALSE(body.IsInDepthBucket());
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);
}

TEST_F(RigidbodyTest, ABodyWithoutAnActorStoresAndAnswersItsFields)
{
    // The body is created without a game object, so it has no actor, and the setters can do no
    // more than store their values.
    Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    body->ResetToDefaults();
    ASSERT_EQ(body->GetActor(), nullptr);
    body->SetMass(4.0F);
    body->SetDrag(2.0F);
    body->SetIsKinematic(true);
    body->SetConstraints(0xFFFF);
    // From here to TransformChanged the calls need an actor to have an effect. Without one they
    // must return quietly and store nothing, which is why the velocity below reads 0 and not 1.
    body->AddForce(Vector3f(1.0F, 0.0F, 0.0F), 0);
    body->AddRelativeTorque(Vector3f(1.0F, 0.0F, 0.0F), 0);
    body->SetVelocity(Vector3f(1.0F, 0.0F, 0.0F));
    body->SetRotation(Quaternionf::identity);
    body->UpdateMassDistribution();
    body->TransformChanged(kPositionChanged);
    EXPECT_EQ(body->GetMass(), 4.0F);
    EXPECT_EQ(body->GetDrag(), 2.0F);
    EXPECT_TRUE(body->GetIsKinematic());
    EXPECT_EQ(body->GetConstraints(), 126);
    EXPECT_EQ(body->GetVelocity().x, 0.0F);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_EQ(body->GetCenterOfMass().x, 0.0F);

    // Attaching creates the actor, which must start from the stored fields and from the
    // Transform's position rather than from defaults.
    MakeObject("attached", Vector3f(1.0F, 2.0F, 3.0F)).AttachComponent(*body);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_EQ(body->GetMass(), 4.0F);
    EXPECT_EQ(body->GetDrag(), 2.0F);
    EXPECT_TRUE(body->GetActor()->ReadBodyFlag(Physics::kBodyKinematic | Physics::kBodyFrozenRotationY));
    EXPECT_EQ(body->GetPosition().y, 2.0F);
}

TEST_F(RigidbodyTest, StoredFieldsOutOfRangeAreMadeSafe)
{
    struct Case
    {
        const char* name;
        float mass;
        float drag;
        float angularDrag;
        uint8_t interpolate;
        int32_t constraints;
        float expectedMass;
        float expectedDrag;
        float expectedAngularDrag;
        int expectedConstraints;
    };
    // A mass that is nan, negative or below 1e-7 becomes 1e-7, so 1e-8 is raised as well. A
    // non-finite drag falls back to 0 and a non-finite angular drag to 0.05. Constraints of -1
    // have all bits set and are cut to 126. The interpolation case has no expected column; it is
    // judged by the finite position at the end.
    const Case cases[] = {
        {"negative mass", -1.0F, 0.0F, 0.05F, 0, 0, 1e-7F, 0.0F, 0.05F, 0},
        {"nan mass", NAN, 0.0F, 0.05F, 0, 0, 1e-7F, 0.0F, 0.05F, 0},
        {"tiny mass", 1e-8F, 0.0F, 0.05F, 0, 0, 1e-7F, 0.0F, 0.05F, 0},
        {"nan drags", 2.0F, NAN, INFINITY, 0, 0, 2.0F, 0.0F, 0.05F, 0},
        {"all constraint bits", 2.0F, 1.0F, 1.0F, 0, -1, 2.0F, 1.0F, 1.0F, 126},
        {"interpolation 7", 2.0F, 0.0F, 0.05F, 7, 0, 2.0F, 0.0F, 0.05F, 0},
    };
    for (const Case& c : cases)
    {
        Corvid::GameObject& gameObject = MakeObject(c.name, Vector3f(0.0F, 1.0F, 0.0F));
        Rigidbody* body = static_cast<Rigidbody*>(CreateObjectOfClass(kClassIDRigidbody, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        ReadStoredFields(*body, StoredBody(c.mass, c.drag, c.angularDrag, c.interpolate, c.constraints));
        body->SetGameObjectInternal(nullptr);
        // The consistency check runs before the attach, so the actor is built from corrected
        // values.
        body->CheckConsistency();
        gameObject.AttachComponent(*body);
        AddBox(*body, kCube);
        EXPECT_FLOAT_EQ(body->GetMass(), c.expectedMass) << c.name;
        EXPECT_FLOAT_EQ(body->GetDrag(), c.expectedDrag) << c.name;
        EXPECT_FLOAT_EQ(body->GetAngularDrag(), c.expectedAngularDrag) << c.name;
        EXPECT_EQ(body->GetConstraints(), c.expectedConstraints) << c.name;
        // Stepping and interpolating send the stored values through the simulation; a bad one that
        // got past the getters would show up as a non-finite Transform position.
        FixedSteps(3);
        m_Time->SetTime(0.01);
        m_Physics->InterpolateRigidbodies();
        EXPECT_TRUE(Physics::IsFinite(TransformOf(*body).GetPosition())) << c.name;
    }
}

namespace
{
// Positions and rotations of a small pile after some steps, as raw floats.
std::vector<float> PilePoses(const std::vector<Rigidbody*>& pile)
{
    std::vector<float> poses;
    for (Rigidbody* body : pile)
    {
        Vector3f position;
        Quaternionf rotation;
        body->GetTransform().GetPositionAndRotation(position, rotation);
        // Seven floats for each body in pile order, so four boxes give 28. Keeping them unrounded
        // lets two runs be compared byte by byte.
        poses.insert(poses.end(), {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w});
    }
    return poses;
}
}

// Replays one pile of boxes with or without a bad call before each step. The start, the number of
// steps and the clean-up are the same for each run, so a difference in the poses can come only
// from the bad call.
class RigidbodyBadInputTest : public DynamicsTest
{
protected:
    std::vector<Rigidbody*> MakePile()
    {
        MakeGround();
        std::vector<Rigidbody*> pile;
        for (int i = 0; i < 4; ++i)
        {
            // Box i starts at x = 0.05 * i and y = 0.5 + 1.05 * i, for example (0.15, 3.65) for
            // the last. The gaps of 0.05 and the sideways shift make the boxes fall and touch, so
            // a small disturbance of one would spread to others.
            pile.push_back(&AddBody(MakeObject("box", Vector3f(0.05F * float(i), 0.5F + 1.05F * float(i), 0.0F))));
            AddBox(*pile.back(), kCube);
        }
        return pile;
    }

    std::vector<float> RunPile(void (*bad)(Rigidbody&))
    {
        std::vector<Rigidbody*> pile = MakePile();
        for (int step = 0; step < 30; ++step)
        {
            // The second box has neighbours below and above it, and the bad call comes before the
            // step that would act on it.
            if (bad != nullptr)
                bad(*pile[1]);
            FixedSteps(1);
        }
        // Poses are taken before the clean-up, which destroys the bodies the pile points to.
        std::vector<float> poses = PilePoses(pile);
        // A fresh scene for the next run.
        for (Rigidbody* body : pile)
            DestroyObject(body->GetGameObject());
        // The ground goes after the boxes and before the reset, which is meant for an empty scene.
        ReleaseStaticActors();
        m_Physics->ResetSceneIfEmpty();
        return poses;
    }
};

TEST_F(RigidbodyBadInputTest, NonFiniteInputIsRefusedAndThePileStaysBitForBit)
{
    const std::vector<float> clean = RunPile(nullptr);
    struct Case
    {
        const char* name;
        void (*bad)(Rigidbody&);
    };
    // Captureless lambdas convert to the plain function pointer RunPile takes. The last argument
    // of the force calls selects the mode, and several modes are covered.
    const Case cases[] = {
        {"nan force", [](Rigidbody& body) { body.AddForce(Vector3f(NAN, 0.0F, 0.0F), 0); }},
        {"infinite impulse", [](Rigidbody& body) { body.AddForce(Vector3f(0.0F, INFINITY, 0.0F), 1); }},
        {"nan relative force", [](Rigidbody& body) { body.AddRelativeForce(Vector3f(0.0F, 0.0F, NAN), 0); }},
        {"infinite torque", [](Rigidbody& body) { body.AddTorque(Vector3f(-INFINITY, 0.0F, 0.0F), 0); }},
        {"nan relative torque", [](Rigidbody& body) { body.AddRelativeTorque(Vector3f(NAN, NAN, NAN), 2); }},
        {"nan velocity", [](Rigidbody& body) { body.SetVelocity(Vector3f(NAN, 0.0F, 0.0F)); }},
        {"infinite angular velocity", [](Rigidbody& body) { body.SetAngularVelocity(Vector3f(0.0F, INFINITY, 0.0F)); }},
        {"nan body position", [](Rigidbody& body) { body.SetPosition(Vector3f(NAN, 0.0F, 0.0F)); }},
        {"nan body rotation", [](Rigidbody& body) { body.SetRotation(Quaternionf(NAN, 0.0F, 0.0F, 1.0F)); }},
        {"infinite transform position", [](Rigidbody& body) {
             // The body refuses the infinite position but the Transform itself takes it, so the
             // old one is put back. This is done without notification, since a second message to
             // the body would count as a move and could disturb the run.
             Transform& transform = TransformOf(body);
             const Vector3f kept = transform.GetPosition();
             transform.SetPosition(Vector3f(INFINITY, 0.0F, 0.0F));
             transform.SetPositionAndRotationWithoutNotification(kept, transform.GetRotation());
         }},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const std::vector<float> poses = RunPile(c.bad);
        // Equal sizes are required before memcmp, which reads the same number of bytes from both
        // vectors.
        ASSERT_EQ(poses.size(), clean.size());
        EXPECT_EQ(std::memcmp(poses.data(), clean.data(), poses.size() * sizeof(float)), 0) << c.name;
        // One message for each of the 30 steps: a vector with three nan components still counts
        // once.
        EXPECT_EQ(log.Count(kInvalidParameter), 30) << c.name;
    }
}

TEST_F(RigidbodyBadInputTest, AHugeFiniteForceLeavesTheBodyAtRestWhereItWas)
{
    std::vector<Rigidbody*> pile = MakePile();
    FixedSteps(10);
    Rigidbody& top = *pile.back();
    const Vector3f before = TransformOf(top).GetPosition();
    LogCapture log;
    // 1e30 is a valid float, so a plain finite check lets it pass, but its square is far beyond
    // the float maximum of about 3.4e38.
    top.AddForce(Vector3f(1e30F, 0.0F, 0.0F), 0);
    FixedSteps(1);
    EXPECT_EQ(log.Count(kInvalidParameter), 1);
    // Only x is compared, the direction of the force; the box may still be settling in y.
    EXPECT_EQ(TransformOf(top).GetPosition().x, before.x);
    EXPECT_EQ(top.GetVelocity().x, 0.0F);
    FixedSteps(10);
    for (Rigidbody* body : pile)
        EXPECT_TRUE(Physics::IsFinite(TransformOf(*body).GetPosition()));
    // The count stays at 1 after ten more steps, so nothing non-finite stayed behind in the body
    // to be reported again.
    EXPECT_EQ(log.Count(kInvalidParameter), 1);
}
