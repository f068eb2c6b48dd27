#pragma once
#include "Kits/Physics/PhysicsTypes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedTypeReference.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Math/AABB.h"

class Ray;
class Rigidbody;
class Transform;

// Gives its game object one collision shape in the physics kit: on the body of its
// own object or the nearest ancestor's, else on a static actor of its own. The
// shape exists while the object is active and the collider enabled; its user data
// is the collider.
class Collider : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Collider, Corvid::Component, kClassIDCollider)
    CORVID_DECLARE_TRANSFER()

    typedef NamedTypeReference<&kPhysicMaterialReferenceTypeName> PhysicMaterialReference;

    Collider(MemoryLabel label, CreationMode mode);
    ~Collider() override;

    // Registers the layer, re-creation and transform handlers for every collider class.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void OnMessageMaskChanged(int mask) override;
    void OnDeactivate(int mode) override;

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    // Centre and extent; without a shape the transform's position and no extent.
    virtual AABB GetBounds();
    // Builds the shape, on a body other than the one ignored.
    virtual void Create(Rigidbody* ignoredBody) = 0;
    // Pushes the scaled dimensions to the shape.
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    // Builds an existing shape again, for another body.
    virtual void ReCreate();
    // The shape's pose in the body's frame; false, with the error, when not finite.
    virtual bool ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const;
    virtual void TransformChanged(uint32_t mask);
    // Places a static collider's shape; false, with the error, when the pose is not finite.
    virtual bool SetStaticGlobalPose();
    // The inner mesh continuous collision sweeps, from the unscaled size; none by default.
    virtual Physics::CCDSkeleton* CreateCCDSkeleton(float scale) { return nullptr; }

    // Null without a shape or for a static collider.
    Rigidbody* GetAttachedRigidbody() const;
    void CreateIgnoring(Rigidbody* ignoredBody);
    // The ray against this shape alone; infinity reaches any distance.
    bool Raycast(const Ray& ray, float distance, RaycastHit& hit) const;

    void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetMaterial(const PhysicMaterialReference& material);
    const PhysicMaterialReference& GetMaterial() const { return m_Material; }
    // No physic-material class exists in this player: always the default, 0.
    uint16_t GetMaterialIndex() const { return 0; }
    Physics::Shape* GetShape() const { return m_Shape; }
    // The collider a kit shape names, or null for a shape made without one.
    static Collider* OfShape(const Physics::Shape* shape);
    Transform& GetTransform() const;

protected:
    Rigidbody* FindNewAttachedRigidbody(Rigidbody* ignoredBody) const;
    void CreateShapeIfNeeded();
    // The caller filled the type's part of the description and released any old shape.
    void CreateColliderActor(Physics::ShapeDesc& desc, Rigidbody* ignoredBody);
    // The pose of a point in the transform's space, rotated as the transform, in the body's frame.
    bool ComputeCenteredLocalPose(const Vector3f& center, Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const;
    bool SetCenteredStaticGlobalPose(const Vector3f& center);
    // The base form, then the shape's pose by the collider's own forms, the body's mass
    // (always for a body on another object, else for the mask's massBits) and, on a
    // scale change, ScaleChanged.
    void ShapeTransformChanged(uint32_t mask, uint32_t massBits);
    // Boxes and spheres also recompute the mass when the engine moves their centre.
    static constexpr uint32_t kCenteredMassBits = 8 | 0x80000000U;
    // Reports the illegal parameters and answers false when the kit would refuse the description.
    bool CheckDescription(const Physics::ShapeDesc& desc) const;
    void ReportIllegalParameters() const;
    // The kit's skeleton of these points and triangles (three indices each).
    static Physics::CCDSkeleton* MakeCCDSkeleton(const Vector3f* points, uint32_t pointCount, const uint32_t* triangles, uint32_t triangleCount);
    void UpdateBodyMass() const;

    Physics::Shape* m_Shape;
    PhysicMaterialReference m_Material;
    bool m_IsTrigger;
    bool m_Enabled;

private:
    void ReleaseShape();
    static void ReleaseCCDSkeleton(Physics::CCDSkeleton* skeleton);
    bool PoseInBodyFrame(const Vector3f& position, const Quaternionf& rotation, Transform& bodyTransform, Physics::Pose& pose, int line) const;
    bool PlaceStaticShape(const Physics::Pose& pose);
};
