/*
 * Checks boxes, spheres, planes, box transforms, frustum corners and the growing MinMaxBox against
 * results worked out by hand. Much of it pins down edges: a point on a face is inside, yet shapes
 * that merely touch do not intersect. One test instead compares the matrix box transform with a
 * plain scalar formula on pseudo-random input, and there the results must be equal without
 * tolerance.
 */
#include <cmath>
#include <gtest/gtest.h>
#include "MathTestHelpers.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"

namespace
{
// An AABB is a centre and a half size, so this box reaches from -1 to 1 on each axis.
const AABB kUnitBox(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));

TEST(Geometry, PointsOnTheFacesAreContained)
{
    const struct
    {
        Vector3f point;
        bool inside;
    } cases[] = {
        {Vector3f(1.0F, 0.0F, 0.0F), true},
        {Vector3f(-1.0F, -1.0F, -1.0F), true},
        {Vector3f(0.0F, 0.0F, 1.0001F), false},
        {Vector3f(0.5F, 0.5F, 0.5F), true},
        // A point that is not a number is in no box.
        {Vector3f(std::nanf(""), 0.0F, 0.0F), false},
        {Vector3f(0.0F, 0.0F, std::nanf("")), false},
    };
    // Comparisons with NaN are false, so containment has to be proved by comparisons that hold. A
    // test that only rejects points found outside would let NaN in.
    for (const auto& c : cases)
        EXPECT_EQ(kUnitBox.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(Geometry, TouchingShapesDoNotIntersect)
{
    // Spans x from 1 to 3 and so shares just the plane x = 1 with the unit box. The other box
    // starts at 0.9 and overlaps by 0.1.
    const AABB sharingAFace(Vector3f(2.0F, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));
    const AABB overlapping(Vector3f(1.9F, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));
    EXPECT_FALSE(IntersectAABBAABB(kUnitBox, sharingAFace));
    EXPECT_TRUE(IntersectAABBAABB(kUnitBox, overlapping));
    // The nearest point of the box is (1, 0, 0), at distance 2. A radius of 2 only touches it;
    // 2.01 reaches inside.
    EXPECT_FALSE(IntersectAABBSphere(kUnitBox, Sphere{Vector3f(3.0F, 0.0F, 0.0F), 2.0F}));
    EXPECT_TRUE(IntersectAABBSphere(kUnitBox, Sphere{Vector3f(3.0F, 0.0F, 0.0F), 2.01F}));
    // The point lies 1 beyond the box in x, 2 in y and 0 in z, so the squares add up to 5. Inside
    // or on a face the distance is 0.
    EXPECT_FLOAT_EQ(SqrDistancePointAABB(Vector3f(2.0F, 3.0F, 0.5F), kUnitBox), 1.0F + 4.0F);
    EXPECT_EQ(SqrDistancePointAABB(Vector3f(0.5F, -0.5F, 1.0F), kUnitBox), 0.0F);
}

TEST(Geometry, OnlyBoxesAndSpheresWhollyBehindAPlaneFail)
{
    // x >= 0 is inside; the second plane z <= 10.
    const Plane planes[2] = {{Vector3f(1.0F, 0.0F, 0.0F), 0.0F}, {Vector3f(0.0F, 0.0F, -1.0F), 10.0F}};
    const struct
    {
        float centerX;
        bool inside;
    } cases[] = {{0.0F, true}, {5.0F, true}, {-0.99F, true}, {-1.01F, false}};
    for (const auto& c : cases)
    {
        const AABB box(Vector3f(c.centerX, 0.0F, 0.0F), Vector3f(1.0F, 1.0F, 1.0F));
        EXPECT_EQ(BoxInsideAllPlanes(box, planes, 2), c.inside) << c.centerX;
        EXPECT_EQ(SphereInsideAllPlanes(box.m_Center, 1.0F, planes, 2), c.inside) << c.centerX;
    }
    const AABB beyondFar(Vector3f(0.0F, 0.0F, 12.0F), Vector3f(1.0F, 1.0F, 1.0F));
    EXPECT_FALSE(BoxInsideAllPlanes(beyondFar, planes, 2));
    EXPECT_TRUE(BoxInsideAllPlanes(beyondFar, planes, 1)) << "only the counted planes are tested";
}

TEST(Geometry, TransformsMoveTheCentreAndRotateTheExtents)
{
    const AABB box(Vector3f(1.0F, 0.0F, 0.0F), Vector3f(1.0F, 2.0F, 3.0F));
    // A quarter turn about y takes (x, y, z) to (z, y, -x), so the x and z extents swap and the
    // centre (1, 0, 0) goes to (0, 0, -1) before the move.
    const Quaternionf quarterTurnY(0.0F, std::sqrt(0.5F), 0.0F, std::sqrt(0.5F));
    const AABB turned = TransformBoundingBox(box, Vector3f(0.0F, 5.0F, 0.0F), quarterTurnY);
    EXPECT_TRUE(NearVector(turned.m_Extent, Vector3f(3.0F, 2.0F, 1.0F)));
    EXPECT_TRUE(NearVector(turned.m_Center, Vector3f(0.0F, 5.0F, -1.0F)));

    // The round trip restores the box because a quarter turn maps axes onto axes. At other angles
    // the enclosing box grows and would not shrink back.
    const AABB back = InverseTransformBoundingBox(turned, Vector3f(0.0F, 5.0F, 0.0F), quarterTurnY);
    EXPECT_TRUE(NearVector(back.m_Center, box.m_Center));
    EXPECT_TRUE(NearVector(back.m_Extent, box.m_Extent));

    Matrix4x4f matrix;
    // Scale applies before rotation and translation, so the centre offset doubles to -2 but the
    // move of 5 does not.
    Matrix4x4SetTRS(matrix, Vector3f(0.0F, 5.0F, 0.0F), quarterTurnY, Vector3f(2.0F, 2.0F, 2.0F));
    const AABB scaled = TransformBoundingBox(box, matrix);
    EXPECT_TRUE(NearVector(scaled.m_Extent, Vector3f(6.0F, 4.0F, 2.0F)));
    EXPECT_TRUE(NearVector(scaled.m_Center, Vector3f(0.0F, 5.0F, -2.0F)));
}

// The box transform reads and writes in lanes: each of its six results must be the plain
// formula's, bit for bit, for matrices whose every entry differs.
TEST(Geometry, MatrixBoxTransformIsThePlainFormulaBitForBit)
{
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // Unsigned overflow wraps by definition, so the sequence is the same on every run. The top
        // 24 bits, centred on zero and divided by 2^20, fit a float exactly and cover -8 up to
        // just under 8.
        seed = seed * 1664525U + 1013904223U;
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 20);
    };
    for (int round = 0; round < 64; ++round)
    {
        Matrix4x4f m;
        for (float& entry : m.m_Data)
            entry = next();
        const AABB box(Vector3f(next(), next(), next()), Vector3f(next(), next(), next()));
        const AABB moved = TransformBoundingBox(box, m);
        for (int row = 0; row < 3; ++row)
        {
            // The order of the additions is part of what is tested: float sums depend on it, so
            // regrouping terms in the transform can break the equality.
            const float center = m.Get(row, 0) * box.m_Center.x + m.Get(row, 1) * box.m_Center.y + m.Get(row, 2) * box.m_Center.z + m.Get(row, 3);
            // The absolute value is taken of each product, since the generated extents can be
            // negative too.
            const float extent = std::fabs(m.Get(row, 0) * box.m_Extent.x) + std::fabs(m.Get(row, 1) * box.m_Extent.y) + std::fabs(m.Get(row, 2) * box.m_Extent.z);
            EXPECT_EQ(moved.m_Center[row], center) << "round " << round << " row " << row;
            EXPECT_EQ(moved.m_Extent[row], extent) << "round " << round << " row " << row;
        }
    }
}

TEST(Geometry, FrustumCornersOfAnOrthographicBox)
{
    Matrix4x4f projection;
    Matrix4x4SetOrtho(projection, -2.0F, 2.0F, -1.0F, 1.0F, 1.0F, 3.0F);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(projection, inverse));
    Vector3f corners[8];
    GetFrustumCorners(inverse, corners);
    // The view looks down -z, so the near distance 1 is z = -1 and the far distance 3 is z = -3.
    EXPECT_TRUE(NearVector(corners[0], Vector3f(-2.0F, -1.0F, -1.0F)));
    EXPECT_TRUE(NearVector(corners[2], Vector3f(2.0F, 1.0F, -1.0F)));
    EXPECT_TRUE(NearVector(corners[6], Vector3f(2.0F, 1.0F, -3.0F)));
    EXPECT_TRUE(NearVector(corners[7], Vector3f(-2.0F, 1.0F, -3.0F)));

    Matrix4x4f flat = Matrix4x4f::identity;
    // With this element cleared the whole last row is zero, so w is 0 for every corner and the
    // division has to be skipped.
    flat[15] = 0.0F;
    GetFrustumCorners(flat, corners);
    EXPECT_EQ(corners[3], Vector3f(0.0F, 0.0F, 0.0F)) << "a corner at w = 0 becomes the origin";
}

TEST(Geometry, NextPowerOfTwo)
{
    // Powers of two and 0 map to themselves. Above 0x80000000 the next power would be 2^32, which
    // does not fit 32 bits, so the result is 0.
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {5, 8}, {8, 8}, {1025, 2048}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}
}

#include "Runtime/Math/MinMaxBox.h"

TEST(MinMaxBox, EmptyUntilExpandedThenAABB)
{
    MinMaxBox box;
    EXPECT_FALSE(box.IsValid());
    box.Expand(Vector3f(1.0F, -2.0F, 3.0F));
    EXPECT_TRUE(box.IsValid());
    // The point and the box together span (-0.5, -2, -0.5) to (1, 0.5, 3). Half the sum gives the
    // centre and half the difference the extent, all exact in binary, so no tolerance is needed.
    box.Encapsulate(AABB(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.5F, 0.5F, 0.5F)));
    const AABB aabb = box.ToAABB();
    EXPECT_EQ(Vector3f(0.25F, -0.75F, 1.25F), aabb.m_Center);
    EXPECT_EQ(Vector3f(0.75F, 1.25F, 1.75F), aabb.m_Extent);
    box.Init();
    EXPECT_FALSE(box.IsValid());
}
