#pragma once
#include "Runtime/Dynamics/Collider.h"

// A box of full edge lengths m_Size around m_Center, in the object's local space;
// the transform's scale reaches the kit only through the half extents and the centre.
class BoxCollider : public Collider
{
    CORVID_DECLARE_OBJECT_CLASS(BoxCollider, Collider, kClassIDBoxCollider)
    CORVID_DECLARE_TRANSFER()

    BoxCollider(MemoryLabel label, CreationMode mode);

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    void ResetToSceneDefaults() override;
    void Create(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t mask) override;
    bool ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const override;
    bool SetStaticGlobalPose() override;
    Physics::CCDSkeleton* CreateCCDSkeleton(float scale) override;

    // Both push to an existing shape even when the value is unchanged.
    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |scale · size · 0.5| per axis.
    Vector3f GetScaledHalfExtents() const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};
