#pragma once
#include <vector>
#include "Kits/Physics/PhysicsTypes.h"
#include "LinearMath/btTransform.h"

class btCollisionShape;
class btCompoundShape;
class btRigidBody;

namespace Physics
{
class Scene;

// A static, dynamic or kinematic body made of box and sphere shapes. Poses are the
// actor's frame; the library's body sits at the centre of mass inside it.
class Actor
{
public:
    Scene& GetScene() const { return m_Scene; }
    bool IsDynamic() const { return m_Dynamic; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }
    uint16_t GetGroup() const { return m_Group; }
    void SetGroup(uint16_t group);

    // Null, with the error, for an invalid description.
    Shape* CreateShape(const ShapeDesc& desc);
    void ReleaseShape(Shape& shape);
    const std::vector<Shape*>& GetShapes() const { return m_Shapes; }

    Pose GetGlobalPose() const;
    // A set teleports; a move on a kinematic actor sets the target the next step reaches.
    // Poses that are not finite are refused with the error.
    void SetGlobalPose(const Pose& pose);
    void SetGlobalPosition(const Vector3f& position);
    void SetGlobalOrientation(const Quaternionf& rotation);
    void MoveGlobalPose(const Pose& pose);
    void MoveGlobalPosition(const Vector3f& position);
    void MoveGlobalOrientation(const Quaternionf& rotation);

    // Mass and inertia are in the mass frame, whose pose is given in the actor's frame.
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetMassSpaceInertiaTensor(const Vector3f& inertia);
    Vector3f GetMassSpaceInertiaTensor() const { return m_Inertia; }
    void SetCMassOffsetLocalPosition(const Vector3f& position);
    Vector3f GetCMassLocalPosition() const { return m_MassLocalPose.position; }
    const Pose& GetCMassLocalPose() const { return m_MassLocalPose; }
    // Mass, centre and inertia from the solid shapes: the given total mass shared by
    // volume, or with a zero total the density times the volume.
    void UpdateMassFromShapes(float density, float totalMass);

    void SetLinearDamping(float damping);
    float GetLinearDamping() const { return m_LinearDamping; }
    void SetAngularDamping(float damping);
    float GetAngularDamping() const { return m_AngularDamping; }
    void SetMaxAngularVelocity(float maximum) { m_MaxAngularVelocity = maximum; }
    float GetMaxAngularVelocity() const;

    void SetLinearVelocity(const Vector3f& velocity);
    void SetAngularVelocity(const Vector3f& velocity);
    Vector3f GetLinearVelocity() const;
    Vector3f GetAngularVelocity() const;

    void AddForce(const Vector3f& force, ForceMode mode, bool wakeUp = true);
    void AddLocalForce(const Vector3f& force, ForceMode mode, bool wakeUp = true);
    void AddTorque(const Vector3f& torque, ForceMode mode, bool wakeUp = true);
    void AddLocalTorque(const Vector3f& torque, ForceMode mode, bool wakeUp = true);

    void WakeUp(float wakeCounter = 0.4F);
    void PutToSleep();
    bool IsSleeping() const;

    void RaiseBodyFlag(uint32_t flags);
    void ClearBodyFlag(uint32_t flags);
    bool ReadBodyFlag(uint32_t flags) const { return (m_BodyFlags & flags) != 0; }

    void SetSolverIterationCount(int count);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }

    // The body's current state, as a description for an actor made elsewhere.
    void SaveBodyToDesc(BodyDesc& desc) const;

    btRigidBody& GetLibraryBody() const { return *m_Body; }
    // A frame in the actor's space as the library body's (its mass frame) sees it.
    btTransform ToMassFrame(const btTransform& actorFrame) const { return m_MassLocalInverse * actorFrame; }
    // Bit per group of its solid shapes.
    uint32_t GetSolidGroups() const { return m_SolidGroups; }
    // Moves the trigger shapes' overlap objects to where the actor is now.
    void PlaceTriggerObjects();

private:
    friend class Scene;
    friend class Shape;
    Actor(Scene& scene, const ActorDesc& desc);
    ~Actor();

    bool RefuseStatic(const char* operation) const;
    bool IsKinematic() const { return m_Dynamic && (m_BodyFlags & kBodyKinematic) != 0; }
    btTransform ToBodyTransform(const Pose& pose) const;
    // Rebuilds the library shape; a new shape leaves and re-enters the world so no
    // pair keeps an algorithm made for the old one.
    void ShapesChanged(bool geometry);
    void GroupsChanged();
    void MaterialsChanged();
    void RebuildCollisionShape();
    void SyncTriggerObjects();
    void ApplyContinuousCollision(const std::vector<const Shape*>& solid);
    void ApplyMassProperties();
    void ApplyBodyFlags();
    void ApplyKinematicTarget();
    void Damp(float dt);
    // sceneMaximum: the SDK's, for actors without their own.
    void CapAngularVelocity(float sceneMaximum);
    void AddToWorld();
    void RemoveFromWorld();

    Scene& m_Scene;
    bool m_Dynamic;
    void* m_UserData;
    uint16_t m_Group;
    std::vector<Shape*> m_Shapes;
    btRigidBody* m_Body = nullptr;
    btCollisionShape* m_EmptyShape = nullptr;
    btCompoundShape* m_Compound = nullptr;
    bool m_InWorld = false;
    uint32_t m_SolidGroups = 0;

    float m_Mass = 0.0F;
    Vector3f m_Inertia = Vector3f::zero;
    Pose m_MassLocalPose;
    btTransform m_MassLocal;
    btTransform m_MassLocalInverse;
    float m_LinearDamping = 0.0F;
    float m_AngularDamping = 0.0F;
    float m_MaxAngularVelocity = -1.0F;
    uint32_t m_BodyFlags = 0;
    int m_SolverIterationCount = 4;
    bool m_HasTarget = false;
    Pose m_Target;
};
}
