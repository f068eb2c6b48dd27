/*
 * Applies four stored vectors, a force and a torque in each of two spaces, to the Rigidbody on the
 * same game object. Joining the fixed-step manager queues m_FixedUpdateNode, and leaving it
 * removes the node again. The vectors persist between steps: FixedUpdate reads them and does not
 * clear them.
 */
#include "Runtime/Dynamics/ConstantForce.h"
#include "Kits/Physics/PhysicsTypes.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(ConstantForce)
CORVID_IMPLEMENT_TRANSFER(ConstantForce)

namespace
{
// Before the scripts' default order.
const int kFixedUpdateOrder = -1;
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

ConstantForce::ConstantForce(MemoryLabel label, CreationMode mode) : Behaviour(label, mode), m_FixedUpdateNode(this)
{
    ResetToDefaults();
}

ConstantForce::~ConstantForce()
{
    // The node is a member, so it has to leave the manager's list before its memory goes.
    UnlinkListNode(m_FixedUpdateNode);
}

void ConstantForce::ResetToDefaults()
{
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f::zero;
}

void ConstantForce::JoinUpdateManager()
{
    GetFixedBehaviourManager().InsertPending(m_FixedUpdateNode, kFixedUpdateOrder);
}

void ConstantForce::LeaveUpdateManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    // Looked up again on each step, so a body added or removed later is noticed; without one the
    // step does nothing.
    Rigidbody* body = static_cast<Rigidbody*>(Corvid::FindComponentOfClass(GetGameObject(), kClassIDRigidbody));
    if (body == nullptr)
        return;
    body->AddForce(m_Force, Physics::kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, Physics::kForceModeForce);
    body->AddTorque(m_Torque, Physics::kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, Physics::kForceModeForce);
}
