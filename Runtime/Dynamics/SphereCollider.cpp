/*
 * Gives a game object a sphere shape whose size follows the largest axis of its world scale.
 * Create describes the sphere and hands it to the base class, which makes the shape. While a shape
 * exists, SetRadius, SetCenter and ScaleChanged alter it in place; without one the setters just
 * store their values for the next Create. Placement around m_Center is left to the base class's
 * helpers for centred shapes.
 */
#include "Runtime/Dynamics/SphereCollider.h"
#include <algorithm>
#include <cmath>
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(SphereCollider)
CORVID_IMPLEMENT_TRANSFER(SphereCollider)

namespace
{
const int kSimpleEditorFlags = 0x800;
const int kTypeTreeVersion = 2;
const float kMinimumRadius = 0.00001F;
// Position and rotation, from the engine itself.
const uint32_t kCenterMoved = 0x80000003U;
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kSimpleEditorFlags);
    transfer.Transfer(m_Center, "m_Center");
}

SphereCollider::SphereCollider(MemoryLabel label, CreationMode mode) : Collider(label, mode), m_Radius(0.5F), m_Center(Vector3f::zero)
{
}

void SphereCollider::WakeUp(int mode)
{
    // Transfer and ResetToDefaults write the fields without touching the shape, so a shape that
    // already exists is brought up to date here.
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Collider::WakeUp(mode);
}

void SphereCollider::ResetToDefaults()
{
    m_Radius = 0.5F;
    m_Center = Vector3f::zero;
}

void SphereCollider::ResetToSceneDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetObjectLocalBounds(GetGameObject(), bounds))
    {
        // Extents are half sizes, so the largest reaches the farthest face: (1, 2, 0.5) gives
        // radius 2. The corners of the box can stick out.
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
        return;
    }
    SetRadius(0.5F);
    SetCenter(Vector3f::zero);
}

float SphereCollider::GetScaledRadius() const
{
    const Vector3f scale = GetTransform().GetWorldScaleLossy();
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    // max() keeps a NaN radius NaN, so the kit's check still refuses it.
    const float radius = std::fabs(m_Radius * largest);
    return radius < kMinimumRadius ? kMinimumRadius : radius;
}

void SphereCollider::Create(Rigidbody* ignoredBody)
{
    Cleanup();
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeSphere;
    desc.radius = GetScaledRadius();
    CreateColliderActor(desc, ignoredBody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeSphere;
    desc.radius = GetScaledRadius();
    // If the check refuses the description, the shape keeps its previous radius, although m_Radius
    // may already hold the new one.
    if (CheckDescription(desc))
        m_Shape->SetRadius(desc.radius);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    // The body's mass distribution is derived from its shapes, so it has to follow the new size.
    UpdateBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kCenterMoved);
}

void SphereCollider::TransformChanged(uint32_t mask)
{
    ShapeTransformChanged(mask, kCenteredMassBits);
}

bool SphereCollider::ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const
{
    return ComputeCenteredLocalPose(m_Center, transform, bodyTransform, pose);
}

bool SphereCollider::SetStaticGlobalPose()
{
    return SetCenteredStaticGlobalPose(m_Center);
}

AABB SphereCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float radius = GetScaledRadius();
    // Rotation does not change a sphere's extent, so the scaled radius serves on all three axes.
    return AABB(GetTransform().TransformPoint(m_Center), Vector3f(radius, radius, radius));
}

Physics::CCDSkeleton* SphereCollider::CreateCCDSkeleton(float scale)
{
    // Eight triangles over six points form an octahedron: point 0 is the bottom, 5 the top, and 1
    // to 4 the ring between them.
    static const uint32_t kTriangles[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    // The scale shrinks or grows the radius but not the centre's offset: scale 0.5 with radius 0.5
    // puts each point 0.25 from m_Center.
    const float r = scale * m_Radius;
    const Vector3f points[6] = {Vector3f(0.0F, -r, 0.0F) + m_Center, Vector3f(-r, 0.0F, 0.0F) + m_Center, Vector3f(0.0F, 0.0F, -r) + m_Center,
        Vector3f(r, 0.0F, 0.0F) + m_Center, Vector3f(0.0F, 0.0F, r) + m_Center, Vector3f(0.0F, r, 0.0F) + m_Center};
    return MakeCCDSkeleton(points, 6, kTriangles, 8);
}
