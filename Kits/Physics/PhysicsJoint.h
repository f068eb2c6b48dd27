#pragma once
#include <cstdint>
#include <memory>
#include "Kits/Physics/PhysicsTypes.h"

class btHingeConstraint;
struct btJointFeedback;

namespace Physics
{
class Scene;

enum JointType
{
    kJointRevolute = 1,
    kJointDistance = 2
};

enum RevoluteJointFlags
{
    kRevoluteLimitEnabled = 1,
    kRevoluteMotorEnabled = 2,
    kRevoluteSpringEnabled = 4
};

enum DistanceJointFlags
{
    kDistanceMaxEnabled = 1,
    kDistanceMinEnabled = 2,
    kDistanceSpringEnabled = 4
};

struct JointLimit
{
    float value = 0.0F;
    float restitution = 0.0F;
    float hardness = 1.0F;
};

struct JointLimitPair
{
    JointLimit low;
    JointLimit high;
};

struct JointMotor
{
    float velocityTarget = 0.0F;
    float maxForce = 0.0F;
    bool freeSpin = false;
};

struct JointSpring
{
    float spring = 0.0F;
    float damper = 0.0F;
    float targetValue = 0.0F;
};

// Two actors, or one and the world (a null actor); each actor's frame: the anchor,
// the axis and a normal perpendicular to it.
struct JointDesc
{
    Actor* actors[2] = {nullptr, nullptr};
    Vector3f localAnchor[2] = {Vector3f::zero, Vector3f::zero};
    Vector3f localAxis[2] = {Vector3f(0.0F, 0.0F, 1.0F), Vector3f(0.0F, 0.0F, 1.0F)};
    Vector3f localNormal[2] = {Vector3f(1.0F, 0.0F, 0.0F), Vector3f(1.0F, 0.0F, 0.0F)};
    // Above either the kit breaks the joint.
    float maxForce = kMaxRayDistance;
    float maxTorque = kMaxRayDistance;
    void* userData = nullptr;
};

// Turns about the axis; angles in radians.
struct RevoluteJointDesc : JointDesc
{
    JointLimitPair limit;
    JointMotor motor;
    // Towards the target angle.
    JointSpring spring;
    uint32_t flags = 0;
};

// Keeps the anchors' distance between the minimum and the maximum; with the spring
// enabled the bounds pull softly.
struct DistanceJointDesc : JointDesc
{
    float maxDistance = 0.0F;
    float minDistance = 0.0F;
    JointSpring spring;
    uint32_t flags = 0;
};

// Told after a step that broke a joint, before the kit releases it.
class JointBreakReport
{
public:
    virtual ~JointBreakReport() = default;
    // breakValue: the force or torque that passed its limit.
    virtual void OnJointBreak(float breakValue, class Joint& joint) = 0;
};

enum JointState
{
    kJointSimulating = 1,
    // Broken by the kit, or left without one of its actors.
    kJointBroken = 2
};

class Joint
{
public:
    JointType GetType() const { return m_Type; }
    JointState GetState() const { return m_State; }
    void* GetUserData() const { return m_UserData; }
    bool Involves(const Actor& actor) const { return m_Desc.actors[0] == &actor || m_Desc.actors[1] == &actor; }

    // The kind's own description; false for the other kind.
    bool SaveToDesc(RevoluteJointDesc& desc) const;
    bool SaveToDesc(DistanceJointDesc& desc) const;
    // A description that is not finite is refused with the error.
    bool LoadFromDesc(const RevoluteJointDesc& desc);
    bool LoadFromDesc(const DistanceJointDesc& desc);

private:
    friend class Scene;
    Joint(Scene& scene, const RevoluteJointDesc& desc);
    Joint(Scene& scene, const DistanceJointDesc& desc);
    ~Joint();
    void Build();
    void Unbuild();
    // One of its actors is gone: out of the world, its actors forgotten.
    void Detach();
    // Before each library step: motor impulse, springs and distance forces.
    void BeforeStep(float dt);
    // After it: the step's force and torque against the limits; true when broken.
    bool CheckBreak(float& breakValue);
    Vector3f WorldAnchor(int side) const;
    Vector3f WorldAxis(int side) const;

    Scene& m_Scene;
    JointType m_Type;
    JointState m_State = kJointSimulating;
    void* m_UserData;
    JointDesc m_Desc;
    RevoluteJointDesc m_Revolute;
    DistanceJointDesc m_Distance;
    btHingeConstraint* m_Hinge = nullptr;
    std::unique_ptr<btJointFeedback> m_Feedback;
    // The force and torque the kit itself applied in the last step.
    float m_AppliedForce = 0.0F;
    float m_AppliedTorque = 0.0F;
};

bool IsFinite(const JointDesc& desc);
}
