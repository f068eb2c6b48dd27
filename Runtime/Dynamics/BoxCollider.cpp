/*
 * Gives a collider the form of a box by turning a local size and centre into the half extents and
 * poses the physics kit takes. The setters store the value first and push it only when a shape
 * exists; otherwise the next Create uses it. Size reaches the kit through the scaled half extents,
 * the centre through the pose functions, which pass it to the base class's centred helpers.
 */
#include "Runtime/Dynamics/BoxCollider.h"
#include <cmath>
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(BoxCollider)
CORVID_IMPLEMENT_TRANSFER(BoxCollider)

namespace
{
const int kSimpleEditorFlags = 0x800;
const int kTypeTreeVersion = 2;
// Position and rotation, from the engine itself.
const uint32_t kCenterMoved = 0x80000003U;
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Align();
    // Size precedes centre in the data, the reverse of the members' declaration. Swapping the two
    // calls would change the serialized layout.
    transfer.Transfer(m_Size, "m_Size", kSimpleEditorFlags);
    transfer.Transfer(m_Center, "m_Center");
}

BoxCollider::BoxCollider(MemoryLabel label, CreationMode mode) : Collider(label, mode), m_Center(Vector3f::zero), m_Size(Vector3f::one)
{
}

void BoxCollider::WakeUp(int mode)
{
    // A shape left from an earlier wake receives the current fields; without one, the base call
    // below builds it from them.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Collider::WakeUp(mode);
}

void BoxCollider::ResetToDefaults()
{
    m_Size = Vector3f::one;
    m_Center = Vector3f::zero;
}

void BoxCollider::ResetToSceneDefaults()
{
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetObjectLocalBounds(GetGameObject(), bounds))
    {
        SetSize(bounds.m_Extent * 2.0F);
        SetCenter(bounds.m_Center);
        return;
    }
    SetSize(Vector3f::one);
    SetCenter(Vector3f::zero);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    const Vector3f scale = GetTransform().GetWorldScaleLossy();
    // A mirrored axis has a negative scale, but a half extent is a length: scale -2 with size 3
    // gives 3.
    return Vector3f(std::fabs(scale.x * m_Size.x * 0.5F), std::fabs(scale.y * m_Size.y * 0.5F), std::fabs(scale.z * m_Size.z * 0.5F));
}

void BoxCollider::Create(Rigidbody* ignoredBody)
{
    Cleanup();
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeBox;
    desc.halfExtents = GetScaledHalfExtents();
    CreateColliderActor(desc, ignoredBody);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    Physics::ShapeDesc desc;
    desc.halfExtents = GetScaledHalfExtents();
    // Refused extents are reported and leave the shape at its old dimensions.
    if (CheckDescription(desc))
        m_Shape->SetDimensions(desc.halfExtents);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // The mask's top bit is also in kCenteredMassBits, so the mass is recomputed even when the
    // body sits on this same object.
    if (m_Shape != nullptr)
        TransformChanged(kCenterMoved);
}

void BoxCollider::TransformChanged(uint32_t mask)
{
    ShapeTransformChanged(mask, kCenteredMassBits);
}

bool BoxCollider::ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const
{
    return ComputeCenteredLocalPose(m_Center, transform, bodyTransform, pose);
}

bool BoxCollider::SetStaticGlobalPose()
{
    return SetCenteredStaticGlobalPose(m_Center);
}

Physics::CCDSkeleton* BoxCollider::CreateCCDSkeleton(float scale)
{
    static const uint32_t kTriangles[36] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3, 4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    const Vector3f h = m_Size * (scale * 0.5F);
    Vector3f points[8];
    // The bits of i choose the corner: 4 for -x, 2 for +y, 1 for +z, so corner 5 is (-h.x, -h.y,
    // h.z) from the centre. kTriangles relies on this numbering.
    for (int i = 0; i < 8; ++i)
        points[i] = Vector3f((i & 4) ? -h.x : h.x, (i & 2) ? h.y : -h.y, (i & 1) ? h.z : -h.z) + m_Center;
    return MakeCCDSkeleton(points, 8, kTriangles, 12);
}
