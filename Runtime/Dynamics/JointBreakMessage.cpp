/*
 * Passes a break on to the physics manager, identifying the component by instance ID rather than
 * by pointer.
 */
#include "Runtime/Dynamics/JointBreakMessage.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMessageRecords.h"

void JointBreakMessage::OnJointBreak(float breakValue, Physics::Joint& joint)
{
    Corvid::Joint* component = static_cast<Corvid::Joint*>(joint.GetUserData());
    if (component == nullptr)
        return;
    // Done before anything else, and even without a manager, so that a later ReleaseJoint does not
    // release the same kit joint again.
    component->ForgetKitJoint();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AddBrokenJointRecord(BrokenJointRecord{breakValue, component->GetInstanceID()});
}
