#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;
struct Plane;
struct Quaternionf;
struct Sphere;

// Axis-aligned box as centre and half size.
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    // Both faces count as inside.
    bool Contains(const Vector3f& p) const;

    static const char* GetTypeString() { return "AABB"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    static const AABB zero;
};

inline constexpr AABB AABB::zero{Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F)};

// The box of the rotated and moved box: extents through the absolute rotation.
AABB TransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
// Through the matrix's upper 3x3 and translation (no projective division).
AABB TransformBoundingBox(const AABB& box, const Matrix4x4f& matrix);
// The inverse of the position-and-rotation transform.
AABB InverseTransformBoundingBox(const AABB& box, const Vector3f& position, const Quaternionf& rotation);

// 0 inside the box.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);
// Touching from outside is no intersection.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBAABB(const AABB& a, const AABB& b);

// False only when the box lies wholly behind one of the planes.
bool BoxInsideAllPlanes(const AABB& box, const Plane* planes, int planeCount);
bool BoxInsideFrustumPlanes(const AABB& box, const Plane planes[6]);
bool SphereInsideAllPlanes(const Vector3f& center, float radius, const Plane* planes, int planeCount);
bool SphereInsideFrustumPlanes(const Vector3f& center, float radius, const Plane planes[6]);

// The corners of the clip cube, near face first, counter-clockwise from (-1, -1);
// a corner at w = 0 becomes the origin.
void GetFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f corners[8]);

// The smallest power of two not below n; 0 gives 0 and above 2^31 wraps to 0.
uint32_t NextPowerOfTwo(uint32_t n);
