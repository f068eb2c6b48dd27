#include "Runtime/Math/AABB.h"
#include <cmath>
#include <xmmintrin.h>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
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
        if (p[axis] < m_Center[axis] - m_Extent[axis] || p[axis] > m_Center[axis] + m_Extent[axis])
            return false;
    return true;
}

AABB TransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f matrix;
    QuaternionToMatrix3x3(rotation, matrix);
    return AABB(matrix.MultiplyVector3(box.m_Center) + position, AbsoluteRotatedExtents(matrix, box.m_Extent));
}

namespace
{
// Three floats of a matrix column, one load each, in lanes 0 to 2.
__m128 LoadColumn3(const float* column)
{
    const __m128 xy = _mm_unpacklo_ps(_mm_load_ss(column), _mm_load_ss(column + 1));
    return _mm_movelh_ps(xy, _mm_load_ss(column + 2));
}
}

// Culling and the renderers' bounds run this per object on matrices often built just
// before, some of them a float at a time, and their callers copy the box as 16 and 8
// bytes right after: the matrix is read a float per load and the box written as those two
// pieces, so every load on either side is served by a single store (one spanning several
// stores waits for all of them to retire). The same products and sums, in the same order,
// as the plain formula.
AABB TransformBoundingBox(const AABB& box, const Matrix4x4f& matrix)
{
    const float* m = matrix.m_Data;
    const __m128 x = LoadColumn3(m);
    const __m128 y = LoadColumn3(m + 4);
    const __m128 z = LoadColumn3(m + 8);
    const __m128 center = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(box.m_Center.x)), _mm_mul_ps(y, _mm_set1_ps(box.m_Center.y))),
            _mm_mul_ps(z, _mm_set1_ps(box.m_Center.z))),
        LoadColumn3(m + 12));
    const __m128 signBits = _mm_set1_ps(-0.0F);
    const auto absolute = [signBits](__m128 v) { return _mm_andnot_ps(signBits, v); };
    const __m128 extent = _mm_add_ps(_mm_add_ps(absolute(_mm_mul_ps(x, _mm_set1_ps(box.m_Extent.x))), absolute(_mm_mul_ps(y, _mm_set1_ps(box.m_Extent.y)))),
        absolute(_mm_mul_ps(z, _mm_set1_ps(box.m_Extent.z))));
    static_assert(sizeof(AABB) == 6 * sizeof(float), "a box is its six floats");
    AABB result;
    float* out = reinterpret_cast<float*>(&result);
    // (center x, y, z, extent x), then (extent y, z).
    const __m128 centerZExtentX = _mm_shuffle_ps(center, extent, _MM_SHUFFLE(0, 0, 2, 2));
    _mm_storeu_ps(out, _mm_shuffle_ps(center, centerZExtentX, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), _mm_shuffle_ps(extent, extent, _MM_SHUFFLE(3, 3, 2, 1)));
    return result;
}

AABB InverseTransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f matrix;
    QuaternionToMatrix3x3(Conjugate(rotation), matrix);
    return AABB(matrix.MultiplyVector3(box.m_Center - position), AbsoluteRotatedExtents(matrix, box.m_Extent));
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    const Vector3f d = p - box.m_Center;
    float sqrDistance = 0.0F;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float extent = box.m_Extent[axis];
        if (d[axis] < -extent)
            sqrDistance += (d[axis] + extent) * (d[axis] + extent);
        else if (d[axis] > extent)
            sqrDistance += (d[axis] - extent) * (d[axis] - extent);
    }
    return sqrDistance;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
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
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
