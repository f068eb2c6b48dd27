/*
 * Keeps a game object's collision shape in step with its activity, transform, layer and settings.
 * Waking or enabling leads to the subclass's Create, which fills in a shape description and hands
 * it to CreateColliderActor; that attaches the shape to the nearest active rigidbody or to a new
 * static actor. Later changes arrive as messages or setter calls and are pushed to the existing
 * shape, which is rebuilt only when it must move to another body. m_Shape is the shared state:
 * null means nothing is in the kit, so most work is skipped, and ReleaseShape has to run before a
 * new shape is stored there.
 */
#include "Runtime/Dynamics/Collider.h"
#include <cmath>
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(Collider)
CORVID_IMPLEMENT_TRANSFER(Collider)

namespace
{
const char* const kSourceFile = "Runtime/Dynamics/Collider";
const char* const kInvalidParameter = "Invalid parameter because it was infinity or nan.";
const char* const kIllegalParameters = "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.";
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const int kSimpleEditorFlags = 0x800;
const int kEnabledFlags = 0x101;
const uint32_t kParentChangedBit = 32;
// The same bit is part of kCenteredMassBits, so a scale change also recomputes the mass for
// centred shapes on the body's own object.
const uint32_t kScaleChangedBit = 8;

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    if (collider.GetShape() != nullptr)
        collider.GetShape()->SetGroup(uint16_t(collider.GetGameObject().GetLayer() & 0xFFFF));
}

void HandleForceRecreate(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->Create(nullptr);
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(uint32_t(data.data));
}

bool IsFinitePose(const Physics::Pose& pose)
{
    return Physics::IsFinite(pose);
}

uint16_t ActorGroupForMask(int mask)
{
    // Bit 1 wins over bit 2: masks 1 and 3 give group 2, mask 2 gives 1, and mask 4 gives 0.
    return (mask & 1) ? 2 : ((mask & 2) ? 1 : 0);
}
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material", kSimpleEditorFlags);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", kSimpleEditorFlags);
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledFlags);
    transfer.Align();
}
// Subclasses such as BoxCollider call this template from their own source files, where its body is
// not visible, so it has to be instantiated here.
CORVID_INSTANTIATE_TRANSFER(Collider)

Collider::Collider(MemoryLabel label, CreationMode mode) : Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true)
{
}

Collider::~Collider()
{
    // Called directly rather than through the virtual Cleanup, because a subclass's override can
    // no longer run once its part has been destroyed.
    ReleaseShape();
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetRecordsNaming(this);
}

void Collider::InitializeClass()
{
    AddMessageCallback(kClassID, kOnLayersChanged, &HandleLayersChanged, kNoMessageArgument);
    AddMessageCallback(kClassID, kForceRecreateCollider, &HandleForceRecreate, kNoMessageArgument);
    AddMessageCallback(kClassID, kOnTransformChanged, &HandleTransformChanged, kIntMessageArgument);
}

Transform& Collider::GetTransform() const
{
    // The result is dereferenced unchecked, so callers need a game object that has a Transform.
    return *GetGameObject().QueryComponent<Transform>();
}

void Collider::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (!IsGameObjectActive() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // The fields may have changed since the shape was built, so they are pushed again instead of
    // rebuilding it.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfNeeded();
}

void Collider::CreateShapeIfNeeded()
{
    if (m_Shape == nullptr)
        Create(nullptr);
}

void Collider::OnDeactivate(int mode)
{
    Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // The old shape goes in both directions. When enabling, a new one is built only if the object
    // exists and is active; otherwise a later WakeUp does it.
    Cleanup();
    if (m_Enabled && GetGameObjectPtr() != nullptr && IsGameObjectActive())
        CreateShapeIfNeeded();
}

void Collider::Cleanup()
{
    ReleaseShape();
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // Both are read now because the shape cannot be asked once it is released. The skeleton is
    // freed last, when no shape refers to it any more.
    Physics::CCDSkeleton* skeleton = m_Shape->GetCCDSkeleton();
    Physics::Actor& actor = m_Shape->GetActor();
    // A dynamic actor belongs to a Rigidbody and may carry other colliders' shapes, so only this
    // one is removed. A static actor was made for this shape alone and goes with it.
    if (actor.IsDynamic())
        actor.ReleaseShape(*m_Shape);
    else
        actor.GetScene().ReleaseActor(actor);
    m_Shape = nullptr;
    ReleaseCCDSkeleton(skeleton);
}

void Collider::ReleaseCCDSkeleton(Physics::CCDSkeleton* skeleton)
{
    if (skeleton != nullptr && GetDynamicsSDK() != nullptr)
        GetDynamicsSDK()->ReleaseCCDSkeleton(*skeleton);
}

Physics::CCDSkeleton* Collider::MakeCCDSkeleton(const Vector3f* points, uint32_t pointCount, const uint32_t* triangles, uint32_t triangleCount)
{
    Physics::Kit* kit = GetDynamicsSDK();
    if (kit == nullptr)
        return nullptr;
    Physics::TriangleMeshDesc mesh;
    mesh.vertexCount = pointCount;
    mesh.triangleCount = triangleCount;
    // Three 4-byte floats per point and three 4-byte indices per triangle, both tightly packed.
    mesh.pointStrideBytes = 12;
    mesh.triangleStrideBytes = 12;
    mesh.points = points;
    mesh.triangles = triangles;
    return kit->CreateCCDSkeleton(mesh);
}

void Collider::ReCreate()
{
    // A collider without a shape may be disabled or inactive, so this must not give it one.
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIgnoring(Rigidbody* ignoredBody)
{
    if (GetGameObjectPtr() != nullptr && IsGameObjectActive() && m_Enabled)
        Create(ignoredBody);
}

Collider* Collider::OfShape(const Physics::Shape* shape)
{
    Object* object = shape != nullptr ? static_cast<Object*>(shape->GetUserData()) : nullptr;
    // The class is checked before the downcast, so user data naming some other kind of object
    // yields null.
    return object != nullptr && IsClassDerivedFrom(*object, kClassIDCollider) ? static_cast<Collider*>(object) : nullptr;
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->GetActor().GetUserData()) : nullptr;
}

Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignoredBody) const
{
    Rigidbody* own = GetGameObject().QueryComponent<Rigidbody>();
    if (own != nullptr && own->IsGameObjectActive() && own != ignoredBody)
        return own;
    // The walk goes upward and takes the first active body. An inactive or ignored one does not
    // end the search: if the parent's body is ignored, the grandparent's can still be chosen.
    for (Transform* parent = GetTransform().GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Corvid::GameObject* gameObject = parent->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        Rigidbody* body = gameObject->QueryComponent<Rigidbody>();
        if (body != nullptr && body->IsGameObjectActive() && body != ignoredBody)
            return body;
    }
    return nullptr;
}

bool Collider::CheckDescription(const Physics::ShapeDesc& desc) const
{
    if (Physics::Shape::IsValid(desc))
        return true;
    ReportIllegalParameters();
    return false;
}

void Collider::ReportIllegalParameters() const
{
    ReportLogMessage(kIllegalParameters, 0, kSourceFile, 220, kLogModeError, GetInstanceID());
}

void Collider::UpdateBodyMass() const
{
    // A static collider has no body, so there is no mass to update.
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::CreateColliderActor(Physics::ShapeDesc& desc, Rigidbody* ignoredBody)
{
    PhysicsManager* manager = GetPhysicsManager();
    Physics::Scene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    // SetIsTrigger applies the same two flags to a live shape; keep both places in agreement.
    if (m_IsTrigger)
    {
        desc.flags |= Physics::kShapeTriggerEnable;
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= Physics::kShapeDisableRaycasting;
    }
    Rigidbody* body = FindNewAttachedRigidbody(ignoredBody);
    desc.userData = this;
    desc.material = GetMaterialIndex();
    desc.group = uint16_t(GetGameObject().GetLayer() & 0xFFFF);
    // Checked before any actor is made, so a refused description leaves nothing to undo.
    if (!CheckDescription(desc))
        return;
    if (body != nullptr)
    {
        // The collider can be set up before its body has an actor, so the body is made to create
        // one first.
        if (body->GetActor() == nullptr)
            body->Create(body->IsGameObjectActive());
        if (body->GetActor() == nullptr)
        {
            ReportLogMessage(kCouldNotCreateActor, 0, kSourceFile, 247, kLogModeError, GetInstanceID());
            return;
        }
        // The failure has already been logged by the pose function.
        if (!ComputeLocalPose(GetTransform(), body->GetTransform(), desc.localPose))
            return;
        // Mode 0 needs no skeleton. Any other mode asks the subclass for one at half size, and
        // mode 2 also sets the flag for pairs of dynamic shapes. The base version returns null,
        // which leaves the shape without one.
        if (body->GetCollisionDetectionMode() != 0)
        {
            if (body->GetCollisionDetectionMode() == 2)
                desc.flags |= Physics::kShapeDynamicDynamicCCD;
            desc.ccdSkeleton = CreateCCDSkeleton(0.5F);
        }
        m_Shape = body->GetActor()->CreateShape(desc);
        // A created shape holds the skeleton until ReleaseShape frees it; when creation fails,
        // nobody else would.
        if (m_Shape == nullptr)
            ReleaseCCDSkeleton(desc.ccdSkeleton);
        // Adding a trigger leaves the body's mass distribution as it was.
        if (m_Shape != nullptr && !m_IsTrigger)
            body->UpdateMassDistribution();
        return;
    }
    Physics::ActorDesc actorDesc;
    Physics::Actor* actor = scene->CreateActor(actorDesc);
    if (actor == nullptr)
    {
        ReportLogMessage(kCouldNotCreateActor, 0, kSourceFile, 271, kLogModeError, GetInstanceID());
        return;
    }
    // Made at the identity, then placed: a pose that is not finite leaves no shape.
    desc.localPose = Physics::Pose();
    m_Shape = actor->CreateShape(desc);
    // SetStaticGlobalPose works through m_Shape, so the member is assigned before the call and
    // cleared again on failure, together with the actor made above.
    if (m_Shape == nullptr || !SetStaticGlobalPose())
    {
        scene->ReleaseActor(*actor);
        m_Shape = nullptr;
        return;
    }
    Corvid::GameObject& gameObject = GetGameObject();
    // A mask of -1 means it has not been worked out yet, so it is computed here. The static
    // actor's group depends on it.
    OnMessageMaskChanged(gameObject.GetMessageMask() == -1 ? gameObject.ComputeMessageMask() : gameObject.GetMessageMask());
}

bool Collider::ComputeLocalPose(Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const
{
    // On the body's own object the pose is exactly the identity, with no rounding from the
    // quaternion arithmetic.
    if (&transform == &bodyTransform)
    {
        pose = Physics::Pose();
        return true;
    }
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    return PoseInBodyFrame(position, rotation, bodyTransform, pose, 134);
}

bool Collider::ComputeCenteredLocalPose(const Vector3f& center, Transform& transform, Transform& bodyTransform, Physics::Pose& pose) const
{
    // TransformPoint applies the transform's scale to the centre, so an offset centre moves
    // outward as the object grows.
    return PoseInBodyFrame(transform.TransformPoint(center), transform.GetRotation(), bodyTransform, pose, 150);
}

bool Collider::PoseInBodyFrame(const Vector3f& position, const Quaternionf& rotation, Transform& bodyTransform, Physics::Pose& pose, int line) const
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    // The conjugate equals the inverse only for a unit quaternion. For example, a body at (10, 0,
    // 0) turned 90 degrees about y sees the world point (12, 0, 0) at (0, 0, 2).
    const Quaternionf inverse = Conjugate(bodyRotation);
    pose.position = RotateVectorByQuat(inverse, position - bodyPosition);
    pose.rotation = inverse * rotation;
    if (IsFinitePose(pose))
        return true;
    ReportLogMessage(kInvalidParameter, 0, kSourceFile, line, kLogModeError, 0);
    return false;
}

bool Collider::SetStaticGlobalPose()
{
    Physics::Pose pose;
    GetTransform().GetPositionAndRotation(pose.position, pose.rotation);
    return PlaceStaticShape(pose);
}

bool Collider::SetCenteredStaticGlobalPose(const Vector3f& center)
{
    Transform& transform = GetTransform();
    Physics::Pose pose;
    pose.position = transform.TransformPoint(center);
    pose.rotation = transform.GetRotation();
    return PlaceStaticShape(pose);
}

bool Collider::PlaceStaticShape(const Physics::Pose& pose)
{
    // Checked here as a body's shapes are: the kit never sees a pose that is not finite.
    if (!IsFinitePose(pose))
    {
        ReportLogMessage(kInvalidParameter, 0, kSourceFile, __LINE__, kLogModeError, 0);
        return false;
    }
    // m_Shape must exist by now; a rejected pose leaves the shape where it was.
    m_Shape->SetGlobalPose(pose);
    return true;
}

void Collider::TransformChanged(uint32_t mask)
{
    if (m_Shape == nullptr || (mask & kParentChangedBit) == 0)
        return;
    // Rebuilding is needed only if the new parent chain leads to a different body. A static
    // collider that still finds none compares null with null and stays.
    if (GetAttachedRigidbody() != FindNewAttachedRigidbody(nullptr))
        ReCreate();
}

void Collider::ShapeTransformChanged(uint32_t mask, uint32_t massBits)
{
    // The qualified name matters: a virtual call would reach the subclass's override, which calls
    // this method again without end.
    Collider::TransformChanged(mask);
    // The base form may have rebuilt the shape, and a failed rebuild leaves it null.
    if (m_Shape == nullptr)
        return;
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        Physics::Pose pose;
        Transform& bodyTransform = body->GetTransform();
        if (ComputeLocalPose(GetTransform(), bodyTransform, pose))
            m_Shape->SetLocalPose(pose);
        // Moving a child object shifts its shape within the body, which changes the mass
        // distribution. On the body's own object the two move together, so only the given bits
        // matter.
        if (&bodyTransform != &GetTransform() || (mask & massBits) != 0)
            body->UpdateMassDistribution();
    }
    else
    {
        SetStaticGlobalPose();
    }
    if (mask & kScaleChangedBit)
        ScaleChanged();
}

void Collider::OnMessageMaskChanged(int mask)
{
    // Only a static actor takes its group from this collider's message mask; a body's actor is
    // left alone.
    if (m_Shape == nullptr || m_Shape->GetActor().IsDynamic())
        return;
    m_Shape->GetActor().SetGroup(ActorGroupForMask(mask));
}

AABB Collider::GetBounds()
{
    if (m_Shape == nullptr)
        return AABB(GetTransform().GetPosition(), Vector3f::zero);
    Vector3f minimum;
    Vector3f maximum;
    m_Shape->GetWorldBounds(minimum, maximum);
    // Corners become centre and half size: a minimum of 1 and a maximum of 3 give centre 2 and
    // extent 1.
    return AABB((minimum + maximum) * 0.5F, (maximum - minimum) * 0.5F);
}

bool Collider::Raycast(const Ray& ray, float distance, RaycastHit& hit) const
{
    // NaN needs its own test because it would pass the comparison with 0. On this and every other
    // false return, hit is left untouched.
    if (m_Shape == nullptr || std::isnan(distance) || distance < 0.0F || !Physics::IsFinite(ray.GetOrigin()) || !Physics::IsFinite(ray.GetDirection()))
        return false;
    // An infinite distance is replaced by the kit's longest ray, so the shape test gets a finite
    // reach.
    const double reach = std::isinf(distance) ? double(Physics::kMaxRayDistance) : double(distance);
    Physics::ShapeRayHit shapeHit;
    if (!m_Shape->Raycast(ray.GetOrigin(), ray.GetDirection(), reach, shapeHit))
        return false;
    Physics::RaycastHit kitHit;
    kitHit.shape = m_Shape;
    kitHit.distance = float(shapeHit.distance);
    // From (0, 5, 0) along (0, -1, 0), a distance of 4 gives the impact (0, 1, 0).
    kitHit.worldImpact = ray.GetOrigin() + ray.GetDirection() * float(shapeHit.distance);
    kitHit.worldNormal = shapeHit.normal;
    kitHit.faceID = shapeHit.faceID;
    kitHit.u = shapeHit.u;
    kitHit.v = shapeHit.v;
    RaycastHitFromKit(kitHit, hit);
    return true;
}

void Collider::SetIsTrigger(bool trigger)
{
    // There is no early return for an equal value, because WakeUp passes the member back in to
    // refresh the shape's flags.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    m_Shape->SetFlag(Physics::kShapeTriggerEnable, trigger);
    // Turning the trigger off clears this flag as well, so rays hit the shape again. Without a
    // manager, raycasting stays enabled.
    m_Shape->SetFlag(Physics::kShapeDisableRaycasting, trigger && manager != nullptr && !manager->GetRaycastsHitTriggers());
    UpdateBodyMass();
}

void Collider::SetMaterial(const PhysicMaterialReference& material)
{
    m_Material = material;
    // The reference is kept for serialization and GetMaterial, while the kit receives index 0
    // whichever material is set.
    if (m_Shape != nullptr)
        m_Shape->SetMaterial(GetMaterialIndex());
}
