/*
 * Keeps one kit joint in step with the component: waking an active object creates or updates it,
 * while deactivation and destruction release it. A concrete kind's Create calls SetupCommon, which
 * checks the values, readies the bodies, picks the two actors and computes the local frames. A
 * change of actor means a release and a new joint, while a change of anchor or axis on a live
 * joint goes through ReloadFrames alone. A null second actor joins the body to the world, and the
 * frames for that side then stay in world space.
 */
#include "Runtime/Dynamics/Joint.h"
#include <cmath>
#include <limits>
#include "Kits/Physics/PhysicsScene.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Corvid
{
CORVID_IMPLEMENT_ABSTRACT_CLASS(Joint)

namespace
{
const char* const kSourceFile = "Runtime/Dynamics/Joint";
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";
const char* const kNoBody = "A joint needs a Rigidbody on its own game object; no joint is made.";
const int kSimpleEditorFlags = 0x800;

// Infinity (and NaN, which breaks nothing either) reach the kit as the largest float.
float KitLimit(float limit)
{
    // Negative infinity takes this path too; a finite limit such as 500 passes unchanged.
    return std::isnan(limit) || std::isinf(limit) ? std::numeric_limits<float>::max() : limit;
}

// The offset from the transform's world position in its rotated frame, without scale.
Vector3f LocalAnchorFromWorld(const Transform& transform, const Vector3f& anchor)
{
    // An unrotated transform at (3, 0, 0) with scale 2 turns the world point (5, 0, 0) into (2, 0,
    // 0), not (1, 0, 0).
    return transform.InverseTransformDirection(anchor - transform.GetPosition());
}
}

// The infinite limits go through KitLimit and become the largest float, so by default the joint is
// in effect unbreakable.
Joint::Joint(MemoryLabel label, CreationMode mode)
    : Component(label, mode), m_Joint(nullptr), m_Anchor(Vector3f::zero), m_Axis(1.0F, 0.0F, 0.0F), m_AnchorsComputed(false),
      m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity())
{
}

Joint::~Joint()
{
    ReleaseJoint();
}

void Joint::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (IsGameObjectActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::OnDeactivate(int)
{
    ReleaseJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* connected = GetConnectedBody();
    // A body cannot be joined to itself; clearing the reference makes this a joint to the world.
    if (connected != nullptr && GetGameObjectPtr() != nullptr && connected == GetGameObject().QueryComponent<Rigidbody>())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::ResetToDefaults()
{
    AABB bounds;
    m_Anchor = Vector3f::zero;
    // Puts the anchor at the top of the object's local bounds: centre y 0.5 and extent y 1 give
    // 1.5. Without an object or bounds it stays at the origin.
    if (GetGameObjectPtr() != nullptr && GetObjectLocalBounds(GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0F, bounds.m_Center.y + bounds.m_Extent.y, 0.0F);
    m_Axis = Vector3f(1.0F, 0.0F, 0.0F);
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    if (Physics::Scene* scene = GetDynamicsScene())
        scene->ReleaseJoint(*m_Joint);
    // Cleared even when there is no scene, so a later call returns at once.
    m_Joint = nullptr;
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    m_ConnectedBody = body;
    // On an inactive object the body is only stored; WakeUp makes the joint once the object is
    // active.
    if (GetGameObjectPtr() != nullptr && IsGameObjectActive())
        Create();
}

Rigidbody* Joint::GetConnectedBody() const
{
    return m_ConnectedBody;
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    // ReloadFrames reads the description from the live joint, so it must not run without one. The
    // stored anchor is not lost: SetupCommon computes the frames whenever there is no joint yet.
    if (m_Joint == nullptr || GetGameObjectPtr() == nullptr || !IsGameObjectActive())
        return;
    // A value that is not finite goes the set-up's way: reported, and the joint released.
    if (!IsFiniteSetup())
        Create();
    else
        ReloadFrames(kAnchors);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    if (m_Joint == nullptr || GetGameObjectPtr() == nullptr || !IsGameObjectActive())
        return;
    // A value that is not finite goes the set-up's way: reported, and the joint released.
    if (!IsFiniteSetup())
        Create();
    else
        ReloadFrames(kAxes);
}

void Joint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponent<Transform>();
    // An axis too short to normalise falls back to x: (0.001, 0, 0) has a squared length of
    // 0.000001, under the threshold.
    Vector3f localAxis = SqrMagnitude(m_Axis) < 0.00001F ? Vector3f(1.0F, 0.0F, 0.0F) : m_Axis;
    anchor = transform.TransformPoint(m_Anchor);
    // Anchor (0, 1, 0) with axis (1, 0, 0) gives the normal (0, 0, 1), perpendicular to both.
    Vector3f localNormal = Cross(-m_Anchor, localAxis);
    OrthoNormalize(&localAxis, &localNormal);
    axis = transform.TransformDirection(localAxis);
    normal = transform.TransformDirection(localNormal);
}

// Expresses one world frame in the space of each side, index 0 being the own body and 1 the
// connected one. Only the requested parts are written, so moving the anchor leaves the axes in the
// description alone. The result depends on where both transforms are at the moment of the call.
void Joint::ComputeLocalFrames(Physics::JointDesc& desc, int parts) const
{
    Vector3f anchor, axis, normal;
    CalculateGlobalFrame(anchor, axis, normal);
    const Transform& own = *GetGameObject().QueryComponent<Transform>();
    Rigidbody* connected = GetConnectedBody();
    const Transform* other = connected != nullptr && connected->GetGameObjectPtr() != nullptr ? connected->GetGameObject().QueryComponent<Transform>() : nullptr;
    if (parts & kAnchors)
    {
        desc.localAnchor[0] = LocalAnchorFromWorld(own, anchor);
        desc.localAnchor[1] = other != nullptr ? LocalAnchorFromWorld(*other, anchor) : anchor;
    }
    if (parts & kAxes)
    {
        desc.localNormal[0] = own.InverseTransformDirection(normal);
        desc.localAxis[0] = own.InverseTransformDirection(axis);
        desc.localNormal[1] = other != nullptr ? other->InverseTransformDirection(normal) : normal;
        desc.localAxis[1] = other != nullptr ? other->InverseTransformDirection(axis) : axis;
    }
}

bool Joint::IsFiniteSetup() const
{
    return Physics::IsFinite(m_Anchor) && Physics::IsFinite(m_Axis);
}

bool Joint::SetupCommon(Physics::JointDesc& desc)
{
    desc.maxForce = KitLimit(m_BreakForce);
    desc.maxTorque = KitLimit(m_BreakTorque);
    // JointBreakMessage casts this pointer back to a Joint when the kit reports a break.
    desc.userData = this;
    // Data files and a body destroyed later reach here without the body the requirement adds.
    Rigidbody* body = GetGameObject().QueryComponent<Rigidbody>();
    if (body == nullptr)
    {
        ReportLogMessage(kNoBody, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        ReleaseJoint();
        return false;
    }
    if (!IsFiniteSetup())
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        ReleaseJoint();
        return false;
    }
    // The actor has to exist and stand at the transform's pose before the frames are computed,
    // since they are taken from the transforms.
    body->Create(true);
    body->SetPoseFromTransform();
    // Read before it is overwritten: a different actor on either side means the live joint is tied
    // to the wrong body and has to be made anew.
    Physics::Actor* previous = desc.actors[0];
    desc.actors[0] = body->GetActor();
    const bool firstChanged = desc.actors[0] != previous;
    Rigidbody* connected = GetConnectedBody();
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->IsGameObjectActive())
    {
        connected->Create(true);
        connected->SetPoseFromTransform();
        if (desc.actors[1] != connected->GetActor())
        {
            desc.actors[1] = connected->GetActor();
            ReleaseJoint();
        }
        else if (firstChanged)
            ReleaseJoint();
    }
    else if (desc.actors[1] != nullptr)
    {
        desc.actors[1] = nullptr;
        ReleaseJoint();
    }
    else if (firstChanged)
        ReleaseJoint();
    if (desc.actors[0] == nullptr)
        return false;
    // Tested after the releases above, so a rebuilt joint gets fresh frames. A joint that stayed
    // alive keeps its own; recomputing them would take the bodies' present relative pose as the
    // new rest pose.
    if (!m_AnchorsComputed || m_Joint == nullptr)
    {
        ComputeLocalFrames(desc, kAxes | kAnchors);
        m_AnchorsComputed = true;
    }
    return true;
}
}
