/*
 * Translates the hinge's limits, spring and motor from degrees into a revolute joint description
 * in radians and hands it to the kit. Create checks the numbers, fills the hinge's own part, lets
 * SetupCommon fill the shared part, and then loads the description into the live joint or makes a
 * new one. SetupCommon may release the live joint on the way, so LoadOrCreate has to come after
 * it.
 */
#include "Runtime/Dynamics/HingeJoint.h"
#include <cmath>
#include <utility>
#include "Kits/Physics/PhysicsScene.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kSimpleEditorFlags = 0x800;
const int kEnabledFlags = 0x100;

float ToRadians(float degrees)
{
    // 90 degrees gives 90 / 360 * 2 * 3.1415927, about 1.5708.
    return degrees / 360.0F * 2.0F * 3.1415927F;
}

bool IsFiniteHinge(const JointLimits& limits, const JointSpring& spring, const JointMotor& motor)
{
    // The hardness values are not among those tested.
    const float values[] = {limits.min, limits.max, limits.minBounce, limits.maxBounce, spring.spring, spring.damper, spring.targetPosition, motor.targetVelocity, motor.force};
    for (float value : values)
        if (!std::isfinite(value))
            return false;
    return true;
}
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", kSimpleEditorFlags);
    transfer.Transfer(max, "max", kSimpleEditorFlags);
    transfer.Transfer(minBounce, "minBounce", kSimpleEditorFlags);
    transfer.Transfer(maxBounce, "maxBounce", kSimpleEditorFlags);
}

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", kSimpleEditorFlags);
    transfer.Transfer(damper, "damper", kSimpleEditorFlags);
    transfer.Transfer(targetPosition, "targetPosition", kSimpleEditorFlags);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", kSimpleEditorFlags);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", kEnabledFlags);
}

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(HingeJoint)
CORVID_IMPLEMENT_TRANSFER(HingeJoint)

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferJointPart(transfer, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    // Realigns the stream after the lone bool, before the record that follows it; the order of
    // these calls is the stored layout, so changing it changes the data format.
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferBreakLimits(transfer);
}

HingeJoint::HingeJoint(MemoryLabel label, CreationMode mode) : Joint(label, mode), m_UseLimits(false), m_UseMotor(false), m_UseSpring(false)
{
}

void HingeJoint::Create()
{
    Physics::Scene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    Physics::RevoluteJointDesc desc;
    // Starting from the live joint's own description keeps what is not set below, such as the
    // local frames, and gives SetupCommon the old actors to compare with the new ones.
    if (m_Joint != nullptr && m_Joint->GetState() == Physics::kJointSimulating)
        m_Joint->SaveToDesc(desc);
    // One infinite or NaN value drops the whole joint, so the kit is not left simulating with
    // older settings.
    if (!IsFiniteHinge(m_Limits, m_Spring, m_Motor))
    {
        ReportLogMessage("Invalid parameter because it was infinity or nan.", 0, "Runtime/Dynamics/HingeJoint", __LINE__, kLogModeError, GetInstanceID());
        ReleaseJoint();
        return;
    }
    desc.motor.velocityTarget = ToRadians(m_Motor.targetVelocity);
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin != 0;
    desc.limit.low = {ToRadians(m_Limits.min), m_Limits.minBounce, m_Limits.minHardness};
    desc.limit.high = {ToRadians(m_Limits.max), m_Limits.maxBounce, m_Limits.maxHardness};
    // Whole entries are swapped, so each bounce and hardness stays with its angle: min 30 and max
    // -30 become low -30 with maxBounce and high 30 with minBounce.
    if (desc.limit.low.value > desc.limit.high.value)
        std::swap(desc.limit.low, desc.limit.high);
    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = ToRadians(m_Spring.targetPosition);
    // Built from zero rather than merged into the saved flags, so switching a feature off also
    // clears its bit on a live joint.
    desc.flags = (m_UseMotor ? unsigned(Physics::kRevoluteMotorEnabled) : 0U) | (m_UseLimits ? unsigned(Physics::kRevoluteLimitEnabled) : 0U) | (m_UseSpring ? unsigned(Physics::kRevoluteSpringEnabled) : 0U);
    if (!SetupCommon(desc))
        return;
    LoadOrCreate(*scene, desc);
}

void HingeJoint::ReloadFrames(int parts)
{
    ReloadFramesAs<Physics::RevoluteJointDesc>(parts);
}
}
