/*
 * Ties a component to one actor of the physics kit and keeps the stored settings, the Transform
 * and the actor in step. WakeUp calls Create to build the actor or move it between the two scenes,
 * then replays the fields through the setters and places the body at its Transform. Later
 * Transform moves arrive through TransformChanged. Scene changes and removal go through
 * ReleaseActor, which makes the colliders give up their shapes before the actor goes. The
 * interpolation node and the depth-bucket link exist only for an actor in the main scene.
 */
#include "Runtime/Dynamics/Rigidbody.h"
#include <cmath>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Rigidbody)
CORVID_IMPLEMENT_TRANSFER(Rigidbody)

namespace
{
const char* const kSourceFile = "Runtime/Dynamics/Rigidbody";
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";
const int kSimpleEditorFlags = 0x800;
const int kConstraintsFlags = 0x400001;
const int kTypeTreeVersion = 2;
const float kMinimumMass = 1e-7F;
const float kDefaultAngularDrag = 0.05F;
// 16 + 32 + 64, the three rotation bits that SetFreezeRotation sets or clears together.
const uint32_t kFreezeRotation = 112;
// Colliders of this class give no mass; this player never registers it.
const ClassID kClassIDMassless = ClassID(140);

// The cast relies on InitializeClass registering this handler under Rigidbody's own class ID; the
// message's integer is the change mask.
void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(int(data.data));
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFiniteRotation(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

Physics::Pose MakePose(const Vector3f& position, const Quaternionf& rotation)
{
    Physics::Pose pose;
    pose.position = position;
    pose.rotation = rotation;
    return pose;
}
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass", kSimpleEditorFlags);
    transfer.Transfer(m_Drag, "m_Drag", kSimpleEditorFlags);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kSimpleEditorFlags);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kSimpleEditorFlags);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // The three small fields above can end off a four-byte boundary, so the stream is aligned
    // before the int that follows.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsFlags);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

// Starts with the values ResetToDefaults gives and without an actor; Create makes that later.
Rigidbody::Rigidbody(MemoryLabel label, CreationMode mode)
    : Component(label, mode)
    , m_DepthNode(this)
    , m_Actor(nullptr)
    , m_Mass(1.0F)
    , m_Drag(0.0F)
    , m_AngularDrag(kDefaultAngularDrag)
    , m_InMainScene(false)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Constraints(0)
    , m_CollisionDetection(0)
    , m_AppliedDetectionMode(0)
    , m_Interpolate(kNoInterpolation)
    , m_KinematicDriven(0)
    , m_InterpolationNode(nullptr)
{
}

Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
    // Kept contact records hold plain Rigidbody pointers, so the manager has to drop those naming
    // this body before its memory goes.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetRecordsNaming(this);
    UnlinkListNode(m_DepthNode);
}

void Rigidbody::InitializeClass()
{
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
}

Transform& Rigidbody::GetTransform() const
{
    return *GetGameObject().QueryComponent<Transform>();
}

bool Rigidbody::CanBePushed(const Vector3f& push) const
{
    // The actor test comes first, so a body without one ignores the push silently. The finite test
    // precedes the kinematic one, so a NaN push on a kinematic body still logs the error.
    return m_Actor != nullptr && CheckFinite(push) && !m_Actor->ReadBodyFlag(Physics::kBodyKinematic);
}

bool Rigidbody::CheckFinite(const Vector3f& v) const
{
    if (IsFiniteVector(v))
        return true;
    ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    return false;
}

bool Rigidbody::CheckFinite(float value) const
{
    if (std::isfinite(value))
        return true;
    ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    return false;
}

// Repairs the fields only; an existing actor gets the repaired values when WakeUp replays them.
void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // the minimum.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
    if (!std::isfinite(m_Drag))
        m_Drag = 0.0F;
    if (!std::isfinite(m_AngularDrag))
        m_AngularDrag = kDefaultAngularDrag;
    m_Constraints &= Physics::kBodyFrozen;
}

void Rigidbody::ResetToDefaults()
{
    // Without an actor the fields are written directly, and the applied detection mode is reset
    // with the stored one so the two agree. With an actor the setters carry most values on to it.
    if (m_Actor == nullptr)
    {
        m_Mass = 1.0F;
        m_AngularDrag = kDefaultAngularDrag;
        m_Drag = 0.0F;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedDetectionMode = 0;
        m_Interpolate = kNoInterpolation;
        return;
    }
    SetMass(1.0F);
    SetAngularDrag(kDefaultAngularDrag);
    SetDrag(0.0F);
    SetConstraints(0);
    SetIsKinematic(false);
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
    m_Interpolate = kNoInterpolation;
}

// Puts the body in the wanted scene. An actor already there is kept; one in the other scene is
// replaced by a new actor with the same body state and pose, and a first actor is built from the
// fields and the Transform. If the wanted scene does not exist, everything stays as it was.
void Rigidbody::Create(bool inMainScene)
{
    if (m_Actor != nullptr && m_InMainScene == inMainScene)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    Physics::Scene* scene = inMainScene ? GetDynamicsScene() : GetSecondDynamicsScene();
    if (scene == nullptr)
        return;
    Physics::BodyDesc body;
    body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    Physics::ActorDesc desc;
    if (m_Actor != nullptr)
    {
        // State and pose must be read before ReleaseActor, which destroys the actor holding them.
        m_Actor->SaveBodyToDesc(body);
        // The manager's current iteration count wins over the saved one, which survives only when
        // there is no manager.
        body.solverIterationCount = manager != nullptr ? manager->GetSolverIterationCount() : body.solverIterationCount;
        desc.globalPose = m_Actor->GetGlobalPose();
        ReleaseActor(true);
    }
    else
    {
        // Mass and inertia are given outright because the new actor has no shapes to derive them
        // from; unit inertia is also what UpdateMassDistribution falls back to.
        body.massSpaceInertia = Vector3f::one;
        body.mass = m_Mass > kMinimumMass ? m_Mass : kMinimumMass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        // The kit's gravity flag is the inverse of the field: it is raised when m_UseGravity is
        // false. Constraint bits outside the frozen mask are dropped so they cannot switch on
        // other body flags.
        body.flags = (m_UseGravity ? 0 : Physics::kBodyDisableGravity) | (m_IsKinematic ? Physics::kBodyKinematic : 0) | (uint32_t(m_Constraints) & Physics::kBodyFrozen);
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
        if (transform != nullptr)
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            // A non-finite Transform pose is passed over without an error here, leaving the
            // description's default pose.
            if (IsFiniteVector(position) && IsFiniteRotation(rotation))
                desc.globalPose = MakePose(position, rotation);
        }
    }
    desc.body = &body;
    desc.userData = this;
    m_Actor = scene->CreateActor(desc);
    if (m_Actor == nullptr)
        return;
    // Recorded only once the actor exists, and before UpdateInterpolationNode below, which reads
    // it.
    m_InMainScene = inMainScene;
    if (inMainScene)
    {
        Corvid::GameObject& gameObject = GetGameObject();
        // A mask of -1 means none is cached, so it is computed here. The new actor needs its group
        // set now because the mask itself has not changed and no notification would come.
        const int mask = gameObject.GetMessageMask() == -1 ? gameObject.ComputeMessageMask() : gameObject.GetMessageMask();
        OnMessageMaskChanged(mask);
    }
    UpdateInterpolationNode();
}

// Destroys the actor and what depends on it. With recreateColliders the same colliders are then
// built again without this body; the destructor passes false. Without an actor only the depth link
// is removed.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        // Each collider lets go of its shape first, so none keeps a released one.
        const std::vector<Collider*> colliders = CollectColliders();
        // Works on a list collected beforehand, because Cleanup takes shapes off the actor while
        // the loop runs, and the list is needed again after the actor is gone.
        for (Collider* collider : colliders)
            collider->Cleanup();
        m_Actor->GetScene().ReleaseActor(*m_Actor);
        m_Actor = nullptr;
        FreeInterpolationNode();
        // No shape made under the old mode is left, so the stored mode counts as applied and
        // SetCollisionDetectionMode will not rebuild for it again.
        m_AppliedDetectionMode = m_CollisionDetection;
        if (recreateColliders)
            for (Collider* collider : colliders)
                collider->CreateIgnoring(this);
    }
    UnlinkListNode(m_DepthNode);
}

void Rigidbody::FreeInterpolationNode()
{
    delete m_InterpolationNode;
    m_InterpolationNode = nullptr;
}

// Creates or frees the node to match the current state, so it can be called after any change to
// the setting, the actor or the scene. An existing node is kept, which prevents a second entry in
// the manager's list.
void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Interpolate != kNoInterpolation && m_Actor != nullptr && m_InMainScene && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode = new InterpolationNode(this);
            manager->GetInterpolatedBodies().PushBack(m_InterpolationNode->node);
        }
        return;
    }
    FreeInterpolationNode();
}

void Rigidbody::UpdateDepthBucket()
{
    // Unlinked first, so a body whose depth changed leaves its old bucket, and one that no longer
    // qualifies ends up in none.
    UnlinkListNode(m_DepthNode);
    PhysicsManager* manager = GetPhysicsManager();
    if (m_Actor != nullptr && m_InMainScene && manager != nullptr)
        manager->AddRigidbodyToDepthBucket(GetTransform().GetDepth(), m_DepthNode);
}

void Rigidbody::SetPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    if (!IsFiniteVector(position) || !IsFiniteRotation(rotation))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    const Physics::Pose pose = MakePose(position, rotation);
    m_Actor->SetGlobalPose(pose);
    if (m_Actor->ReadBodyFlag(Physics::kBodyKinematic))
    {
        // A kinematic body also gets the pose as its move target, so pose and target agree. The
        // flag then records that the Transform placed it.
        m_Actor->MoveGlobalPose(pose);
        m_KinematicDriven = 1;
    }
}

void Rigidbody::WakeUp(int mode)
{
    Super::WakeUp(mode);
    Create(IsGameObjectActive());
    // An actor that existed before, or was carried between scenes, still has its old settings.
    // Passing the fields through the setters brings in values that deserialization wrote straight
    // into them.
    if ((mode & kWakeUpLoadedBit) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationNode();
    // Has to follow the setters: SetIsKinematic clears m_KinematicDriven, and placing a kinematic
    // body sets it again.
    if (IsGameObjectActive())
        SetPoseFromTransform();
    if (m_Actor == nullptr || !m_Actor->ReadBodyFlag(Physics::kBodyKinematic))
        m_KinematicDriven = 0;
    if (mode & kWakeUpActivated)
    {
        // Sent after Create, so colliders in the hierarchy that rebuild themselves find this
        // body's actor in place.
        MessageData none;
        GetTransform().BroadcastMessageToHierarchy(kForceRecreateCollider, none);
    }
    UpdateDepthBucket();
}

void Rigidbody::OnMessageMaskChanged(int mask)
{
    if (m_Actor == nullptr)
        return;
    // Bit 0 takes precedence over bit 1: mask 3 gives group 2, mask 2 gives group 1 and mask 4
    // gives group 0.
    m_Actor->SetGroup((mask & 1) ? 2 : ((mask & 2) ? 1 : 0));
}

// An ordinary deactivation moves the actor to the second scene, which keeps its body state for the
// next activation. Mode 3 destroys it, and the colliders are rebuilt only if the game object
// itself lives on.
void Rigidbody::OnDeactivate(int mode)
{
    if (mode != 3)
        Create(false);
    else
        // Colliders left behind by a removed body fall back to a body above or become static.
        ReleaseActor(!GetGameObject().IsBeingDestroyed());
    // Create can return before reaching ReleaseActor, so the link is removed here as well.
    UnlinkListNode(m_DepthNode);
}

// The first shape that counts is enough to let the actor work out its distribution from its
// shapes. A body with two triggers and nothing else falls through the loop and gets m_Mass, a
// centre at the origin and unit inertia.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    for (Physics::Shape* shape : m_Actor->GetShapes())
    {
        if (shape->ReadFlag(Physics::kShapeTriggerEnable))
            continue;
        const Object* collider = static_cast<const Object*>(shape->GetUserData());
        if (collider != nullptr && collider->GetClassID() == kClassIDMassless)
            continue;
        // Zero density with a total of m_Mass: the shapes decide how the mass is spread, not how
        // much there is.
        m_Actor->UpdateMassFromShapes(0.0F, m_Mass);
        return;
    }
    m_Actor->SetMass(m_Mass);
    m_Actor->SetCMassOffsetLocalPosition(Vector3f::zero);
    m_Actor->SetMassSpaceInertiaTensor(Vector3f::one);
}

// Carries a Transform change over to the actor, touching only the part that changed, so a pure
// rotation does not overwrite the simulated position.
void Rigidbody::TransformChanged(int mask)
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = m_Actor->ReadBodyFlag(Physics::kBodyKinematic);
    PhysicsManager* manager = GetPhysicsManager();
    // While transform sync is off, an awake dynamic body keeps its simulated pose; kinematic and
    // sleeping bodies still follow the Transform.
    if (manager != nullptr && !manager->IsTransformSyncEnabled() && !kinematic && !m_Actor->IsSleeping())
        return;
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    // Position and rotation together, or a scale change alone, count as a full pose. Mask 3 is
    // full, while either of its bits alone takes one of the partial paths.
    const bool full = (mask & 3) == 3 || (mask & kScaleChanged);
    const bool rotationOnly = !full && (mask & kRotationChanged);
    const bool positionOnly = !full && !rotationOnly && (mask & kPositionChanged);
    if (!full && !rotationOnly && !positionOnly)
        return;
    // Only the parts about to be used are checked, so a rotation-only change passes even if the
    // position is not finite.
    if ((!rotationOnly && !IsFiniteVector(position)) || (!positionOnly && !IsFiniteRotation(rotation)))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (kinematic)
    {
        // With kAnimatePhysics the body is not placed at once and receives just the move target
        // below; otherwise it is placed and given the target too.
        if ((mask & kAnimatePhysics) == 0)
        {
            if (full)
                m_Actor->SetGlobalPose(MakePose(position, rotation));
            else if (rotationOnly)
                m_Actor->SetGlobalOrientation(rotation);
            else
                m_Actor->SetGlobalPosition(position);
        }
        if (full)
            m_Actor->MoveGlobalPose(MakePose(position, rotation));
        else if (rotationOnly)
            m_Actor->MoveGlobalOrientation(rotation);
        else
            m_Actor->MoveGlobalPosition(position);
        m_KinematicDriven = 1;
        return;
    }
    if (full)
        m_Actor->SetGlobalPose(MakePose(position, rotation));
    else if (rotationOnly)
        m_Actor->SetGlobalOrientation(rotation);
    else
        m_Actor->SetGlobalPosition(position);
    // The pose was set from outside rather than reached by simulation, so the node is marked.
    // SetPosition and SetRotation do the same for dynamic bodies.
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
}

// Needs an actor; the caller has to make sure of that. A finite speed can still fail: 2e19 squared
// is 4e38, beyond the float maximum of about 3.4e38, so the square becomes infinite.
bool Rigidbody::KeepFinite()
{
    const Physics::Pose pose = m_Actor->GetGlobalPose();
    const Vector3f velocity = m_Actor->GetLinearVelocity();
    const Vector3f angular = m_Actor->GetAngularVelocity();
    // A speed whose square overflows has left the range the solver can work in.
    if (Physics::IsFinite(pose) && std::isfinite(SqrMagnitude(velocity)) && std::isfinite(SqrMagnitude(angular)))
        return true;
    ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    Vector3f position;
    Quaternionf rotation;
    GetTransform().GetPositionAndRotation(position, rotation);
    m_Actor->SetGlobalPose(MakePose(position, rotation));
    m_Actor->SetLinearVelocity(Vector3f::zero);
    m_Actor->SetAngularVelocity(Vector3f::zero);
    return false;
}

void Rigidbody::SetMass(float mass)
{
    // Zero, negative and NaN masses all fail the comparison and become kMinimumMass, without an
    // error message.
    m_Mass = mass > kMinimumMass ? mass : kMinimumMass;
    UpdateMassDistribution();
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->GetMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    if (!CheckFinite(drag))
        return;
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    if (!CheckFinite(drag))
        return;
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->SetAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        if (use)
        {
            m_Actor->ClearBodyFlag(Physics::kBodyDisableGravity);
            // A sleeping body is not simulated and would hang where it is, so switching gravity on
            // also wakes it.
            m_Actor->WakeUp(0.4F);
        }
        else
        {
            m_Actor->RaiseBodyFlag(Physics::kBodyDisableGravity);
        }
    }
    m_UseGravity = use;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
    {
        if (kinematic)
            m_Actor->RaiseBodyFlag(Physics::kBodyKinematic);
        else
            m_Actor->ClearBodyFlag(Physics::kBodyKinematic);
    }
    m_IsKinematic = kinematic;
    UpdateInterpolationNode();
    // Any earlier drive by the Transform no longer counts after this call; the next Transform
    // change or SetPoseFromTransform sets it again.
    m_KinematicDriven = 0;
}

bool Rigidbody::GetIsKinematic() const
{
    return m_Actor != nullptr ? m_Actor->ReadBodyFlag(Physics::kBodyKinematic) : m_IsKinematic;
}

void Rigidbody::SetConstraints(int constraints)
{
    if (m_Actor != nullptr)
    {
        // All frozen bits are cleared first, since raising flags alone could never release an axis
        // that was frozen before.
        m_Actor->ClearBodyFlag(Physics::kBodyFrozen);
        m_Actor->RaiseBodyFlag(uint32_t(constraints) & Physics::kBodyFrozen);
    }
    m_Constraints = constraints & Physics::kBodyFrozen;
}

int Rigidbody::GetConstraints() const
{
    if (m_Actor == nullptr)
        return m_Constraints;
    int constraints = 0;
    // Doubling the flag visits each bit from the first position axis to the last rotation axis,
    // which relies on these flags being consecutive bits.
    for (uint32_t flag = Physics::kBodyFrozenPositionX; flag <= Physics::kBodyFrozenRotationZ; flag <<= 1)
        if (m_Actor->ReadBodyFlag(flag))
            constraints |= int(flag);
    return constraints;
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    // 143 is 255 minus 112, so the mask removes the rotation bits and keeps the other low ones: 2
    // becomes 114 when freezing, and 114 & 143 gives 2 again.
    SetConstraints(freeze ? (GetConstraints() | kFreezeRotation) : (GetConstraints() & 143));
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the applied mode, not the stored one. Deserialization changes
    // m_CollisionDetection directly and WakeUp then passes it in, so comparing with that field
    // would find no difference and leave the old shapes.
    if (mode == m_AppliedDetectionMode)
        return;
    m_CollisionDetection = mode;
    m_AppliedDetectionMode = mode;
    if (m_Actor == nullptr)
        return;
    // The shapes are made again with or without their skeletons.
    for (Collider* collider : CollectColliders())
        collider->ReCreate();
}

// Needs an actor. Returns a separate list, so callers may recreate colliders, and thereby change
// the actor's shapes, while going through it.
std::vector<Collider*> Rigidbody::CollectColliders() const
{
    std::vector<Collider*> colliders;
    for (Physics::Shape* shape : m_Actor->GetShapes())
        if (Collider* collider = Collider::OfShape(shape))
            colliders.push_back(collider);
    return colliders;
}

void Rigidbody::SetInterpolation(int interpolation)
{
    // Only the low byte is kept, so 256 would be stored as 0. Switching between the two
    // interpolating modes keeps the existing node.
    m_Interpolate = uint8_t(interpolation);
    UpdateInterpolationNode();
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (CanBePushed(force))
        m_Actor->AddForce(force, Physics::ForceMode(mode), true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (CanBePushed(force))
        m_Actor->AddLocalForce(force, Physics::ForceMode(mode), true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (CanBePushed(torque))
        m_Actor->AddTorque(torque, Physics::ForceMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (CanBePushed(torque))
        m_Actor->AddLocalTorque(torque, Physics::ForceMode(mode), true);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // Velocity has no field of its own, so without an actor the value is dropped, not stored for
    // later.
    if (m_Actor != nullptr && CheckFinite(velocity))
        m_Actor->SetLinearVelocity(velocity);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetLinearVelocity() : Vector3f::zero;
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr && CheckFinite(velocity))
        m_Actor->SetAngularVelocity(velocity);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->GetAngularVelocity() : Vector3f::zero;
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr || !CheckFinite(position))
        return;
    if (m_Actor->ReadBodyFlag(Physics::kBodyKinematic))
    {
        // Pose and move target are set together so that they agree, and the flag is cleared
        // because this pose did not come from the Transform.
        m_Actor->SetGlobalPosition(position);
        m_Actor->MoveGlobalPosition(position);
        m_KinematicDriven = 0;
        return;
    }
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->SetGlobalPosition(position);
}

Vector3f Rigidbody::GetPosition() const
{
    // The actor's pose is the simulated one and can differ from the Transform's, which answers
    // only when there is no actor.
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().position : GetTransform().GetPosition();
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    // Checked after the actor test, so a body without an actor reports nothing. A refused rotation
    // leaves pose, target and m_KinematicDriven as they were.
    if (!IsFiniteRotation(rotation))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Actor->ReadBodyFlag(Physics::kBodyKinematic))
    {
        m_Actor->SetGlobalOrientation(rotation);
        m_Actor->MoveGlobalOrientation(rotation);
        m_KinematicDriven = 0;
        return;
    }
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
    m_Actor->SetGlobalOrientation(rotation);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? m_Actor->GetGlobalPose().rotation : GetTransform().GetRotation();
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->IsSleeping();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? m_Actor->GetCMassLocalPosition() : Vector3f::zero;
}
