/*
 * Moves centre-and-half-size boxes between spaces and tests boxes, spheres and points against one
 * another or against plane sets. The transforms take the centre as a point and the extents through
 * absolute values of the rotation's terms, so the result stays axis-aligned and encloses the
 * rotated box, often with slack. In the plane tests a positive signed distance is the inner side,
 * and passing them does not prove overlap with the enclosed volume.
 */
#include "Runtime/Math/AABB.h"
#include <cmath>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MatrixColumns.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Sphere.h"

namespace
{
// Extent on axis i = sum over j of |R[i][j] x extent j|.
Vector3f AbsoluteRotatedExtents(const Matrix3x3f& rotation, const Vector3f& extent)
{
    // Built as one value: filled a float at a time and returned, it stalls on its own stores.
    const auto row = [&](int i) {
        // The absolute values pick the corner that reaches furthest along axis i. A 45 degree turn
        // about z takes extent (1, 1, 1) to about (1.414, 1.414, 1).
        return std::fabs(rotation.Get(i, 0) * extent.x) + std::fabs(rotation.Get(i, 1) * extent.y) + std::fabs(rotation.Get(i, 2) * extent.z);
    };
    return Vector3f(row(0), row(1), row(2));
}

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
}

bool AABB::Contains(const Vector3f& p) const
{
    for (int axis = 0; axis < 3; ++axis)
        // Written so that a coordinate that is not a number lies outside.
        if (!(p[axis] >= m_Center[axis] - m_Extent[axis] && p[axis] <= m_Center[axis] + m_Extent[axis]))
            return false;
    return true;
}

AABB TransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f matrix;
    QuaternionToMatrix3x3(rotation, matrix);
    return AABB(matrix.MultiplyVector3(box.m_Center) + position, AbsoluteRotatedExtents(matrix, box.m_Extent));
}

// Culling and the renderers' bounds run this per object on matrices often built just
// before, some of them a float at a time: read a float per load (see MatrixColumns.h).
AABB TransformBoundingBox(const AABB& box, const Matrix4x4f& matrix)
{
    return TransformBoundingBox(box, LoadColumns3(matrix));
}

AABB InverseTransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f matrix;
    // The conjugate is the inverse rotation only for a unit quaternion.
    QuaternionToMatrix3x3(Conjugate(rotation), matrix);
    // The position comes off before the rotation, the reverse of the forward transform's order.
    return AABB(matrix.MultiplyVector3(box.m_Center - position), AbsoluteRotatedExtents(matrix, box.m_Extent));
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    const Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0F;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float extent = box.m_Extent[axis];
        // An axis adds only the part of the offset beyond the face: extent 1 and offset -3 add (-3
        // + 1) squared, which is 4.
        if (d[axis] < -extent)
            sqrDistance += (d[axis] + extent) * (d[axis] + extent);
        else if (d[axis] > extent)
            sqrDistance += (d[axis] - extent) * (d[axis] - extent);
    }
    return sqrDistance;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    // The comparison is strict, so a sphere of radius 0 never intersects, even with its centre
    // inside the box.
    return SqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(std::fabs(b.m_Center[axis] - a.m_Center[axis]) < a.m_Extent[axis] + b.m_Extent[axis]))
            return false;
    return true;
}

bool BoxInsideAllPlanes(const AABB& box, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
    {
        const Plane& plane = planes[i];
        // The last term is the box's reach along the normal, so the sum tests the corner furthest
        // to the inner side. With normal (0, 1, 0), distance 0, centre y -3 and extent y 2 it is
        // -1, and the box is rejected.
        if (Dot(plane.normal, box.m_Center) + plane.distance + Dot(AbsVector(plane.normal), box.m_Extent) < 0.0F)
            return false;
    }
    return true;
}

bool BoxInsideFrustumPlanes(const AABB& box, const Plane planes[6])
{
    return BoxInsideAllPlanes(box, planes, 6);
}

bool SphereInsideAllPlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount)
{
    for (int i = 0; i < planeCount; ++i)
        if (planes[i].GetDistanceToPoint(center) + radius < 0.0F)
            return false;
    return true;
}

bool SphereInsideFrustumPlanes(const Vector3f& center, float radius, const Plane planes[6])
{
    return SphereInsideAllPlanes(center, radius, planes, 6);
}

void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8])
{
    static const Vector3f kClipCorners[8] = {
        Vector3f(-1.0F, -1.0F, -1.0F), Vector3f(1.0F, -1.0F, -1.0F), Vector3f(1.0F, 1.0F, -1.0F), Vector3f(-1.0F, 1.0F, -1.0F),
        Vector3f(-1.0F, -1.0F, 1.0F), Vector3f(1.0F, -1.0F, 1.0F), Vector3f(1.0F, 1.0F, 1.0F), Vector3f(-1.0F, 1.0F, 1.0F)};
    for (int i = 0; i < 8; ++i)
        Matrix4x4TransformPointProjective(inverseViewProjection, kClipCorners[i], corners[i]);
}

uint32_t NextPowerOfTwo(uint32_t n)
{
    // Subtracting first keeps an exact power unchanged; the shifts then fill every bit below the
    // highest set one. 37 becomes 36, fills to 63 and returns 64.
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
