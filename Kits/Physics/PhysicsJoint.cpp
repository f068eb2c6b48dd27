/*
 * Runs revolute and distance joints between two bodies, or a body and the world, on top of Bullet.
 * A revolute joint owns a hinge constraint in the scene's world, with its spring added as torques;
 * a distance joint has no library constraint and works only through forces and impulses. In each
 * step BeforeStep comes first, then the library's step, then CheckBreak, which reads the force and
 * torque BeforeStep recorded. m_Desc repeats the part shared by both kinds, so it must change
 * together with m_Revolute or m_Distance.
 */
#include "Kits/Physics/PhysicsJoint.h"
#include <algorithm>
#include <cmath>
#include "BulletDynamics/ConstraintSolver/btHingeConstraint.h"
#include "BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h"
#include "BulletDynamics/Dynamics/btRigidBody.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"

namespace Physics
{
namespace
{
btVector3 ToLibrary(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

// A null actor stands for the world, represented by the library's shared fixed body, whose inverse
// mass is zero.
btRigidBody& BodyOf(Actor* actor)
{
    return actor != nullptr ? actor->GetLibraryBody() : btTypedConstraint::getFixedBody();
}

// The side's frame: the anchor, with the normal, axis x normal and the axis as its columns.
btTransform SideFrame(const JointDesc& desc, int side)
{
    const btVector3 axis = ToLibrary(desc.localAxis[side]).normalized();
    btVector3 normal = ToLibrary(desc.localNormal[side]);
    // Takes out the normal's part along the axis so the frame is orthogonal: axis (0, 0, 1) with
    // normal (1, 0, 1) gives (1, 0, 0).
    normal = (normal - axis * axis.dot(normal)).normalized();
    const btVector3 third = axis.cross(normal);
    // The constructor takes rows, so each column is spread over three of them. The axis has to be
    // the third column because the library's hinge turns about its frame's z.
    btMatrix3x3 basis(normal.x(), third.x(), axis.x(), normal.y(), third.y(), axis.y(), normal.z(), third.z(), axis.z());
    const btTransform frame(basis, ToLibrary(desc.localAnchor[side]));
    // The library body sits at the centre of mass, so an actor's frame is converted; the world's
    // needs no change.
    return desc.actors[side] != nullptr ? desc.actors[side]->ToMassFrame(frame) : frame;
}

bool IsFiniteValue(float value)
{
    return std::isfinite(value);
}
}

// The axis is normalized later, so one shorter than about 0.00001 is refused. Break limits may be
// infinite, for a joint that does not break, but not NaN. The two sides must differ, which also
// rules out two null actors.
bool IsFinite(const JointDesc& desc)
{
    for (int side = 0; side < 2; ++side)
        if (!IsFinite(desc.localAnchor[side]) || !IsFinite(desc.localAxis[side]) || !IsFinite(desc.localNormal[side]) || SqrMagnitude(desc.localAxis[side]) < 1e-10F)
            return false;
    return !std::isnan(desc.maxForce) && !std::isnan(desc.maxTorque) && desc.actors[0] != desc.actors[1];
}

namespace
{
bool IsFiniteSpring(const JointSpring& spring)
{
    return IsFiniteValue(spring.spring) && IsFiniteValue(spring.damper) && IsFiniteValue(spring.targetValue);
}

bool IsFiniteRevolute(const RevoluteJointDesc& desc)
{
    return IsFinite(desc) && IsFiniteSpring(desc.spring) && IsFiniteValue(desc.limit.low.value) && IsFiniteValue(desc.limit.high.value)
        && IsFiniteValue(desc.limit.low.restitution) && IsFiniteValue(desc.limit.high.restitution) && IsFiniteValue(desc.motor.velocityTarget)
        && IsFiniteValue(desc.motor.maxForce);
}

bool IsFiniteDistance(const DistanceJointDesc& desc)
{
    return IsFinite(desc) && IsFiniteSpring(desc.spring) && IsFiniteValue(desc.maxDistance) && IsFiniteValue(desc.minDistance);
}
}

// m_Desc keeps only the shared part of the description. Build uses it at once, so it must already
// be valid here.
Joint::Joint(Scene& scene, const RevoluteJointDesc& desc) : m_Scene(scene), m_Type(kJointRevolute), m_UserData(desc.userData), m_Desc(desc), m_Revolute(desc)
{
    Build();
}

Joint::Joint(Scene& scene, const DistanceJointDesc& desc) : m_Scene(scene), m_Type(kJointDistance), m_UserData(desc.userData), m_Desc(desc), m_Distance(desc)
{
    Build();
}

// The hinge holds a plain pointer to m_Feedback, so it goes first; members are destroyed after
// this body.
Joint::~Joint()
{
    Unbuild();
}

// Actors are woken because a sleeping body would not respond to a new or changed joint. A distance
// joint needs nothing more.
void Joint::Build()
{
    for (Actor* actor : m_Desc.actors)
        if (actor != nullptr)
            actor->WakeUp();
    if (m_Type != kJointRevolute)
        return;
    m_Hinge = new btHingeConstraint(BodyOf(m_Desc.actors[0]), BodyOf(m_Desc.actors[1]), SideFrame(m_Desc, 0), SideFrame(m_Desc, 1), false);
    // The library takes one factor for both ends, so the larger restitution decides: 0 and 0.4
    // give 1 - 0.5 * 0.4 = 0.8.
    if (m_Revolute.flags & kRevoluteLimitEnabled)
        m_Hinge->setLimit(m_Revolute.limit.low.value, m_Revolute.limit.high.value, 0.9F, 0.3F, 1.0F - 0.5F * std::max(m_Revolute.limit.low.restitution, m_Revolute.limit.high.restitution));
    m_Feedback.reset(new btJointFeedback());
    m_Hinge->setJointFeedback(m_Feedback.get());
    m_Hinge->enableFeedback(true);
    // Jointed bodies do not collide with each other.
    m_Scene.GetWorld().addConstraint(m_Hinge, true);
}

// The world must drop its pointer before the hinge is deleted. Clearing m_Hinge lets the
// destructor run this again after Detach, and a distance joint passes through untouched.
void Joint::Unbuild()
{
    if (m_Hinge != nullptr)
    {
        m_Scene.GetWorld().removeConstraint(m_Hinge);
        delete m_Hinge;
        m_Hinge = nullptr;
    }
}

// The actors are cleared in all three descriptions, so neither Involves nor SaveToDesc can hand
// out a pointer to an actor that is gone.
void Joint::Detach()
{
    Unbuild();
    m_State = kJointBroken;
    m_Desc.actors[0] = m_Desc.actors[1] = nullptr;
    m_Revolute.actors[0] = m_Revolute.actors[1] = nullptr;
    m_Distance.actors[0] = m_Distance.actors[1] = nullptr;
}

bool Joint::SaveToDesc(RevoluteJointDesc& desc) const
{
    if (m_Type != kJointRevolute)
        return false;
    desc = m_Revolute;
    return true;
}

bool Joint::SaveToDesc(DistanceJointDesc& desc) const
{
    if (m_Type != kJointDistance)
        return false;
    desc = m_Distance;
    return true;
}

// A refused description leaves the joint as it was. Otherwise the old hinge goes before the actors
// are replaced, since it refers to their bodies, and a broken joint simulates again.
bool Joint::LoadFromDesc(const RevoluteJointDesc& desc)
{
    if (m_Type != kJointRevolute || !IsFiniteRevolute(desc))
    {
        m_Scene.Report(kErrorInvalidParameter, "Joint::loadFromDesc: joint description is invalid.", "Kits/Physics/PhysicsJoint.cpp", __LINE__);
        return false;
    }
    Unbuild();
    m_Desc = desc;
    m_Revolute = desc;
    m_UserData = desc.userData;
    m_State = kJointSimulating;
    Build();
    return true;
}

bool Joint::LoadFromDesc(const DistanceJointDesc& desc)
{
    if (m_Type != kJointDistance || !IsFiniteDistance(desc))
    {
        m_Scene.Report(kErrorInvalidParameter, "Joint::loadFromDesc: joint description is invalid.", "Kits/Physics/PhysicsJoint.cpp", __LINE__);
        return false;
    }
    // There is no hinge to take down for this kind; Build only wakes the new actors.
    m_Desc = desc;
    m_Distance = desc;
    m_UserData = desc.userData;
    m_State = kJointSimulating;
    Build();
    return true;
}

// The anchor is in the actor's frame, not the mass frame, so the actor's pose is used. For the
// world it is already a world position.
Vector3f Joint::WorldAnchor(int side) const
{
    const Actor* actor = m_Desc.actors[side];
    if (actor == nullptr)
        return m_Desc.localAnchor[side];
    const Pose pose = actor->GetGlobalPose();
    return pose.position + RotateVectorByQuat(pose.rotation, m_Desc.localAnchor[side]);
}

Vector3f Joint::WorldAxis(int side) const
{
    const Actor* actor = m_Desc.actors[side];
    const Vector3f axis = Normalize(m_Desc.localAxis[side]);
    return actor == nullptr ? axis : RotateVectorByQuat(actor->GetGlobalPose().rotation, axis);
}

void Joint::BeforeStep(float dt)
{
    // Cleared first, so that the early returns below leave no force from an earlier step for
    // CheckBreak.
    m_AppliedForce = 0.0F;
    m_AppliedTorque = 0.0F;
    btRigidBody& a = BodyOf(m_Desc.actors[0]);
    btRigidBody& b = BodyOf(m_Desc.actors[1]);
    if (m_Type == kJointRevolute)
    {
        const bool motor = (m_Revolute.flags & kRevoluteMotorEnabled) != 0;
        // The library limits the motor by impulse per step, so the limit is scaled by dt: 60 at a
        // step of 1/60 gives 1. It is set again each step because dt may differ.
        m_Hinge->enableAngularMotor(motor, m_Revolute.motor.velocityTarget, m_Revolute.motor.maxForce * dt);
        if ((m_Revolute.flags & kRevoluteSpringEnabled) != 0)
        {
            const btVector3 axis = ToLibrary(WorldAxis(0));
            const float angle = m_Hinge->getHingeAngle();
            const float speed = float((b.getAngularVelocity() - a.getAngularVelocity()).dot(axis));
            // Stiffness times the angle error, less damper times the relative speed about the
            // axis: spring 10, target 0.5, angle 0.3, damper 2 and speed 0.1 give 2 - 0.2 = 1.8.
            const float torque = m_Revolute.spring.spring * (m_Revolute.spring.targetValue - angle) - m_Revolute.spring.damper * speed;
            a.applyTorque(-axis * torque);
            b.applyTorque(axis * torque);
            // The hinge's feedback does not include this torque, so it is kept for CheckBreak.
            m_AppliedTorque = std::fabs(torque);
        }
        return;
    }
    const Vector3f anchorA = WorldAnchor(0);
    const Vector3f anchorB = WorldAnchor(1);
    const Vector3f offset = anchorB - anchorA;
    const float distance = Magnitude(offset);
    // Anchors that coincide give no direction to push along, and the division below would fail.
    if (distance < 1e-6F)
        return;
    const btVector3 n = ToLibrary(offset / distance);
    // Signed: a maximum of 2 at distance 2.5 gives 0.5, a minimum of 1 at distance 0.8 gives -0.2.
    // Zero means within the bounds.
    float stretch = 0.0F;
    if ((m_Distance.flags & kDistanceMaxEnabled) && distance > m_Distance.maxDistance)
        stretch = distance - m_Distance.maxDistance;
    else if ((m_Distance.flags & kDistanceMinEnabled) && distance < m_Distance.minDistance)
        stretch = distance - m_Distance.minDistance;
    if (stretch == 0.0F)
        return;
    // Levers run from each centre of mass in world axes, as the library's force and velocity calls
    // expect.
    const btVector3 ra = ToLibrary(anchorA) - a.getCenterOfMassPosition();
    const btVector3 rb = ToLibrary(anchorB) - b.getCenterOfMassPosition();
    // Positive while the anchors move apart, since n points from the first to the second.
    const float closing = float((b.getVelocityInLocalPoint(rb) - a.getVelocityInLocalPoint(ra)).dot(n));
    if ((m_Distance.flags & kDistanceSpringEnabled) != 0)
    {
        // Past a bound the spring pulls back and the damper slows the stretching.
        const float force = m_Distance.spring.spring * stretch + m_Distance.spring.damper * closing;
        // A positive force draws the bodies together, a negative one parts them. Spring 100,
        // stretch 0.5, damper 10 and speed 1 give 60.
        a.applyForce(n * force, ra);
        b.applyForce(-n * force, rb);
        m_AppliedForce = std::fabs(force);
        return;
    }
    // A rigid bound: an impulse along the line stops the stretching and takes back a fifth of it.
    const float inverseMass = a.getInvMass() + b.getInvMass();
    // Two bodies with no inverse mass cannot be moved, and both values are divisors below.
    if (inverseMass <= 0.0F || dt <= 0.0F)
        return;
    // A change of speed along n: moving apart at 0.5 with stretch 0.1 and dt 0.02 gives -0.5 - 1 =
    // -1.5.
    const float wanted = -closing - 0.2F * stretch / dt;
    if ((stretch > 0.0F && wanted < 0.0F) || (stretch < 0.0F && wanted > 0.0F))
        return;
    const float impulse = wanted / inverseMass;
    a.applyImpulse(-n * impulse, ra);
    b.applyImpulse(n * impulse, rb);
    // The impulse spread over the step is a mean force, comparable with maxForce.
    m_AppliedForce = std::fabs(impulse) / dt;
}

// Only reports the break; the joint's state and constraint are left to the caller. breakValue is
// written only when the result is true.
bool Joint::CheckBreak(float& breakValue)
{
    float force = m_AppliedForce;
    float torque = m_AppliedTorque;
    if (m_Feedback != nullptr)
    {
        // The library sums torque about the body's centre of mass; the limit is on the
        // torque at the joint, so the force's moment through the anchor comes off.
        const btRigidBody& body = m_Hinge->getRigidBodyA();
        // The frame's origin is the anchor as seen from the centre of mass in body axes; the basis
        // turns it into world axes.
        const btVector3 lever = body.getWorldTransform().getBasis() * m_Hinge->getFrameOffsetA().getOrigin();
        // With lever (2, 0, 0) and force (0, 10, 0) the moment (0, 0, 20) is removed, so a
        // reported torque of the same size leaves zero.
        const btVector3 atAnchor = m_Feedback->m_appliedTorqueBodyA - lever.cross(m_Feedback->m_appliedForceBodyA);
        force = std::max(force, float(m_Feedback->m_appliedForceBodyA.length()));
        torque = std::max(torque, float(atAnchor.length()));
    }
    // Force is tested first, so it is the value given when both limits are passed. A load exactly
    // at its limit holds.
    if (force > m_Desc.maxForce)
    {
        breakValue = force;
        return true;
    }
    if (torque > m_Desc.maxTorque)
    {
        breakValue = torque;
        return true;
    }
    return false;
}
}
