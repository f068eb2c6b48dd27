#pragma once
#include "Kits/Physics/PhysicsJoint.h"

// Turns the kit's broken joints into the physics manager's joint-break records; the
// joint component forgets the kit joint the kit is about to release.
class JointBreakMessage : public Physics::JointBreakReport
{
public:
    void OnJointBreak(float breakValue, Physics::Joint& joint) override;
};
