#pragma once
#include "Runtime/Dynamics/Collider.h"

// A sphere of m_Radius around m_Center, in the object's local space; the largest
// scale component scales the radius.
class SphereCollider : public Collider
{
    CORVID_DECLARE_OBJECT_CLASS(SphereCollider, Collider, kClassIDSphereCollider)
    CORVID_DECLARE_TRANSFER()

    SphereCollider(MemoryLabel label, CreationMode mode);

    void WakeUp(int mode) override;
    void ResetToDefaults() override;
    void ResetToSceneDefaults() override;
    void Create(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t mask) override;
    bool ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const override;
    bool SetStaticGlobalPose() override;
    Physics::CCDSkeleton* CreateCCDSkeleton(float scale) override;
    AABB GetBounds() override;

    // Both push to an existing shape even when the value is unchanged.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // Never below 0.00001.
    float GetScaledRadius() const;

private:
    float m_Radius;
    Vector3f m_Center;
};
