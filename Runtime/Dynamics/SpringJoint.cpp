/*
 * Keeps a spring's settings and mirrors them into the physics kit's distance joint through a
 * DistanceJointDesc. Create fills a whole descriptor and hands it to LoadOrCreate, while the
 * setters defined here store the value first, then read the live joint's descriptor, change their
 * part and load it back. A setting that is infinite or not a number sends a setter with a live
 * joint through Create, which reports it and releases the joint.
 */
#include "Runtime/Dynamics/SpringJoint.h"
#include <cmath>
#include "Kits/Physics/PhysicsScene.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(SpringJoint)
CORVID_IMPLEMENT_TRANSFER(SpringJoint)

namespace
{
const int kSimpleEditorFlags = 0x800;
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    // The shared joint part goes first and the break limits last; moving a call changes the order
    // in which the fields are transferred.
    TransferJointPart(transfer, false);
    transfer.Transfer(m_Spring, "m_Spring", kSimpleEditorFlags);
    transfer.Transfer(m_Damper, "m_Damper", kSimpleEditorFlags);
    transfer.Transfer(m_MinDistance, "m_MinDistance", kSimpleEditorFlags);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", kSimpleEditorFlags);
    TransferBreakLimits(transfer);
}

SpringJoint::SpringJoint(MemoryLabel label, CreationMode mode) : Joint(label, mode), m_MinDistance(0.0F), m_MaxDistance(0.5F), m_Spring(2.0F), m_Damper(0.2F)
{
}

void SpringJoint::ResetToDefaults()
{
    // The values below repeat the constructor's, so change both together.
    Joint::ResetToDefaults();
    m_MinDistance = 0.0F;
    m_MaxDistance = 0.5F;
    m_Spring = 2.0F;
    m_Damper = 0.2F;
}

bool SpringJoint::IsFiniteSpring() const
{
    return std::isfinite(m_MinDistance) && std::isfinite(m_MaxDistance) && std::isfinite(m_Spring) && std::isfinite(m_Damper);
}

void SpringJoint::SetDistances(Physics::DistanceJointDesc& desc) const
{
    // The limits are ordered here, not in the members: a minimum of 3 with a maximum of 0.5 gives
    // the joint 0.5 to 3.
    desc.maxDistance = m_MinDistance < m_MaxDistance ? m_MaxDistance : m_MinDistance;
    desc.minDistance = m_MinDistance < m_MaxDistance ? m_MinDistance : m_MaxDistance;
}

void SpringJoint::Create()
{
    Physics::Scene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    Physics::DistanceJointDesc desc;
    // Starting from a simulating joint's own descriptor carries over settings that are not
    // overwritten below.
    if (m_Joint != nullptr && m_Joint->GetState() == Physics::kJointSimulating)
        m_Joint->SaveToDesc(desc);
    if (!IsFiniteSpring())
    {
        ReportLogMessage("Invalid parameter because it was infinity or nan.", 0, "Runtime/Dynamics/SpringJoint", __LINE__, kLogModeError, GetInstanceID());
        ReleaseJoint();
        return;
    }
    desc.spring.spring = m_Spring;
    desc.spring.damper = m_Damper;
    // Or-ed in, so flags saved from the old joint survive.
    desc.flags |= Physics::kDistanceMaxEnabled | Physics::kDistanceMinEnabled | Physics::kDistanceSpringEnabled;
    SetDistances(desc);
    if (!SetupCommon(desc))
        return;
    LoadOrCreate(*scene, desc);
}

void SpringJoint::ReloadFrames(int parts)
{
    ReloadFramesAs<Physics::DistanceJointDesc>(parts);
}

void SpringJoint::SetSpring(float spring)
{
    // Stored before the check because IsFiniteSpring reads the members; without a joint the value
    // waits for the next Create.
    m_Spring = spring;
    Physics::DistanceJointDesc desc;
    if (m_Joint != nullptr && !IsFiniteSpring())
        Create();
    else if (m_Joint != nullptr && m_Joint->SaveToDesc(desc))
    {
        desc.spring.spring = spring;
        m_Joint->LoadFromDesc(desc);
    }
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    Physics::DistanceJointDesc desc;
    if (m_Joint != nullptr && !IsFiniteSpring())
        Create();
    else if (m_Joint != nullptr && m_Joint->SaveToDesc(desc))
    {
        desc.spring.damper = damper;
        m_Joint->LoadFromDesc(desc);
    }
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    Physics::DistanceJointDesc desc;
    if (m_Joint != nullptr && !IsFiniteSpring())
        Create();
    else if (m_Joint != nullptr && m_Joint->SaveToDesc(desc))
    {
        // Both limits are worked out again because a new maximum can fall below the minimum: with
        // a minimum of 1, changing 2 to 0.5 gives 0.5 to 1.
        SetDistances(desc);
        m_Joint->LoadFromDesc(desc);
    }
}
}
