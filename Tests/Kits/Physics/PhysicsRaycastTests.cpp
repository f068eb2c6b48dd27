/*
 * Casts rays at a fixed row of three shapes and at one rotated box, and checks what is hit, where,
 * and at what distance. The fixture builds the row anew for each test and no test steps the scene,
 * so the shapes stay at the coordinates the expected numbers come from. RaycastClosest fills a hit
 * and RaycastAny answers yes or no; where both get the same ray they have to agree.
 */
#include <cmath>
#include "Tests/Kits/Physics/PhysicsKitFixture.h"

using namespace Physics;

namespace
{
const Vector3f kDown(0.0F, -1.0F, 0.0F);
}

// A row along x: a static box at 0 (group 1), a dynamic sphere at 5 (group 2), a
// static box at 10 (group 3) that rays cannot see.
class PhysicsRaycastTest : public PhysicsKitTest
{
protected:
    void SetUp() override
    {
        PhysicsKitTest::SetUp();
        ShapeDesc near = Box(Vector3f(1.0F, 1.0F, 1.0F));
        // Groups select bits in a ray's group mask, group n being bit 1 << n, so the mask ~2U used
        // below leaves out group 1, this box.
        near.group = 1;
        m_Near = MakeActor(Vector3f::zero, near, false);
        ShapeDesc ball = Sphere(1.0F);
        ball.group = 2;
        m_Ball = MakeActor(Vector3f(5.0F, 0.0F, 0.0F), ball, true, 1.0F, kBodyDisableGravity);
        ShapeDesc hidden = Box(Vector3f(1.0F, 1.0F, 1.0F));
        hidden.group = 3;
        hidden.flags = kShapeDisableRaycasting;
        m_Hidden = MakeActor(Vector3f(10.0F, 0.0F, 0.0F), hidden, false);
    }

    Actor* m_Near = nullptr;
    Actor* m_Ball = nullptr;
    Actor* m_Hidden = nullptr;
};

TEST_F(PhysicsRaycastTest, ClosestHitReportsImpactNormalDistanceAndShape)
{
    RaycastHit hit;
    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(-5.0F, 0.5F, 0.0F), Vector3f::xAxis, kRaycastAllShapes, hit, 0xFFFFFFFFU, kMaxRayDistance));
    EXPECT_EQ(hit.shape, m_Near->GetShapes()[0]);
    // The ray starts at x = -5 and the box's near face is at x = -1, which gives 4.
    EXPECT_FLOAT_EQ(hit.distance, 4.0F);
    EXPECT_FLOAT_EQ(hit.worldImpact.x, -1.0F);
    EXPECT_FLOAT_EQ(hit.worldImpact.y, 0.5F);
    EXPECT_FLOAT_EQ(hit.worldNormal.x, -1.0F);
    EXPECT_EQ(hit.faceID, 0U);
    EXPECT_EQ(hit.u, 0.0F);

    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(5.0F, 10.0F, 0.0F), kDown, kRaycastAllShapes, hit, 0xFFFFFFFFU, 100.0F));
    EXPECT_EQ(hit.shape, m_Ball->GetShapes()[0]);
    // From y = 10 down to the top of the sphere at y = 1 is 9.
    EXPECT_NEAR(hit.distance, 9.0F, 1e-5F);
    EXPECT_NEAR(hit.worldNormal.y, 1.0F, 1e-5F);
}

TEST_F(PhysicsRaycastTest, FiltersSelectWhatARaySees)
{
    struct Case
    {
        const char* name;
        RaycastShapes shapes;
        uint32_t groups;
        float distance;
        Actor* expected;
    };
    // Without group 1 the nearest visible shape is the ball, and among static shapes only the
    // hidden box is left, so that ray misses. The lengths 3.9 and 4.0 lie on either side of the
    // box face at distance 4 and show that a ray ending exactly on the surface still hits. An
    // infinite length is accepted.
    const Case cases[] = {
        {"all", kRaycastAllShapes, 0xFFFFFFFFU, kMaxRayDistance, m_Near},
        {"layer mask skips group 1", kRaycastAllShapes, ~2U, kMaxRayDistance, m_Ball},
        {"dynamic only", kRaycastDynamicShapes, 0xFFFFFFFFU, kMaxRayDistance, m_Ball},
        {"static only, no ray shape", kRaycastStaticShapes, ~2U, kMaxRayDistance, nullptr},
        {"too short", kRaycastAllShapes, 0xFFFFFFFFU, 3.9F, nullptr},
        {"just long enough", kRaycastAllShapes, 0xFFFFFFFFU, 4.0F, m_Near},
        {"infinity", kRaycastAllShapes, ~2U, INFINITY, m_Ball},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        const bool closest = m_Scene->RaycastClosest(Vector3f(-5.0F, 0.0F, 0.0F), Vector3f::xAxis, c.shapes, hit, c.groups, c.distance);
        const bool any = m_Scene->RaycastAny(Vector3f(-5.0F, 0.0F, 0.0F), Vector3f::xAxis, c.shapes, c.groups, c.distance);
        EXPECT_EQ(closest, c.expected != nullptr) << c.name;
        EXPECT_EQ(any, c.expected != nullptr) << c.name;
        // After a miss there is no shape to follow, so the actor is compared only when a hit was
        // both found and expected.
        if (closest && c.expected != nullptr)
        {
            EXPECT_EQ(&hit.shape->GetActor(), c.expected) << c.name;
        }
    }
}

TEST_F(PhysicsRaycastTest, BadRaysHitNothingAndLeaveTheHit)
{
    struct Case
    {
        const char* name;
        Vector3f origin;
        Vector3f direction;
        float distance;
    };
    // Each row spoils one value of a ray that would otherwise strike the box at x = -1, so a miss
    // can come from nothing but the bad value.
    const Case cases[] = {
        {"nan origin", Vector3f(NAN, 0.0F, 0.0F), Vector3f::xAxis, 100.0F},
        {"infinite origin", Vector3f(-INFINITY, 0.0F, 0.0F), Vector3f::xAxis, 100.0F},
        {"nan direction", Vector3f(-5.0F, 0.0F, 0.0F), Vector3f(NAN, 0.0F, 0.0F), 100.0F},
        {"nan distance", Vector3f(-5.0F, 0.0F, 0.0F), Vector3f::xAxis, NAN},
        {"negative distance", Vector3f(-5.0F, 0.0F, 0.0F), Vector3f::xAxis, -1.0F},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        // A marker that no cast here would produce; finding it unchanged afterwards shows that a
        // rejected ray does not write to the hit.
        hit.distance = 123.0F;
        EXPECT_FALSE(m_Scene->RaycastClosest(c.origin, c.direction, kRaycastAllShapes, hit, 0xFFFFFFFFU, c.distance)) << c.name;
        EXPECT_FALSE(m_Scene->RaycastAny(c.origin, c.direction, kRaycastAllShapes, 0xFFFFFFFFU, c.distance)) << c.name;
        EXPECT_EQ(hit.distance, 123.0F) << c.name;
        EXPECT_EQ(hit.shape, nullptr) << c.name;
    }
}

TEST_F(PhysicsRaycastTest, RaysFromInsideAShapeDoNotHitIt)
{
    RaycastHit hit;
    // The ray begins at the centre of the static box, passes out through its side and goes on to
    // the ball behind it.
    EXPECT_TRUE(m_Scene->RaycastClosest(Vector3f(0.0F, 0.0F, 0.0F), Vector3f::xAxis, kRaycastAllShapes, hit, 0xFFFFFFFFU, 100.0F));
    EXPECT_EQ(&hit.shape->GetActor(), m_Ball);
    // From the ball's centre straight down there is no other shape, so leaving the ball must not
    // count as a hit.
    EXPECT_FALSE(m_Scene->RaycastAny(Vector3f(5.0F, 0.0F, 0.0F), kDown, kRaycastAllShapes, 0xFFFFFFFFU, 100.0F));
}

TEST_F(PhysicsRaycastTest, RotatedAndOffsetShapesAreHitWhereTheyAre)
{
    ShapeDesc tilted = Box(Vector3f(1.0F, 1.0F, 1.0F), Vector3f(0.0F, 2.0F, 0.0F));
    // The sine of 22.5 degrees, half the turn; with the matching cosine as the last component this
    // is a rotation of 45 degrees about z.
    const float half = 0.38268343F;
    tilted.localPose.rotation = Quaternionf(0.0F, 0.0F, half, 0.92387953F);
    ActorDesc desc;
    // z = 20 keeps the box well away from the row at z = 0, so the ray can meet nothing else.
    desc.globalPose.position = Vector3f(0.0F, 0.0F, 20.0F);
    Actor* actor = m_Scene->CreateActor(desc);
    actor->CreateShape(tilted);
    RaycastHit hit;
    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(0.0F, 10.0F, 20.0F), kDown, kRaycastAllShapes, hit, 0xFFFFFFFFU, 100.0F));
    // A cube turned 45 degrees about z meets a vertical ray at its edge: sqrt(2) above its centre.
    EXPECT_NEAR(hit.worldImpact.y, 2.0F + std::sqrt(2.0F), 1e-4F);
    // At the edge either of the two slanted faces may supply the normal, so its sign is left open
    // and only the size, the sine of 45 degrees, is checked.
    EXPECT_NEAR(std::fabs(hit.worldNormal.x), 0.70710677F, 1e-4F);
}
