#pragma once
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Physics
{
class Actor;
}
class Collider;
class Transform;
struct InterpolationNode;

// Makes its game object a dynamic body of the physics kit: one actor, in the main
// scene while the game object is active and in the second scene while it is not.
// Without an actor the setters store their fields and the getters answer them.
class Rigidbody : public Corvid::Component
{
    CORVID_DECLARE_OBJECT_CLASS(Rigidbody, Corvid::Component, kClassIDRigidbody)
    CORVID_DECLARE_TRANSFER()

    enum Interpolation
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };

    Rigidbody(MemoryLabel label, CreationMode mode);
    ~Rigidbody() override;

    // Registers the "OnTransformChanged" handler.
    static void InitializeClass();

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void OnMessageMaskChanged(int mask) override;
    void OnDeactivate(int mode) override;

    void Create(bool inMainScene);
    void ReleaseActor(bool recreateColliders);
    void SetPoseFromTransform();
    void UpdateInterpolationNode();
    void UpdateDepthBucket();
    // The mass follows the solid shapes; without one, m_Mass at the origin with unit inertia.
    void UpdateMassDistribution();
    void TransformChanged(int mask);

    void SetMass(float mass);
    float GetMass() const;
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const;
    void SetConstraints(int constraints);
    int GetConstraints() const;
    void SetFreezeRotation(bool freeze);
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetInterpolation(int interpolation);
    int GetInterpolation() const { return m_Interpolate; }

    // Non-finite vectors are refused with the error; kinematic bodies ignore forces.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetPosition(const Vector3f& position);
    Vector3f GetPosition() const;
    void SetRotation(const Quaternionf& rotation);
    Quaternionf GetRotation() const;
    bool IsSleeping() const;
    Vector3f GetCenterOfMass() const;

    Physics::Actor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    bool IsKinematicDriven() const { return m_KinematicDriven != 0; }
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    bool IsInDepthBucket() const { return m_DepthNode.IsInList(); }
    Transform& GetTransform() const;
    // After a step: false, with the body back at its Transform's pose and at rest,
    // when its state left the finite range.
    bool KeepFinite();

private:
    // False, with the error, when the vector is not finite.
    bool CheckFinite(const Vector3f& v) const;
    bool CheckFinite(float value) const;
    // An actor that forces move: a finite push on a body that is not kinematic.
    bool CanBePushed(const Vector3f& push) const;
    void FreeInterpolationNode();
    // The colliders whose shapes are on the actor, in shape order.
    std::vector<Collider*> CollectColliders() const;

    ListNode<Rigidbody> m_DepthNode;
    Physics::Actor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_AppliedDetectionMode;
    uint8_t m_Interpolate;
    int m_KinematicDriven;
    InterpolationNode* m_InterpolationNode;
};
