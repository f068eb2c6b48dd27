/*
 * Holds the hinge's settings as plain records that are serialized with the component. The setters
 * only store their values; a live kit joint sees them when Create next runs. Each record has its
 * own switch, so its numbers are kept while the feature is off.
 */
#pragma once
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Serialize/SerializeTraits.h"

// Angles in degrees; the hardness halves are never stored.
struct JointLimits
{
    // May exceed max; Create puts the two in order for the kit and leaves these fields as they
    // are.
    float min = 0.0F;
    float minBounce = 0.0F;
    float minHardness = 0.0F;
    float max = 0.0F;
    float maxBounce = 0.0F;
    float maxHardness = 0.0F;
    DECLARE_SERIALIZED_RECORD(JointLimits)
};

struct JointSpring
{
    float spring = 0.0F;
    float damper = 0.0F;
    // Degrees.
    float targetPosition = 0.0F;
    DECLARE_SERIALIZED_RECORD(JointSpring)
};

struct JointMotor
{
    // Degrees per second.
    float targetVelocity = 0.0F;
    float force = 0.0F;
    // An integer used as a flag: a value other than 0 turns free spin on.
    int32_t freeSpin = 0;
    DECLARE_SERIALIZED_RECORD(JointMotor)
};

namespace Corvid
{
// A revolute joint with optional limits, motor and spring about the axis.
class HingeJoint : public Joint
{
    CORVID_DECLARE_OBJECT_CLASS(HingeJoint, Joint, kClassIDHingeJoint)
    CORVID_DECLARE_TRANSFER()

    HingeJoint(MemoryLabel label, CreationMode mode);

    void Create() override;

    void SetLimits(const JointLimits& limits) { m_Limits = limits; }
    void SetSpring(const JointSpring& spring) { m_Spring = spring; }
    void SetMotor(const JointMotor& motor) { m_Motor = motor; }
    void SetUseLimits(bool use) { m_UseLimits = use; }
    void SetUseMotor(bool use) { m_UseMotor = use; }
    void SetUseSpring(bool use) { m_UseSpring = use; }

private:
    void ReloadFrames(int parts) override;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits;
    bool m_UseMotor;
    bool m_UseSpring;
};
}
