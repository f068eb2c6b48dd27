/*
 * Checks how box and sphere colliders become shapes in the physics kit. A collider attaches to the
 * nearest body on its own object or above it, and without one it gets a static actor of its own.
 * The tests build objects through the DynamicsTest helpers, then compare the shape's pose, size,
 * group or skeleton with values worked out from the transform and the collider's settings. Bad
 * input has to leave no shape, or keep the old pose, and log a message. Transforms are mostly set
 * before the collider is added, so the shape is made from them.
 */
#include <cmath>
#include "DynamicsTestSupport.h"
#include "BulletDynamics/Dynamics/btRigidBody.h"
#include "Kits/Physics/PhysicsCCDSkeleton.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// These are compared with captured log messages, so a change of the wording there has to be made
// here too.
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";
const char* const kIllegalParameters = "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.";

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
}

class ColliderTest : public DynamicsTest
{
};

TEST_F(ColliderTest, AttachesToItsOwnBodyTheParentsOrNone)
{
    Corvid::GameObject& parent = MakeObject("Parent", Vector3f(0.0F, 5.0F, 0.0F));
    Rigidbody& parentBody = AddBody(parent);
    Corvid::GameObject& child = MakeObject("Child", Vector3f(1.0F, 5.0F, 0.0F), &parent);
    Rigidbody& childBody = AddBody(child);
    BoxCollider& onChild = AddBoxCollider(child);
    Corvid::GameObject& loose = MakeObject("Loose", Vector3f(9.0F, 0.0F, 0.0F));
    BoxCollider& onNothing = AddBoxCollider(loose);

    // The nearest body wins, although the parent has one as well.
    EXPECT_EQ(onChild.GetAttachedRigidbody(), &childBody);
    ASSERT_NE(onNothing.GetShape(), nullptr);
    EXPECT_EQ(onNothing.GetAttachedRigidbody(), nullptr);
    // A collider without a body still gets a shape, on an actor that does not move, with the
    // object's world position as its pose.
    EXPECT_FALSE(onNothing.GetShape()->GetActor().IsDynamic());
    ExpectNear(onNothing.GetShape()->GetGlobalPose().position, Vector3f(9.0F, 0.0F, 0.0F), 1e-6F, "static pose");

    // The child's own body going away hands the collider to the parent's body.
    childBody.ReleaseActor(true);
    EXPECT_EQ(onChild.GetAttachedRigidbody(), &parentBody);
    // The pose is now relative to the parent's body: (1, 5, 0) - (0, 5, 0) = (1, 0, 0).
    ExpectNear(onChild.GetShape()->GetLocalPose().position, Vector3f(1.0F, 0.0F, 0.0F), 1e-6F, "pose under the parent");

    // With no body above it, it becomes static where it stands.
    Corvid::GameObject& alone = MakeObject("Alone", Vector3f(0.0F, 2.0F, 0.0F));
    Rigidbody& aloneBody = AddBody(alone);
    SphereCollider& onAlone = AddSphereCollider(alone);
    EXPECT_EQ(onAlone.GetAttachedRigidbody(), &aloneBody);
    aloneBody.ReleaseActor(true);
    // Alone has no parent to fall back on, so the shape is made again on a static actor at the
    // object's position.
    ASSERT_NE(onAlone.GetShape(), nullptr);
    EXPECT_FALSE(onAlone.GetShape()->GetActor().IsDynamic());
    ExpectNear(onAlone.GetShape()->GetGlobalPose().position, Vector3f(0.0F, 2.0F, 0.0F), 1e-6F, "static pose");
}

TEST_F(ColliderTest, ARemovedBodyLeavesItsColliderStaticAndAParentChangeRebuildsOnlyForAnotherBody)
{
    Corvid::GameObject& a = MakeObject("A", Vector3f(0.0F, 5.0F, 0.0F));
    Rigidbody& bodyA = AddBody(a);
    Corvid::GameObject& b = MakeObject("B", Vector3f(3.0F, 5.0F, 0.0F));
    Rigidbody& bodyB = AddBody(b);
    Corvid::GameObject& c = MakeObject("C", Vector3f(0.0F, 6.0F, 0.0F), &a);
    SphereCollider& sphere = AddSphereCollider(c);
    EXPECT_EQ(sphere.GetAttachedRigidbody(), &bodyA);

    Physics::Shape* before = sphere.GetShape();
    // Sent directly, with the parent unchanged. The search finds body A again, so the same shape
    // pointer must remain; SetParent below leads to another body and does rebuild.
    sphere.TransformChanged(32);
    EXPECT_EQ(sphere.GetShape(), before) << "same body: no rebuild";
    TransformOf(sphere).SetParent(b.QueryComponent<Transform>());
    EXPECT_EQ(sphere.GetAttachedRigidbody(), &bodyB);

    // Removing the body component: the collider falls back to static.
    DestroyObjectImmediate(&bodyB, true);
    // The sphere's object is still a child of B and stays alive; just the body component is gone.
    ASSERT_NE(sphere.GetShape(), nullptr);
    EXPECT_EQ(sphere.GetAttachedRigidbody(), nullptr);
    ExpectNear(sphere.GetShape()->GetGlobalPose().position, TransformOf(sphere).GetPosition(), 1e-5F, "static where it was");
    // No check follows these steps; they run the simulation once the body is gone.
    FixedSteps(3);
}

TEST_F(ColliderTest, ScaleReachesTheShapeOnlyThroughItsSize)
{
    Corvid::GameObject& boxObject = MakeObject("Box");
    TransformOf(AddBody(boxObject)).SetLocalScale(Vector3f(1.0F, -0.5F, 2.0F));
    BoxCollider& box = AddBoxCollider(boxObject, Vector3f(2.0F, 4.0F, -6.0F));
    // Half extents are half of size times scale, without the sign: 2 * 1 / 2 = 1, 4 * 0.5 / 2 = 1
    // and 6 * 2 / 2 = 6.
    ExpectNear(box.GetShape()->GetDimensions(), Vector3f(1.0F, 1.0F, 6.0F), 1e-6F, "box half extents");

    struct Case
    {
        float radius;
        Vector3f scale;
        float expected;
    };
    // The radius is multiplied by the largest scale component, signs dropped: 0.5 * 4 = 2 and 1 *
    // 2 = 2. A radius of 0 is raised to 0.00001, so the shape does not vanish.
    const Case cases[] = {{0.5F, Vector3f(1.0F, 3.0F, -4.0F), 2.0F}, {0.0F, Vector3f(1.0F, 1.0F, 1.0F), 0.00001F}, {-1.0F, Vector3f(2.0F, 1.0F, 1.0F), 2.0F}};
    for (const Case& c : cases)
    {
        Corvid::GameObject& object = MakeObject("Sphere", Vector3f(10.0F, 0.0F, 0.0F));
        TransformOf(AddBody(object)).SetLocalScale(c.scale);
        SphereCollider& sphere = AddSphereCollider(object, c.radius);
        ASSERT_NE(sphere.GetShape(), nullptr) << c.radius;
        EXPECT_FLOAT_EQ(sphere.GetShape()->GetRadius(), c.expected) << c.radius;
    }

    // A sphere's bounds under scale 2: the scaled centre and radius.
    Corvid::GameObject& scaled = MakeObject("Scaled");
    TransformOf(scaled).SetLocalScale(Vector3f(2.0F, 2.0F, 2.0F));
    SphereCollider& bounded = AddSphereCollider(scaled, 1.0F);
    bounded.SetCenter(Vector3f(0.0F, 1.0F, 0.0F));
    // Centre and radius both take the scale: y is 1 * 2 = 2, and the extent is 1 * 2 = 2 on each
    // axis.
    const AABB bounds = bounded.GetBounds();
    ExpectNear(bounds.m_Center, Vector3f(0.0F, 2.0F, 0.0F), 1e-6F, "sphere bounds centre");
    ExpectNear(bounds.m_Extent, Vector3f(2.0F, 2.0F, 2.0F), 1e-6F, "sphere bounds extent");
    // A box's bounds come from the kit.
    const AABB boxBounds = box.GetBounds();
    // The tolerance is wider here because the kit's bounds need not match the half extents
    // exactly.
    ExpectNear(boxBounds.m_Extent, Vector3f(1.0F, 1.0F, 6.0F), 0.05F, "box bounds extent");
}

TEST_F(ColliderTest, SettersPushToTheShapeAndTheBodysMassFollowsThem)
{
    Corvid::GameObject& object = MakeObject("Body");
    Rigidbody& body = AddBody(object);
    BoxCollider& box = AddBoxCollider(object);
    Physics::Actor& actor = *body.GetActor();

    // An equal size still pushes: the mass centre is recomputed from the shape.
    actor.SetCMassOffsetLocalPosition(Vector3f(0.3F, 0.0F, 0.0F));
    // The offset of 0.3 set by hand serves as a marker. If SetSize returned early for an equal
    // value, the marker would still be there.
    box.SetSize(box.GetSize());
    ExpectNear(actor.GetCMassLocalPosition(), Vector3f::zero, 1e-6F, "equal size");

    // The centre moved on the body's own object recomputes the mass.
    box.SetCenter(Vector3f(0.0F, 1.0F, 0.0F));
    ExpectNear(box.GetShape()->GetLocalPose().position, Vector3f(0.0F, 1.0F, 0.0F), 1e-6F, "centre pose");
    // With the box as the body's one shape, the mass centre follows the box's centre.
    ExpectNear(actor.GetCMassLocalPosition(), Vector3f(0.0F, 1.0F, 0.0F), 1e-6F, "centre mass");

    // Moving that object's transform sets the same pose and leaves the mass alone.
    actor.SetCMassOffsetLocalPosition(Vector3f(0.0F, 0.25F, 0.0F));
    // The marker is now 0.25. It has to survive the move, which shows that a change of the
    // transform does not recompute the mass.
    TransformOf(box).SetPosition(Vector3f(4.0F, 0.0F, 0.0F));
    ExpectNear(box.GetShape()->GetLocalPose().position, Vector3f(0.0F, 1.0F, 0.0F), 1e-6F, "pose after a move");
    ExpectNear(actor.GetCMassLocalPosition(), Vector3f(0.0F, 0.25F, 0.0F), 1e-6F, "mass after a move");

    // Fitted on an object without geometry: the unit box at the origin.
    Corvid::GameObject& empty = MakeObject("Empty");
    // The size starts at 3 so that the unit box below can come only from the reset.
    BoxCollider& fitted = AddBoxCollider(empty, Vector3f(3.0F, 3.0F, 3.0F));
    fitted.ResetToSceneDefaults();
    EXPECT_EQ(fitted.GetSize(), Vector3f::one);
    EXPECT_EQ(fitted.GetCenter(), Vector3f::zero);
}

TEST_F(ColliderTest, StaticActorGroupFollowsTheMessageMask)
{
    Corvid::GameObject& object = MakeObject("Static");
    BoxCollider& box = AddBoxCollider(object);
    // Each row holds a mask and the group expected for it. With both bits set the result is the
    // same as for 1 alone, so bit 1 is decisive over bit 2.
    const int masks[][2] = {{1, 2}, {2, 1}, {3, 2}, {0, 0}};
    for (const auto& mask : masks)
    {
        box.OnMessageMaskChanged(mask[0]);
        EXPECT_EQ(box.GetShape()->GetActor().GetGroup(), mask[1]) << mask[0];
    }
    Corvid::GameObject& moving = MakeObject("Moving");
    Rigidbody& body = AddBody(moving);
    BoxCollider& onBody = AddBoxCollider(moving);
    body.OnMessageMaskChanged(0);
    // On a static actor this mask would give group 2. The body has already set group 0, and the
    // collider must not overwrite it.
    onBody.OnMessageMaskChanged(1);
    EXPECT_EQ(body.GetActor()->GetGroup(), 0) << "a body's group is the body's business";
}

TEST_F(ColliderTest, RaysSkipTriggersWhenAskedAndRaysFromInsideMiss)
{
    m_Physics->SetRaycastsHitTriggers(false);
    Corvid::GameObject& object = MakeObject("Trigger", Vector3f(0.0F, 0.0F, 5.0F));
    BoxCollider& box = AddBoxCollider(object, Vector3f::one, true);
    const Ray towards(Vector3f::zero, Vector3f(0.0F, 0.0F, 1.0F));
    RaycastHit hit;
    // The box is a trigger and the setting leaves triggers out, so the ray finds nothing. After
    // SetIsTrigger(false) the same ray hits it.
    EXPECT_FALSE(m_Physics->RaycastClosest(towards, INFINITY, hit, 0xFFFFFFFFU));
    box.SetIsTrigger(false);
    ASSERT_TRUE(m_Physics->RaycastClosest(towards, INFINITY, hit, 0xFFFFFFFFU));
    EXPECT_EQ(hit.collider, &box);
    // The front face of the unit box at z = 5 is at 5 - 0.5 = 4.5.
    EXPECT_NEAR(hit.distance, 4.5F, 1e-5F);
    m_Physics->SetRaycastsHitTriggers(true);

    // From inside a box and a sphere: no surface is entered, for scene rays and the collider's own.
    Corvid::GameObject& ball = MakeObject("Ball", Vector3f(0.0F, 0.0F, 20.0F));
    SphereCollider& sphere = AddSphereCollider(ball, 1.0F);
    // Both inside rays start at the shape's centre and run along x, where no other collider
    // stands, so a hit could come only from the shape they leave.
    const Ray insideBox(Vector3f(0.0F, 0.0F, 5.0F), Vector3f(1.0F, 0.0F, 0.0F));
    const Ray insideSphere(Vector3f(0.0F, 0.0F, 20.0F), Vector3f(1.0F, 0.0F, 0.0F));
    EXPECT_FALSE(box.Raycast(insideBox, INFINITY, hit));
    EXPECT_FALSE(sphere.Raycast(insideSphere, INFINITY, hit));
    EXPECT_FALSE(m_Physics->RaycastAny(insideBox, 100.0F, 0xFFFFFFFFU));
    EXPECT_FALSE(m_Physics->RaycastAny(insideSphere, 100.0F, 0xFFFFFFFFU));

    // The collider's own ray at infinite distance finds it behind the nearer box.
    ASSERT_TRUE(sphere.Raycast(towards, INFINITY, hit));
    EXPECT_EQ(hit.collider, &sphere);
    // The sphere is entered at 20 - 1 = 19, and the normal points back against the ray. The box at
    // z = 5 does not matter, as the collider's own ray tests that collider alone.
    EXPECT_NEAR(hit.distance, 19.0F, 1e-4F);
    ExpectNear(hit.normal, Vector3f(0.0F, 0.0F, -1.0F), 1e-5F, "sphere normal");
}

TEST_F(ColliderTest, NonFinitePosesLeaveNoShapeAndAMovedStaticKeepsItsPose)
{
    Corvid::GameObject& object = MakeObject("Body");
    Rigidbody& body = AddBody(object);
    Corvid::GameObject& child = MakeObject("Child", Vector3f::zero, &object);
    // The position is broken before the collider is added, so the creation of the shape has to
    // deal with it.
    TransformOf(child).SetLocalPosition(Vector3f(NAN, 0.0F, 0.0F));
    {
        // Each capture lives in its own block, so the count covers that one step.
        LogCapture log;
        BoxCollider& box = AddBoxCollider(child);
        EXPECT_EQ(box.GetShape(), nullptr);
        EXPECT_EQ(log.Count(kInvalidParameter), 1);
    }
    // The body must not keep a half-made shape after the failure.
    EXPECT_TRUE(body.GetActor()->GetShapes().empty());

    Corvid::GameObject& bad = MakeObject("Static");
    // The same on an object without a body, with infinity in place of NaN.
    TransformOf(bad).SetLocalPosition(Vector3f(INFINITY, 0.0F, 0.0F));
    {
        LogCapture log;
        SphereCollider& sphere = AddSphereCollider(bad);
        EXPECT_EQ(sphere.GetShape(), nullptr);
        EXPECT_EQ(log.Count(kInvalidParameter), 1);
    }
    Corvid::GameObject& moved = MakeObject("Moved", Vector3f(1.0F, 2.0F, 3.0F));
    SphereCollider& sphere = AddSphereCollider(moved);
    {
        LogCapture log;
        // Here the shape already exists. The bad position is refused with one message, and the
        // shape stays where it was instead of being removed.
        TransformOf(moved).SetPosition(Vector3f(NAN, 0.0F, 0.0F));
        EXPECT_EQ(log.Count(kInvalidParameter), 1);
    }
    ASSERT_NE(sphere.GetShape(), nullptr);
    ExpectNear(sphere.GetShape()->GetGlobalPose().position, Vector3f(1.0F, 2.0F, 3.0F), 1e-6F, "kept pose");
}

TEST_F(ColliderTest, IllegalSizesMakeNoShapeAndZeroSizesStayWellBehaved)
{
    struct Case
    {
        const char* name;
        Vector3f size;
        float radius;
        bool valid;
    };
    // Each row gives a size for the box and a radius for the sphere. 1e19 is finite and still
    // refused, so the limit is a range and not just a test for NaN and infinity. Zero and negative
    // values are accepted.
    const Case cases[] = {
        {"NaN", Vector3f(NAN, 1.0F, 1.0F), NAN, false},
        {"infinity", Vector3f(1.0F, INFINITY, 1.0F), INFINITY, false},
        {"1e19", Vector3f(1.0F, 1.0F, 1e19F), 1e19F, false},
        {"zero", Vector3f::zero, 0.0F, true},
        {"negative", Vector3f(-1.0F, -2.0F, -3.0F), -0.5F, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Corvid::GameObject& object = MakeObject(c.name, Vector3f(0.0F, 3.0F, 0.0F));
        BoxCollider& box = AddBoxCollider(object, c.size);
        Corvid::GameObject& other = MakeObject(c.name, Vector3f(0.0F, 3.0F, 0.0F));
        SphereCollider& sphere = AddSphereCollider(other, c.radius);
        EXPECT_EQ(box.GetShape() != nullptr, c.valid) << c.name;
        EXPECT_EQ(sphere.GetShape() != nullptr, c.valid) << c.name;
        // Box and sphere each log one message for an illegal row, which makes 2.
        EXPECT_EQ(log.Count(kIllegalParameters), c.valid ? 0 : 2) << c.name;
        // The box was added first, so the first entry carries its ID.
        if (!c.valid)
            EXPECT_EQ(log.Entries().front().instanceID, box.GetInstanceID()) << c.name;
        // The rows share one position, so both objects are removed before the next row adds its
        // own.
        DestroyObject(object);
        DestroyObject(other);
    }

    // A zero box is hit where it stands; a zero sphere rests on the ground without NaN.
    Corvid::GameObject& flat = MakeObject("Flat", Vector3f(0.0F, 0.0F, 4.0F));
    AddBoxCollider(flat, Vector3f::zero);
    RaycastHit hit;
    ASSERT_TRUE(m_Physics->RaycastClosest(Ray(Vector3f::zero, Vector3f(0.0F, 0.0F, 1.0F)), INFINITY, hit, 0xFFFFFFFFU));
    // A box without thickness is met at its own position, z = 4, with no half extent to subtract.
    EXPECT_NEAR(hit.distance, 4.0F, 1e-5F);
    Corvid::GameObject& ground = MakeObject("Ground", Vector3f(0.0F, -0.5F, 0.0F));
    // The ground is 1 high and centred at y = -0.5, so its top is at y = 0 and the dot starts 1
    // above it.
    AddBoxCollider(ground, Vector3f(100.0F, 1.0F, 100.0F));
    Corvid::GameObject& dot = MakeObject("Dot", Vector3f(0.0F, 1.0F, 0.0F));
    AddBody(dot);
    AddSphereCollider(dot, 0.0F);
    FixedSteps(100);
    // Checks just that the position stays finite, not the height at which the dot ends up.
    EXPECT_TRUE(Physics::IsFinite(TransformOf(*dot.QueryComponent<Rigidbody>()).GetPosition()));
}

TEST_F(ColliderTest, ContinuousCollisionGivesTheShapeASkeletonOfItsUnscaledSize)
{
    Corvid::GameObject& object = MakeObject("Fast");
    TransformOf(object).SetLocalScale(Vector3f(3.0F, 3.0F, 3.0F));
    Rigidbody& body = AddBody(object);
    BoxCollider& box = AddBoxCollider(object, Vector3f(2.0F, 2.0F, 2.0F));
    // A skeleton exists only once the body asks for continuous collision.
    EXPECT_EQ(box.GetShape()->GetCCDSkeleton(), nullptr);

    // Each row holds a mode and the dynamic-dynamic flag value expected for it. Both modes build a
    // skeleton, but only mode 2 sets the flag.
    const int modes[][2] = {{1, 0}, {2, 0x2000}};
    for (const auto& mode : modes)
    {
        body.SetCollisionDetectionMode(mode[0]);
        const Physics::CCDSkeleton* skeleton = box.GetShape()->GetCCDSkeleton();
        ASSERT_NE(skeleton, nullptr) << mode[0];
        EXPECT_EQ(int(box.GetShape()->GetFlags() & Physics::kShapeDynamicDynamicCCD), mode[1]) << mode[0];
        ASSERT_EQ(skeleton->GetVertices().size(), 8U);
        // A box has 6 faces of 2 triangles with 3 indices each: 6 * 2 * 3 = 36.
        EXPECT_EQ(skeleton->GetTriangles().size(), 36U);
        // Dropping the signs folds the eight corners onto one point. Size 2 gives a half extent of
        // 1, and the skeleton's corners lie at half of that, 0.5. The object's scale of 3 plays no
        // part.
        for (const Vector3f& vertex : skeleton->GetVertices())
            ExpectNear(Vector3f(std::fabs(vertex.x), std::fabs(vertex.y), std::fabs(vertex.z)), Vector3f(0.5F, 0.5F, 0.5F), 1e-6F, "corner");
        EXPECT_FLOAT_EQ(body.GetActor()->GetLibraryBody().getCcdMotionThreshold(), 0.5F);
    }
    // Going back to mode 0 has to undo both parts: the skeleton is gone, and the motion threshold
    // is 0, which turns continuous detection off in Bullet.
    body.SetCollisionDetectionMode(0);
    EXPECT_EQ(box.GetShape()->GetCCDSkeleton(), nullptr);
    EXPECT_EQ(body.GetActor()->GetLibraryBody().getCcdMotionThreshold(), 0.0F);
}
