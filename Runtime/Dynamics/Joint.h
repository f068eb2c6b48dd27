#pragma once
#include "Kits/Physics/PhysicsJoint.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class Rigidbody;

namespace Corvid
{
// Joins its game object's body to m_ConnectedBody, or to a fixed point of the world,
// at m_Anchor about m_Axis (both in the object's local space). The kit joint exists
// while the object is active; the kit breaks it past m_BreakForce or m_BreakTorque.
class Joint : public Component
{
    CORVID_DECLARE_OBJECT_CLASS(Joint, Component, kClassIDJoint)

    Joint(MemoryLabel label, CreationMode mode);
    ~Joint() override;

    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Both move only the local anchors, or only the local axes, of a live joint.
    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetAxis(const Vector3f& axis);
    const Vector3f& GetAxis() const { return m_Axis; }
    void SetConnectedBody(PPtr<Rigidbody> body);
    Rigidbody* GetConnectedBody() const;
    void SetBreakForce(float force) { m_BreakForce = force; }
    void SetBreakTorque(float torque) { m_BreakTorque = torque; }

    // The anchor, axis and a normal perpendicular to it, in world space.
    void CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;
    // Makes or updates the kit joint.
    virtual void Create() = 0;
    void ReleaseJoint();
    // The kit released the joint it broke.
    void ForgetKitJoint() { m_Joint = nullptr; }
    Physics::Joint* GetKitJoint() const { return m_Joint; }

protected:
    enum FrameParts
    {
        kAxes = 1,
        kAnchors = 2
    };
    template<class TransferFunction> void TransferJointPart(TransferFunction& transfer, bool withAxis);
    template<class TransferFunction> void TransferBreakLimits(TransferFunction& transfer);
    void ComputeLocalFrames(Physics::JointDesc& desc, int parts) const;
    // The shared part of the description; false, with the error, without a body or with values that are not finite.
    bool SetupCommon(Physics::JointDesc& desc);
    // The joint's own kind reads its description, computes the parts and loads it back.
    virtual void ReloadFrames(int parts) = 0;
    // The two steps each kind shares, on its own description type.
    template<class Desc> void LoadOrCreate(Physics::Scene& scene, const Desc& desc)
    {
        if (m_Joint != nullptr)
            m_Joint->LoadFromDesc(desc);
        else
            m_Joint = scene.CreateJoint(desc);
    }
    template<class Desc> void ReloadFramesAs(int parts)
    {
        Desc desc;
        m_Joint->SaveToDesc(desc);
        ComputeLocalFrames(desc, parts);
        m_Joint->LoadFromDesc(desc);
    }
    bool IsFiniteSetup() const;

    Physics::Joint* m_Joint;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_AnchorsComputed;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;
};

template<class TransferFunction>
inline void Joint::TransferJointPart(TransferFunction& transfer, bool withAxis)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", 0x800);
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    if (withAxis)
        transfer.Transfer(m_Axis, "m_Axis", 0x800);
}

template<class TransferFunction>
inline void Joint::TransferBreakLimits(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

}
