#pragma once
#include "Runtime/Dynamics/Joint.h"

namespace Corvid
{
// A distance joint whose spring keeps the anchors between the minimum and maximum distance.
class SpringJoint : public Joint
{
    CORVID_DECLARE_OBJECT_CLASS(SpringJoint, Joint, kClassIDSpringJoint)
    CORVID_DECLARE_TRANSFER()

    SpringJoint(MemoryLabel label, CreationMode mode);

    void ResetToDefaults() override;
    void Create() override;

    // Each also updates a live joint.
    void SetSpring(float spring);
    void SetDamper(float damper);
    void SetMaxDistance(float distance);
    void SetMinDistance(float distance) { m_MinDistance = distance; }

private:
    void ReloadFrames(int parts) override;
    // Whichever of the two is larger is the maximum.
    void SetDistances(Physics::DistanceJointDesc& desc) const;
    bool IsFiniteSpring() const;

    float m_MinDistance;
    float m_MaxDistance;
    float m_Spring;
    float m_Damper;
};
}
