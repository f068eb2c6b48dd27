#pragma once
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Math/Vector3f.h"

// Pushes its game object's body every fixed step with a force and a torque in world
// space and in the body's own space. It runs before the order-0 behaviours.
class ConstantForce : public Behaviour
{
    CORVID_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, kClassIDConstantForce)
    CORVID_DECLARE_TRANSFER()

    ConstantForce(MemoryLabel label, CreationMode mode);
    ~ConstantForce() override;

    void ResetToDefaults() override;
    void FixedUpdate() override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;

    void SetForce(const Vector3f& force) { m_Force = force; }
    void SetRelativeForce(const Vector3f& force) { m_RelativeForce = force; }
    void SetTorque(const Vector3f& torque) { m_Torque = torque; }
    void SetRelativeTorque(const Vector3f& torque) { m_RelativeTorque = torque; }

private:
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;
    BehaviourListNode m_FixedUpdateNode;
};
