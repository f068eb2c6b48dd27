/*
 * Wraps one Bullet rigid body as an actor whose pose is kept apart from the body's: the library
 * works at the mass frame, so poses pass through m_MassLocal on the way in and through its inverse
 * on the way out. Setters check their input, report to the scene what they refuse, then store the
 * value or hand it to the body. A change of shapes, groups or mass frame ends in
 * RebuildCollisionShape, which takes the body out of the world, swaps its collision shape,
 * refreshes the trigger objects and puts everything back. The actor owns its shapes, its body and
 * the compound built for it.
 */
#include "Kits/Physics/PhysicsActor.h"
#include <algorithm>
#include <cmath>
#include "BulletCollision/CollisionShapes/btCompoundShape.h"
#include "BulletCollision/CollisionShapes/btEmptyShape.h"
#include "BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h"
#include "BulletDynamics/Dynamics/btRigidBody.h"
#include "Kits/Physics/PhysicsCCDSkeleton.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsActor.cpp";

btVector3 ToLibrary(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

btQuaternion ToLibrary(const Quaternionf& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}

btTransform ToLibrary(const Pose& pose)
{
    return btTransform(ToLibrary(pose.rotation), ToLibrary(pose.position));
}

Vector3f FromLibrary(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

Pose FromLibrary(const btTransform& transform)
{
    // The quaternion is rebuilt from the matrix, so it may come back with the opposite sign of the
    // one set; both mean the same rotation.
    const btQuaternion q = transform.getRotation();
    Pose pose;
    pose.position = FromLibrary(transform.getOrigin());
    pose.rotation = Quaternionf(q.x(), q.y(), q.z(), q.w());
    return pose;
}

bool IsFiniteScalar(float value)
{
    return std::isfinite(value);
}
}

// A body description makes the actor dynamic; without one it is static and the mass and damping
// settings are not taken. Shapes come later through CreateShape, so the body starts with the empty
// shape and zero mass.
Actor::Actor(Scene& scene, const ActorDesc& desc)
    : m_Scene(scene), m_Dynamic(desc.body != nullptr), m_UserData(desc.userData), m_Group(desc.group)
{
    m_EmptyShape = new btEmptyShape();
    // No motion state is given, so the body's own world transform is the only record of where it
    // is.
    btRigidBody::btRigidBodyConstructionInfo info(0.0F, nullptr, m_EmptyShape);
    m_Body = new btRigidBody(info);
    m_Body->setUserPointer(this);
    // The library's damping stays off because Damp applies the actor's own; with both, velocities
    // would be damped twice.
    m_Body->setDamping(0.0F, 0.0F);
    m_MassLocal.setIdentity();
    m_MassLocalInverse.setIdentity();
    if (m_Dynamic)
    {
        const BodyDesc& body = *desc.body;
        m_Mass = body.mass;
        m_Inertia = body.massSpaceInertia;
        m_MassLocalPose = body.massLocalPose;
        m_MassLocalPose.rotation = NormalizeQuaternionOrIdentity(m_MassLocalPose.rotation);
        m_MassLocal = ToLibrary(m_MassLocalPose);
        m_MassLocalInverse = m_MassLocal.inverse();
        m_LinearDamping = body.linearDamping;
        m_AngularDamping = body.angularDamping;
        m_MaxAngularVelocity = body.maxAngularVelocity;
        m_BodyFlags = body.flags;
        m_SolverIterationCount = body.solverIterationCount;
        const Kit& kit = scene.GetKit();
        // A negative threshold asks for the kit's parameter, which is kept squared: 0.04 there
        // gives 0.2 here. The max keeps a negative parameter out of the square root.
        const float linear = body.sleepLinearVelocity >= 0.0F ? body.sleepLinearVelocity : std::sqrt(std::max(kit.GetParameter(kParameterSleepLinearVelocitySquared), 0.0F));
        const float angular = body.sleepAngularVelocity >= 0.0F ? body.sleepAngularVelocity : std::sqrt(std::max(kit.GetParameter(kParameterSleepAngularVelocitySquared), 0.0F));
        m_Body->setSleepingThresholds(linear, angular);
        ApplyMassProperties();
        ApplyBodyFlags();
    }
    else
    {
        m_Body->setCollisionFlags(m_Body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    }
    Pose pose = desc.globalPose;
    pose.rotation = NormalizeQuaternionOrIdentity(pose.rotation);
    m_Body->setCenterOfMassTransform(ToBodyTransform(pose));
    if (m_Dynamic)
    {
        m_Body->setLinearVelocity(ToLibrary(desc.body->linearVelocity));
        m_Body->setAngularVelocity(ToLibrary(desc.body->angularVelocity));
    }
    MaterialsChanged();
    // Joining comes last: the collision filter is chosen from the flags set above, and the bounds
    // are computed from the transform.
    AddToWorld();
}

Actor::~Actor()
{
    // The world holds plain pointers to the body and the trigger objects, so they leave it before
    // anything is deleted.
    RemoveFromWorld();
    for (Shape* shape : m_Shapes)
        delete shape;
    delete m_Body;
    delete m_Compound;
    delete m_EmptyShape;
}

// Puts the body and its trigger objects into the world; a second call does nothing. The filter is
// fixed on entry, so a change between kinematic and moving needs RemoveFromWorld and a new
// AddToWorld.
void Actor::AddToWorld()
{
    if (m_InWorld)
        return;
    const bool moving = m_Dynamic && !IsKinematic();
    const int group = moving ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
    // Static and kinematic bodies leave out the static group, so two bodies that no force can move
    // never form a pair.
    const int mask = moving ? btBroadphaseProxy::AllFilter : (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    btDiscreteDynamicsWorld& world = m_Scene.GetWorld();
    world.addRigidBody(m_Body, group, mask);
    // Padded as the step pads moving bounds: a flat static shape's bounds still meet rays.
    world.updateSingleAabb(m_Body);
    m_InWorld = true;
    // Trigger objects take their transforms before they are added, because their broadphase bounds
    // are computed from them.
    PlaceTriggerObjects();
    for (Shape* shape : m_Shapes)
    {
        if (shape->m_TriggerObject == nullptr)
            continue;
        world.addCollisionObject(shape->m_TriggerObject, btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::AllFilter);
        world.updateSingleAabb(shape->m_TriggerObject);
    }
    // addRigidBody gives a moving body the world's gravity, so the scene's is set again
    // afterwards.
    if (m_Dynamic && (m_BodyFlags & kBodyDisableGravity) == 0)
        m_Body->setGravity(ToLibrary(m_Scene.GetGravity()));
}

void Actor::RemoveFromWorld()
{
    if (!m_InWorld)
        return;
    m_Scene.GetWorld().removeRigidBody(m_Body);
    for (Shape* shape : m_Shapes)
        if (shape->m_TriggerObject != nullptr)
            m_Scene.GetWorld().removeCollisionObject(shape->m_TriggerObject);
    m_InWorld = false;
}

// Returns true when the call must stop. The operation name goes into the message, as in
// "Actor::setMass: actor must be dynamic.", because the reported line is the same for every
// caller.
bool Actor::RefuseStatic(const char* operation) const
{
    if (m_Dynamic)
        return false;
    std::string message = std::string("Actor::") + operation + ": actor must be dynamic.";
    m_Scene.Report(kErrorInvalidOperation, message.c_str(), kSourceFile, __LINE__);
    return true;
}

void Actor::SetGroup(uint16_t group)
{
    if (group >= kGroupCount)
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setGroup: group is above 31.", kSourceFile, __LINE__);
        return;
    }
    m_Group = group;
}

// Returns null after a report when the description is refused. The actor owns the new shape, which
// must be in m_Shapes before the two change calls, since both walk that list.
Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    // The library moves no body by a triangle mesh: only statics and kinematic bodies carry one.
    if (!Shape::IsValid(desc) || (desc.type == kShapeTypeMesh && m_Dynamic && !IsKinematic()))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::createShape: shape description is invalid.", kSourceFile, __LINE__);
        return nullptr;
    }
    Shape* shape = new Shape(*this, desc);
    m_Shapes.push_back(shape);
    ShapesChanged(true);
    MaterialsChanged();
    return shape;
}

void Actor::ReleaseShape(Shape& shape)
{
    auto found = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    // A shape that is not on this actor's list is left alone, not deleted.
    if (found == m_Shapes.end())
        return;
    m_Shapes.erase(found);
    m_Scene.ForgetShape(shape);
    // The shape has already left m_Shapes, so the RemoveFromWorld inside the rebuild would miss
    // its trigger object; it is taken out here.
    if (shape.m_TriggerObject != nullptr && m_InWorld)
        m_Scene.GetWorld().removeCollisionObject(shape.m_TriggerObject);
    delete &shape;
    ShapesChanged(true);
    MaterialsChanged();
}

// Turns an actor pose into the body's transform. With the actor at x = 10 and the mass frame at x
// = 2, both unrotated, the body sits at x = 12; GetGlobalPose undoes this and gives 10.
btTransform Actor::ToBodyTransform(const Pose& pose) const
{
    return ToLibrary(pose) * m_MassLocal;
}

Pose Actor::GetGlobalPose() const
{
    return FromLibrary(m_Body->getWorldTransform() * m_MassLocalInverse);
}

// Places the actor at once, without a sweep. A pending kinematic target is dropped, or the next
// ApplyKinematicTarget would pull the actor away again.
void Actor::SetGlobalPose(const Pose& pose)
{
    if (!IsFinite(pose))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setGlobalPose: pose is not finite.", kSourceFile, __LINE__);
        return;
    }
    Pose normalized = pose;
    normalized.rotation = NormalizeQuaternionOrIdentity(pose.rotation);
    m_Body->setCenterOfMassTransform(ToBodyTransform(normalized));
    m_HasTarget = false;
}

// Keeps the current rotation; the finite check is left to SetGlobalPose.
void Actor::SetGlobalPosition(const Vector3f& position)
{
    Pose pose = GetGlobalPose();
    pose.position = position;
    SetGlobalPose(pose);
}

void Actor::SetGlobalOrientation(const Quaternionf& rotation)
{
    Pose pose = GetGlobalPose();
    pose.rotation = rotation;
    SetGlobalPose(pose);
}

// Only records the target; the body moves when ApplyKinematicTarget runs. A later call before then
// replaces the earlier target.
void Actor::MoveGlobalPose(const Pose& pose)
{
    if (!IsKinematic())
    {
        m_Scene.Report(kErrorInvalidOperation, "Actor::moveGlobalPose: actor must be kinematic.", kSourceFile, __LINE__);
        return;
    }
    if (!IsFinite(pose))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::moveGlobalPose: pose is not finite.", kSourceFile, __LINE__);
        return;
    }
    m_Target = pose;
    m_Target.rotation = NormalizeQuaternionOrIdentity(pose.rotation);
    m_HasTarget = true;
}

void Actor::MoveGlobalPosition(const Vector3f& position)
{
    // Starts from the pending target if there is one, so a position move and an orientation move
    // made before the same step combine instead of the second undoing the first.
    Pose pose = m_HasTarget ? m_Target : GetGlobalPose();
    pose.position = position;
    MoveGlobalPose(pose);
}

void Actor::MoveGlobalOrientation(const Quaternionf& rotation)
{
    Pose pose = m_HasTarget ? m_Target : GetGlobalPose();
    pose.rotation = rotation;
    MoveGlobalPose(pose);
}

void Actor::ApplyKinematicTarget()
{
    if (!m_HasTarget)
        return;
    // The interpolation transform keeps the old pose, so the step takes the
    // velocity that reaches the target from it.
    m_Body->setWorldTransform(ToBodyTransform(m_Target));
    // Each target is used once; without a new one the body stays where it is.
    m_HasTarget = false;
}

void Actor::SetMass(float mass)
{
    if (RefuseStatic("setMass"))
        return;
    // Zero is refused because the library takes zero mass to mean a body that cannot be moved. The
    // negated finite test also stops NaN, which would pass the comparison.
    if (!IsFiniteScalar(mass) || mass <= 0.0F)
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setMass: mass must be positive and finite.", kSourceFile, __LINE__);
        return;
    }
    m_Mass = mass;
    ApplyMassProperties();
}

void Actor::SetMassSpaceInertiaTensor(const Vector3f& inertia)
{
    if (RefuseStatic("setMassSpaceInertiaTensor"))
        return;
    // A zero component is allowed: the library then uses an inverse inertia of zero, so torque
    // does not turn the body about that axis.
    if (!IsFinite(inertia) || inertia.x < 0.0F || inertia.y < 0.0F || inertia.z < 0.0F)
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setMassSpaceInertiaTensor: inertia must be finite and not negative.", kSourceFile, __LINE__);
        return;
    }
    m_Inertia = inertia;
    ApplyMassProperties();
}

// Moves the centre of mass inside the actor and keeps the mass frame's rotation.
void Actor::SetCMassOffsetLocalPosition(const Vector3f& position)
{
    if (RefuseStatic("setCMassOffsetLocalPosition"))
        return;
    if (!IsFinite(position))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setCMassOffsetLocalPosition: position is not finite.", kSourceFile, __LINE__);
        return;
    }
    // Read before the mass frame changes, because GetGlobalPose goes through m_MassLocalInverse.
    const Pose pose = GetGlobalPose();
    m_MassLocalPose.position = position;
    m_MassLocal = ToLibrary(m_MassLocalPose);
    m_MassLocalInverse = m_MassLocal.inverse();
    // The actor stays where it is; the body moves inside it.
    const btTransform body = ToBodyTransform(pose);
    m_Body->setWorldTransform(body);
    // Both transforms are set, so a kinematic body does not take the shift of its centre for
    // motion and gain a velocity from it.
    m_Body->setInterpolationWorldTransform(body);
    // Compound children are stored relative to the mass frame, so they must be placed anew or the
    // shapes would shift with it.
    RebuildCollisionShape();
}

// Derives mass, inertia and mass frame from the shapes that have mass. A positive totalMass wins
// over density. With volumes 1 and 3 and density 2 the mass is 8, shared as 2 and 6; with
// totalMass 10 it is shared as 2.5 and 7.5.
void Actor::UpdateMassFromShapes(float density, float totalMass)
{
    if (RefuseStatic("updateMassFromShapes"))
        return;
    std::vector<const Shape*> solid;
    float volume = 0.0F;
    for (const Shape* shape : m_Shapes)
    {
        if (shape->HasMass())
        {
            solid.push_back(shape);
            volume += shape->GetVolume();
        }
    }
    // Written as a negation so that NaN for both values is refused too.
    if (solid.empty() || !(totalMass > 0.0F || density > 0.0F))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::updateMassFromShapes: no solid shape or no mass.", kSourceFile, __LINE__);
        return;
    }
    const float mass = totalMass > 0.0F ? totalMass : density * volume;
    // Catches a density given for shapes without volume, and a product that overflows.
    if (!(mass > 0.0F) || !std::isfinite(mass))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::updateMassFromShapes: the shapes give no mass.", kSourceFile, __LINE__);
        return;
    }
    const Pose actorPose = GetGlobalPose();
    std::vector<btScalar> masses;
    for (const Shape* shape : solid)
        masses.push_back(volume > 0.0F ? mass * shape->GetVolume() / volume : mass / float(solid.size()));

    btTransform principal;
    btVector3 inertia;
    if (solid.size() == 1)
    {
        // One shape: its own frame is the mass frame, exactly.
        principal = ToLibrary(solid[0]->GetLocalPose());
        solid[0]->GetLibraryShape()->calculateLocalInertia(mass, inertia);
    }
    else
    {
        // A temporary compound used only for the calculation: it needs no bounds tree and does not
        // own its child shapes.
        btCompoundShape compound(false, int(solid.size()));
        for (const Shape* shape : solid)
            compound.addChildShape(ToLibrary(shape->GetLocalPose()), shape->GetLibraryShape());
        // Gives the frame at the common centre of mass in which the inertia tensor is diagonal, so
        // three numbers are enough for m_Inertia.
        compound.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    }
    m_Mass = mass;
    m_Inertia = FromLibrary(inertia);
    m_MassLocalPose = FromLibrary(principal);
    m_MassLocal = principal;
    m_MassLocalInverse = principal.inverse();
    const btTransform body = ToBodyTransform(actorPose);
    m_Body->setWorldTransform(body);
    m_Body->setInterpolationWorldTransform(body);
    // Follows the new transform, because the world inertia tensor is computed from the body's
    // rotation.
    ApplyMassProperties();
    RebuildCollisionShape();
}

// Hands the stored mass and inertia to the body. A kinematic body gets zero for both, while m_Mass
// and m_Inertia keep their values for when it is freed.
void Actor::ApplyMassProperties()
{
    if (!m_Dynamic)
        return;
    if (IsKinematic())
        m_Body->setMassProps(0.0F, btVector3(0.0F, 0.0F, 0.0F));
    else
        m_Body->setMassProps(m_Mass, ToLibrary(m_Inertia));
    m_Body->updateInertiaTensor();
}

void Actor::SetLinearDamping(float damping)
{
    if (RefuseStatic("setLinearDamping"))
        return;
    if (!IsFiniteScalar(damping) || damping < 0.0F)
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setLinearDamping: damping must be finite and not negative.", kSourceFile, __LINE__);
        return;
    }
    // Only stored: the library body keeps zero damping, and Damp reads this value.
    m_LinearDamping = damping;
}

void Actor::SetAngularDamping(float damping)
{
    if (RefuseStatic("setAngularDamping"))
        return;
    if (!IsFiniteScalar(damping) || damping < 0.0F)
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setAngularDamping: damping must be finite and not negative.", kSourceFile, __LINE__);
        return;
    }
    m_AngularDamping = damping;
}

// A negative own limit means none was set, and the kit's parameter counts instead.
float Actor::GetMaxAngularVelocity() const
{
    return m_MaxAngularVelocity >= 0.0F ? m_MaxAngularVelocity : m_Scene.GetKit().GetParameter(kParameterMaxAngularVelocity);
}

void Actor::Damp(float dt)
{
    // Sleepers are at rest. v' = v (1 - d dt), never past rest.
    if (!m_Body->isActive())
        return;
    // With damping 0.5 and dt 0.02 the factor is 0.99. With damping 100 it would be -1 and reverse
    // the motion, so it is held at 0.
    if (m_LinearDamping > 0.0F)
        m_Body->setLinearVelocity(m_Body->getLinearVelocity() * std::max(0.0F, 1.0F - m_LinearDamping * dt));
    if (m_AngularDamping > 0.0F)
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() * std::max(0.0F, 1.0F - m_AngularDamping * dt));
}

void Actor::CapAngularVelocity(float sceneMaximum)
{
    if (!m_Body->isActive())
        return;
    const float maximum = m_MaxAngularVelocity >= 0.0F ? m_MaxAngularVelocity : sceneMaximum;
    // A negative scene maximum means no limit.
    if (maximum < 0.0F)
        return;
    const btVector3 omega = m_Body->getAngularVelocity();
    const float squared = omega.length2();
    // Scales the whole vector, so the axis of rotation is kept: (6, 0, 8) has length 10, and a
    // maximum of 7 makes it (4.2, 0, 5.6). A zero velocity never passes the test, so there is no
    // division by zero.
    if (squared > maximum * maximum)
        m_Body->setAngularVelocity(omega * (maximum / std::sqrt(squared)));
}

void Actor::SetLinearVelocity(const Vector3f& velocity)
{
    if (RefuseStatic("setLinearVelocity"))
        return;
    if (!IsFinite(velocity))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setLinearVelocity: velocity is not finite.", kSourceFile, __LINE__);
        return;
    }
    m_Body->setLinearVelocity(ToLibrary(velocity));
    // Setting a zero velocity does not wake a sleeper.
    if (SqrMagnitude(velocity) > 0.0F)
        WakeUp();
}

void Actor::SetAngularVelocity(const Vector3f& velocity)
{
    if (RefuseStatic("setAngularVelocity"))
        return;
    if (!IsFinite(velocity))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::setAngularVelocity: velocity is not finite.", kSourceFile, __LINE__);
        return;
    }
    m_Body->setAngularVelocity(ToLibrary(velocity));
    if (SqrMagnitude(velocity) > 0.0F)
        WakeUp();
}

Vector3f Actor::GetLinearVelocity() const
{
    return FromLibrary(m_Body->getLinearVelocity());
}

Vector3f Actor::GetAngularVelocity() const
{
    return FromLibrary(m_Body->getAngularVelocity());
}

// The modes differ in how mass and time count. For mass 2, a value of 10 and a step of 0.02, the
// speed gained is 0.1 for a force, 5 for an impulse, 10 for a velocity change and 0.2 for an
// acceleration.
void Actor::AddForce(const Vector3f& force, ForceMode mode, bool wakeUp)
{
    if (RefuseStatic("addForce"))
        return;
    if (!IsFinite(force))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::addForce: force is not finite.", kSourceFile, __LINE__);
        return;
    }
    // Not an error: a kinematic body is moved by its targets, so the force is dropped without a
    // report.
    if (IsKinematic())
        return;
    const btVector3 f = ToLibrary(force);
    switch (mode)
    {
    case kForceModeForce:
        m_Body->applyCentralForce(f);
        break;
    case kForceModeImpulse:
        m_Body->applyCentralImpulse(f);
        break;
    case kForceModeVelocityChange:
        // The library applies the linear factor to forces and impulses itself but not to a
        // velocity set directly; without it here, frozen axes would start to move.
        m_Body->setLinearVelocity(m_Body->getLinearVelocity() + f * m_Body->getLinearFactor());
        break;
    case kForceModeAcceleration:
        m_Body->applyCentralForce(f * m_Mass);
        break;
    default:
        m_Scene.Report(kErrorInvalidParameter, "Actor::addForce: unknown force mode.", kSourceFile, __LINE__);
        return;
    }
    if (wakeUp)
        WakeUp();
}

void Actor::AddLocalForce(const Vector3f& force, ForceMode mode, bool wakeUp)
{
    // Rotates by the actor's rotation, not the mass frame's, which may be turned against it.
    AddForce(RotateVectorByQuat(GetGlobalPose().rotation, force), mode, wakeUp);
}

void Actor::AddTorque(const Vector3f& torque, ForceMode mode, bool wakeUp)
{
    if (RefuseStatic("addTorque"))
        return;
    if (!IsFinite(torque))
    {
        m_Scene.Report(kErrorInvalidParameter, "Actor::addTorque: torque is not finite.", kSourceFile, __LINE__);
        return;
    }
    if (IsKinematic())
        return;
    const btVector3 t = ToLibrary(torque);
    switch (mode)
    {
    case kForceModeForce:
        m_Body->applyTorque(t);
        break;
    case kForceModeImpulse:
        m_Body->applyTorqueImpulse(t);
        break;
    case kForceModeVelocityChange:
        // As for linear velocity, the factor for frozen axes has to be applied by hand.
        m_Body->setAngularVelocity(m_Body->getAngularVelocity() + t * m_Body->getAngularFactor());
        break;
    case kForceModeAcceleration:
    {
        // The torque that gives this angular acceleration: I_world t.
        const btMatrix3x3& basis = m_Body->getWorldTransform().getBasis();
        // m_Inertia is diagonal only in the mass frame, so the vector is turned into it, scaled
        // and turned back; the transpose of a rotation is its inverse. With inertia (2, 4, 6) and
        // the body turned 90 degrees about z, (1, 0, 0) becomes (0, -1, 0), then (0, -4, 0), and
        // ends as the world torque (4, 0, 0).
        const btVector3 local = basis.transpose() * t;
        m_Body->applyTorque(basis * (local * ToLibrary(m_Inertia)));
        break;
    }
    default:
        m_Scene.Report(kErrorInvalidParameter, "Actor::addTorque: unknown force mode.", kSourceFile, __LINE__);
        return;
    }
    if (wakeUp)
        WakeUp();
}

void Actor::AddLocalTorque(const Vector3f& torque, ForceMode mode, bool wakeUp)
{
    AddTorque(RotateVectorByQuat(GetGlobalPose().rotation, torque), mode, wakeUp);
}

void Actor::WakeUp(float wakeCounter)
{
    if (!m_Dynamic)
        return;
    // Activation also clears the idle time, so the body must stay slow for the full period again
    // before it can sleep. A kinematic body keeps its state, which activate cannot change.
    m_Body->activate(true);
}

void Actor::PutToSleep()
{
    if (!m_Dynamic || IsKinematic())
        return;
    // Velocities are cleared first, so the body does not resume its old motion when something
    // wakes it.
    m_Body->setLinearVelocity(btVector3(0.0F, 0.0F, 0.0F));
    m_Body->setAngularVelocity(btVector3(0.0F, 0.0F, 0.0F));
    m_Body->setActivationState(ISLAND_SLEEPING);
}

bool Actor::IsSleeping() const
{
    // The library marks static bodies as sleeping too, so they are ruled out here.
    return m_Dynamic && m_Body->getActivationState() == ISLAND_SLEEPING;
}

void Actor::RaiseBodyFlag(uint32_t flags)
{
    if (RefuseStatic("raiseBodyFlag"))
        return;
    const bool wasKinematic = IsKinematic();
    m_BodyFlags |= flags;
    ApplyBodyFlags();
    // Other flags act on the body in place. Only a kinematic change needs the way out of the world
    // and back, since it alters both the mass and the collision filter.
    if (wasKinematic != IsKinematic())
    {
        RemoveFromWorld();
        ApplyMassProperties();
        AddToWorld();
    }
}

void Actor::ClearBodyFlag(uint32_t flags)
{
    if (RefuseStatic("clearBodyFlag"))
        return;
    const bool wasKinematic = IsKinematic();
    m_BodyFlags &= ~flags;
    ApplyBodyFlags();
    if (wasKinematic != IsKinematic())
    {
        RemoveFromWorld();
        ApplyMassProperties();
        // ApplyKinematicTarget looks only at m_HasTarget, so a leftover target could still move a
        // body that is now simulated.
        m_HasTarget = false;
        AddToWorld();
    }
}

// Carries all of m_BodyFlags over to the body, so it serves for raised and cleared flags alike. A
// factor of 0 freezes its axis and 1 leaves it free.
void Actor::ApplyBodyFlags()
{
    const uint32_t f = m_BodyFlags;
    m_Body->setLinearFactor(btVector3((f & kBodyFrozenPositionX) ? 0.0F : 1.0F, (f & kBodyFrozenPositionY) ? 0.0F : 1.0F, (f & kBodyFrozenPositionZ) ? 0.0F : 1.0F));
    m_Body->setAngularFactor(btVector3((f & kBodyFrozenRotationX) ? 0.0F : 1.0F, (f & kBodyFrozenRotationY) ? 0.0F : 1.0F, (f & kBodyFrozenRotationZ) ? 0.0F : 1.0F));
    if (f & kBodyDisableGravity)
    {
        // Without this flag addRigidBody would give the body the world's gravity again.
        m_Body->setFlags(m_Body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(btVector3(0.0F, 0.0F, 0.0F));
    }
    else
    {
        m_Body->setFlags(m_Body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        m_Body->setGravity(ToLibrary(m_Scene.GetGravity()));
    }
    int collisionFlags = m_Body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (IsKinematic())
    {
        collisionFlags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // A kinematic body must not fall asleep, or it would stop following its targets.
        m_Body->setActivationState(DISABLE_DEACTIVATION);
    }
    else if (m_Body->getActivationState() == DISABLE_DEACTIVATION)
    {
        // setActivationState cannot leave DISABLE_DEACTIVATION; only the forced call lets the body
        // sleep again.
        m_Body->forceActivationState(ACTIVE_TAG);
    }
    m_Body->setCollisionFlags(collisionFlags);
}

void Actor::SetSolverIterationCount(int count)
{
    if (RefuseStatic("setSolverIterationCount"))
        return;
    // Held to 1 to 255: 0 becomes 1 and 300 becomes 255. The library counts iterations per world,
    // not per body, so the value goes on to the scene.
    m_SolverIterationCount = std::clamp(count, 1, 255);
    m_Scene.SetSolverIterations(m_SolverIterationCount);
}

void Actor::SaveBodyToDesc(BodyDesc& desc) const
{
    desc.mass = m_Mass;
    desc.massSpaceInertia = m_Inertia;
    desc.massLocalPose = m_MassLocalPose;
    desc.linearVelocity = GetLinearVelocity();
    desc.angularVelocity = GetAngularVelocity();
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    // Sleep thresholds come from the body already resolved, so a negative request is saved as the
    // kit's value it stood for. The maximum angular velocity is saved as stored and stays negative
    // if unset.
    desc.sleepLinearVelocity = m_Body->getLinearSleepingThreshold();
    desc.sleepAngularVelocity = m_Body->getAngularSleepingThreshold();
    desc.maxAngularVelocity = m_MaxAngularVelocity;
    desc.flags = m_BodyFlags;
    desc.solverIterationCount = m_SolverIterationCount;
}

void Actor::ShapesChanged(bool geometry)
{
    RebuildCollisionShape();
}

// The m_SolidGroups mask is gathered only during a rebuild, so a group change needs one too.
void Actor::GroupsChanged()
{
    RebuildCollisionShape();
}

void Actor::MaterialsChanged()
{
    // The combine callbacks see bodies, not shapes: a body takes its first solid shape's material.
    uint16_t material = 0;
    for (const Shape* shape : m_Shapes)
    {
        if (shape->IsSolid())
        {
            material = shape->GetMaterial();
            break;
        }
    }
    const MaterialDesc desc = m_Scene.SaveMaterial(material);
    m_Body->setFriction((desc.flags & kMaterialDisableFriction) ? 0.0F : desc.dynamicFriction);
    m_Body->setRestitution(desc.restitution);
}

// Chooses the body's collision shape from the solid shapes: the empty shape for none, the shape
// itself or a compound otherwise. Trigger shapes are left out and get objects of their own.
void Actor::RebuildCollisionShape()
{
    std::vector<const Shape*> solid;
    m_SolidGroups = 0;
    for (const Shape* shape : m_Shapes)
    {
        if (shape->IsSolid())
        {
            solid.push_back(shape);
            // One bit per group, so a shape's group must be below 32: groups 0 and 3 give 9.
            m_SolidGroups |= 1U << shape->GetGroup();
        }
    }
    btCollisionShape* collisionShape = m_EmptyShape;
    btCompoundShape* oldCompound = m_Compound;
    m_Compound = nullptr;
    if (solid.size() == 1 && ToLibrary(solid[0]->GetLocalPose()) == m_MassLocal)
    {
        // A lone shape at the mass frame is the body's shape itself, without a compound.
        collisionShape = solid[0]->GetLibraryShape();
    }
    else if (!solid.empty())
    {
        // More than four children get a bounds tree; for fewer, testing each one is enough.
        m_Compound = new btCompoundShape(solid.size() > 4, int(solid.size()));
        for (const Shape* shape : solid)
            m_Compound->addChildShape(m_MassLocalInverse * ToLibrary(shape->GetLocalPose()), shape->GetLibraryShape());
        collisionShape = m_Compound;
    }
    const bool wasInWorld = m_InWorld;
    // The swap happens outside the world, so the pairs and contacts kept for the old shape go, and
    // bounds are computed afresh on return.
    RemoveFromWorld();
    m_Body->setCollisionShape(collisionShape);
    // Only now does the body no longer point to the old compound, so it can be deleted.
    delete oldCompound;
    ApplyContinuousCollision(solid);
    SyncTriggerObjects();
    if (wasInWorld)
        AddToWorld();
}

void Actor::ApplyContinuousCollision(const std::vector<const Shape*>& solid)
{
    // The thinnest skeleton decides: moving further than it in a step is swept.
    float radius = 0.0F;
    for (const Shape* shape : solid)
    {
        const CCDSkeleton* skeleton = shape->GetCCDSkeleton();
        // A radius of 0 stands for none found yet; radii 0.5 and 0.2 give 0.2.
        if (skeleton != nullptr && skeleton->GetInnerRadius() > 0.0F && (radius == 0.0F || skeleton->GetInnerRadius() < radius))
            radius = skeleton->GetInnerRadius();
    }
    if (m_Scene.GetKit().GetParameter(kParameterContinuousCollision) == 0.0F)
        radius = 0.0F;
    // Zero turns the library's sweep off, as for shapes without a skeleton or with the kit's
    // parameter at 0.
    m_Body->setCcdMotionThreshold(radius);
    m_Body->setCcdSweptSphereRadius(radius);
}

void Actor::SyncTriggerObjects()
{
    // Out of the world here: each trigger gets an object of its own for its current library shape.
    for (Shape* shape : m_Shapes)
    {
        if (shape->IsSolid())
        {
            // A shape that has turned solid is now part of the body's own shape and needs no
            // separate object.
            delete shape->m_TriggerObject;
            shape->m_TriggerObject = nullptr;
            continue;
        }
        if (shape->m_TriggerObject == nullptr)
        {
            shape->m_TriggerObject = new btCollisionObject();
            // The user pointer names the actor, as on the body; the user index tells the two kinds
            // of object apart.
            shape->m_TriggerObject->setUserPointer(this);
            shape->m_TriggerObject->setUserIndex(kTriggerObjectIndex);
            // The library skips pairs in which both objects are inactive, so the trigger stays
            // active to keep meeting sleeping bodies.
            shape->m_TriggerObject->forceActivationState(DISABLE_DEACTIVATION);
        }
        const int bodyFlag = m_Dynamic ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        // Overlaps are found, but nothing is pushed.
        shape->m_TriggerObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE | bodyFlag);
        shape->m_TriggerObject->setCollisionShape(shape->GetLibraryShape());
    }
}

// Nothing ties trigger objects to the body, so they keep their old place after the actor moves
// until this runs again. They use the shape's global pose directly, without the mass frame.
void Actor::PlaceTriggerObjects()
{
    for (Shape* shape : m_Shapes)
    {
        if (shape->m_TriggerObject == nullptr)
            continue;
        const Pose pose = shape->GetGlobalPose();
        shape->m_TriggerObject->setWorldTransform(ToLibrary(pose));
    }
}
}
