#pragma once
#include "Kits/Physics/PhysicsTypes.h"

class btCollisionObject;
class btCollisionShape;

namespace Physics
{
// One box, sphere, convex mesh or triangle mesh of an actor, placed by its pose in the actor's frame.
class Shape
{
public:
    Actor& GetActor() const { return m_Actor; }
    ShapeType GetType() const { return m_Type; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    const Pose& GetLocalPose() const { return m_LocalPose; }
    // A pose that is not finite is refused with the error.
    void SetLocalPose(const Pose& pose);
    Pose GetGlobalPose() const;

    uint16_t GetGroup() const { return m_Group; }
    // Groups above 31 are refused.
    void SetGroup(uint16_t group);
    uint16_t GetMaterial() const { return m_Material; }
    void SetMaterial(uint16_t material);
    uint32_t GetFlags() const { return m_Flags; }
    bool ReadFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool value);
    // Triggers take no part in contacts or mass.
    bool IsSolid() const { return (m_Flags & kShapeTriggerEnable) == 0; }
    // Triangle meshes (static or kinematic only) carry no mass either.
    bool HasMass() const { return IsSolid() && m_Type != kShapeTypeMesh; }
    // Convex and mesh shapes: the kit mesh they were made with, and its flags.
    CookedMesh* GetMesh() const { return m_Mesh; }
    uint32_t GetMeshFlags() const { return m_MeshFlags; }
    // What the shape was made with, for making it again.
    void SaveToDesc(ShapeDesc& desc) const;
    CCDSkeleton* GetCCDSkeleton() const { return m_CCDSkeleton; }

    // Box only: half extents from 0 to 1e18.
    void SetDimensions(const Vector3f& halfExtents);
    Vector3f GetDimensions() const { return m_HalfExtents; }
    // Sphere only.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }

    // A ray from outside, in the shape's frame, along a unit direction; a ray that
    // starts inside a box, sphere or convex mesh enters no surface and misses; a
    // triangle mesh is met from either side. Distances in double.
    bool RaycastLocal(const double origin[3], const double direction[3], double maxDistance, double& distance, double normal[3], ShapeRayHit& hit) const;

    // A world ray against this shape alone, by the same rules as the scene's rays;
    // the 0x40 flag and the groups are the caller's to check.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, double maxDistance, ShapeRayHit& hit) const;
    // Places the shape at a world pose: a static actor stays where it is and its
    // shape moves inside it. A pose that is not finite is refused with the error.
    void SetGlobalPose(const Pose& pose);
    void GetWorldBounds(Vector3f& minimum, Vector3f& maximum) const;

    // False when the description's sizes, pose or group are out of range.
    static bool IsValid(const ShapeDesc& desc);

    btCollisionShape* GetLibraryShape() const { return m_LibraryShape; }
    // A trigger's own overlap object in the world, carried with its actor; null for solid shapes.
    btCollisionObject* GetTriggerObject() const { return m_TriggerObject; }
    float GetVolume() const;

private:
    friend class Actor;
    Shape(Actor& actor, const ShapeDesc& desc);
    ~Shape();
    void MakeLibraryShape();

    Actor& m_Actor;
    ShapeType m_Type;
    Vector3f m_HalfExtents;
    float m_Radius;
    Pose m_LocalPose;
    uint16_t m_Group;
    uint16_t m_Material;
    uint32_t m_Flags;
    void* m_UserData;
    CCDSkeleton* m_CCDSkeleton;
    CookedMesh* m_Mesh;
    uint32_t m_MeshFlags;
    btCollisionShape* m_LibraryShape = nullptr;
    btCollisionObject* m_TriggerObject = nullptr;
};

// The trigger shape whose overlap object this is, or null for any other object.
Shape* TriggerShapeOf(const btCollisionObject& object);
// The shape a contact point names: the object's own, or a compound's child by index.
Shape* ShapeOfObject(const btCollisionObject& object, int childIndex);
}
