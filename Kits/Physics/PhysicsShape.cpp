/*
 * Keeps one collision shape of an actor in two forms: the plain values set by the caller, and a
 * Bullet shape built from them for the simulation. Setters check their input, store it, rebuild
 * the Bullet shape if its size changed, and then tell the actor, so a refused value changes
 * nothing. Ray tests skip Bullet: Raycast moves the ray into the shape's frame and RaycastLocal
 * solves it there in double precision. The Bullet shape's user pointer leads back to the Shape,
 * which is how the two lookup functions at the end turn Bullet objects into shapes.
 */
#include "Kits/Physics/PhysicsShape.h"
#include <algorithm>
#include <cmath>
#include "BulletCollision/CollisionDispatch/btCollisionObject.h"
#include "BulletCollision/CollisionShapes/btBoxShape.h"
#include "BulletCollision/CollisionShapes/btCompoundShape.h"
#include "BulletCollision/CollisionShapes/btConvexHullShape.h"
#include "BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h"
#include "BulletCollision/CollisionShapes/btSphereShape.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsMesh.h"
#include "Kits/Physics/PhysicsScene.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsShape.cpp";

// Zero is allowed. NaN fails both comparisons, so it is refused along with negative, infinite and
// oversized values.
bool IsValidSize(float size)
{
    return size >= 0.0F && size <= kMaxShapeSize;
}
}

// The constructor does not repeat these checks, so a description has to pass here first. Only the
// sizes belonging to the given type are looked at.
bool Shape::IsValid(const ShapeDesc& desc)
{
    if (!IsFinite(desc.localPose) || desc.group >= kGroupCount || desc.material == kInvalidMaterial)
        return false;
    if (desc.type == kShapeTypeBox)
        return IsValidSize(desc.halfExtents.x) && IsValidSize(desc.halfExtents.y) && IsValidSize(desc.halfExtents.z);
    // The cast gives null both for a missing mesh and for one of the wrong kind. Passing it is
    // what makes the unchecked static_casts of m_Mesh elsewhere valid.
    if (desc.type == kShapeTypeConvex)
        return dynamic_cast<KitConvexMesh*>(desc.mesh) != nullptr;
    if (desc.type == kShapeTypeMesh)
        return dynamic_cast<KitTriangleMesh*>(desc.mesh) != nullptr;
    return desc.type == kShapeTypeSphere && IsValidSize(desc.radius);
}

// The mesh is kept as a bare pointer and never deleted here, so it must outlive the shape.
Shape::Shape(Actor& actor, const ShapeDesc& desc)
    : m_Actor(actor), m_Type(desc.type), m_HalfExtents(desc.halfExtents), m_Radius(desc.radius), m_LocalPose(desc.localPose),
      m_Group(desc.group), m_Material(desc.material), m_Flags(desc.flags), m_UserData(desc.userData), m_CCDSkeleton(desc.ccdSkeleton),
      m_Mesh(desc.mesh), m_MeshFlags(desc.meshFlags)
{
    // Conjugate serves as the inverse rotation in the ray and pose code, which holds only for unit
    // quaternions.
    m_LocalPose.rotation = NormalizeQuaternionOrIdentity(m_LocalPose.rotation);
    MakeLibraryShape();
}

Shape::~Shape()
{
    // Its actor has taken it out of the world.
    delete m_TriggerObject;
    delete m_LibraryShape;
}

// Replaces the Bullet shape with one built from the current values; on the constructor's call the
// old pointer is null and the delete does nothing. The previous pointer is dead afterwards, so the
// size setters follow with ShapesChanged(true).
void Shape::MakeLibraryShape()
{
    delete m_LibraryShape;
    if (m_Type == kShapeTypeBox)
        m_LibraryShape = new btBoxShape(btVector3(m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z));
    else if (m_Type == kShapeTypeConvex)
    {
        const MeshGeometry& hull = static_cast<KitConvexMesh*>(m_Mesh)->GetHull();
        // Bullet copies the points, stepping by the size of Vector3f. Taking the address of the
        // first one needs a hull that is not empty.
        m_LibraryShape = new btConvexHullShape(&hull.points[0].x, int(hull.points.size()), sizeof(Vector3f));
    }
    else if (m_Type == kShapeTypeMesh)
    {
        // Each shape wraps the mesh's one tree, so that it can name its own shape.
        m_LibraryShape = new btScaledBvhTriangleMeshShape(&static_cast<KitTriangleMesh*>(m_Mesh)->GetLibraryMesh(), btVector3(1.0F, 1.0F, 1.0F));
    }
    else
        m_LibraryShape = new btSphereShape(m_Radius);
    // The library takes a box's margin off its half extents: a thinner box would turn inside out.
    if (m_Type == kShapeTypeBox)
    {
        // With a margin of 0.04 and a half extent of 0.01, the inner box would measure -0.03;
        // lowering the margin to 0.01 brings it to 0.
        const float thinnest = std::min(m_HalfExtents.x, std::min(m_HalfExtents.y, m_HalfExtents.z));
        if (thinnest < m_LibraryShape->getMargin())
            m_LibraryShape->setMargin(thinnest);
    }
    m_LibraryShape->setUserPointer(this);
}

void Shape::SaveToDesc(ShapeDesc& desc) const
{
    desc.type = m_Type;
    desc.halfExtents = m_HalfExtents;
    desc.radius = m_Radius;
    desc.localPose = m_LocalPose;
    desc.group = m_Group;
    desc.material = m_Material;
    desc.flags = m_Flags;
    desc.userData = m_UserData;
    desc.ccdSkeleton = m_CCDSkeleton;
    desc.mesh = m_Mesh;
    desc.meshFlags = m_MeshFlags;
}

// Half extents of 1, 2 and 3 give 8 * 6 = 48, the same as full sides 2 * 4 * 6. A triangle mesh
// counts as 0, in line with HasMass.
float Shape::GetVolume() const
{
    if (m_Type == kShapeTypeBox)
        return 8.0F * m_HalfExtents.x * m_HalfExtents.y * m_HalfExtents.z;
    if (m_Type == kShapeTypeConvex)
        return static_cast<KitConvexMesh*>(m_Mesh)->GetHull().GetVolume();
    if (m_Type == kShapeTypeMesh)
        return 0.0F;
    return 4.18879020F * m_Radius * m_Radius * m_Radius;
}

// Only the placement changes, so the Bullet shape is kept and the actor is told with false rather
// than true.
void Shape::SetLocalPose(const Pose& pose)
{
    if (!IsFinite(pose))
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "Shape::setLocalPose: pose is not finite.", kSourceFile, __LINE__);
        return;
    }
    m_LocalPose = pose;
    m_LocalPose.rotation = NormalizeQuaternionOrIdentity(m_LocalPose.rotation);
    m_Actor.ShapesChanged(false);
}

// The local offset is turned by the actor before being added: an actor at (10, 0, 0) turned 90
// degrees about z puts a local (1, 0, 0) at (10, 1, 0).
Pose Shape::GetGlobalPose() const
{
    const Pose actorPose = m_Actor.GetGlobalPose();
    Pose pose;
    pose.position = actorPose.position + RotateVectorByQuat(actorPose.rotation, m_LocalPose.position);
    pose.rotation = actorPose.rotation * m_LocalPose.rotation;
    return pose;
}

// Undoes GetGlobalPose: the offset from the actor is turned back by the inverse rotation. Storing,
// normalizing and telling the actor are left to SetLocalPose.
void Shape::SetGlobalPose(const Pose& pose)
{
    if (!IsFinite(pose))
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "Shape::setGlobalPose: pose is not finite.", kSourceFile, __LINE__);
        return;
    }
    const Pose actorPose = m_Actor.GetGlobalPose();
    const Quaternionf inverse = Conjugate(actorPose.rotation);
    Pose local;
    local.position = RotateVectorByQuat(inverse, pose.position - actorPose.position);
    local.rotation = inverse * pose.rotation;
    SetLocalPose(local);
}

// The bounds come from the Bullet shape, so a convex hull's box includes its collision margin.
void Shape::GetWorldBounds(Vector3f& minimum, Vector3f& maximum) const
{
    const Pose pose = GetGlobalPose();
    btVector3 low;
    btVector3 high;
    m_LibraryShape->getAabb(btTransform(btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w), btVector3(pose.position.x, pose.position.y, pose.position.z)), low, high);
    minimum = Vector3f(low.x(), low.y(), low.z());
    maximum = Vector3f(high.x(), high.y(), high.z());
}

// Rotation and translation keep lengths, so the local distance is also the world distance and only
// the normal is turned back. On a miss the face and u, v are already zeroed, while distance and
// normal are untouched.
bool Shape::Raycast(const Vector3f& origin, const Vector3f& direction, double maxDistance, ShapeRayHit& hit) const
{
    const Pose pose = GetGlobalPose();
    // Into the shape's frame: the conjugate rotation of the offset.
    const Quaternionf inverse = Conjugate(pose.rotation);
    const Vector3f localOrigin = RotateVectorByQuat(inverse, origin - pose.position);
    const Vector3f localDirection = RotateVectorByQuat(inverse, direction);
    const double o[3] = {localOrigin.x, localOrigin.y, localOrigin.z};
    const double d[3] = {localDirection.x, localDirection.y, localDirection.z};
    double localNormal[3];
    if (!RaycastLocal(o, d, maxDistance, hit.distance, localNormal, hit))
        return false;
    hit.normal = RotateVectorByQuat(pose.rotation, Vector3f(float(localNormal[0]), float(localNormal[1]), float(localNormal[2])));
    return true;
}

void Shape::SetGroup(uint16_t group)
{
    // The scene's GroupsCollide uses groups as an array index and a shift count without checking
    // them, so the limit must hold here.
    if (group >= kGroupCount)
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "Shape::setGroup: group is above 31.", kSourceFile, __LINE__);
        return;
    }
    m_Group = group;
    m_Actor.GroupsChanged();
}

void Shape::SetMaterial(uint16_t material)
{
    if (material == kInvalidMaterial)
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "Shape::setMaterial: material index is invalid.", kSourceFile, __LINE__);
        return;
    }
    m_Material = material;
    m_Actor.MaterialsChanged();
}

// The actor is told only when the shape switches between solid and trigger; other flags are just
// stored.
void Shape::SetFlag(uint32_t flag, bool value)
{
    const bool wasSolid = IsSolid();
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag);
    if (wasSolid != IsSolid())
        m_Actor.GroupsChanged();
}

void Shape::SetDimensions(const Vector3f& halfExtents)
{
    if (m_Type != kShapeTypeBox || !IsValidSize(halfExtents.x) || !IsValidSize(halfExtents.y) || !IsValidSize(halfExtents.z))
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "BoxShape::setDimensions: invalid dimensions.", kSourceFile, __LINE__);
        return;
    }
    // The new size must be stored before the rebuild, which reads it, and the actor is told last,
    // when the new Bullet shape exists.
    m_HalfExtents = halfExtents;
    MakeLibraryShape();
    m_Actor.ShapesChanged(true);
}

void Shape::SetRadius(float radius)
{
    if (m_Type != kShapeTypeSphere || !IsValidSize(radius))
    {
        m_Actor.GetScene().Report(kErrorInvalidParameter, "SphereShape::setRadius: invalid radius.", kSourceFile, __LINE__);
        return;
    }
    m_Radius = radius;
    MakeLibraryShape();
    m_Actor.ShapesChanged(true);
}

bool Shape::RaycastLocal(const double origin[3], const double direction[3], double maxDistance, double& distance, double normal[3], ShapeRayHit& hit) const
{
    hit.faceID = 0;
    hit.u = 0.0F;
    hit.v = 0.0F;
    if (m_Type == kShapeTypeConvex || m_Type == kShapeTypeMesh)
    {
        MeshRayHit meshHit;
        if (m_Type == kShapeTypeMesh)
        {
            if (!static_cast<KitTriangleMesh*>(m_Mesh)->Raycast(origin, direction, maxDistance, meshHit))
                return false;
        }
        else
        {
            const MeshGeometry& hull = static_cast<KitConvexMesh*>(m_Mesh)->GetHull();
            // A start inside the hull is ruled out first, so it misses as it does for a box or
            // sphere. Triangle meshes get no such test.
            if (hull.Contains(origin) || !hull.Raycast(origin, direction, maxDistance, meshHit))
                return false;
        }
        distance = meshHit.distance;
        for (int i = 0; i < 3; ++i)
            normal[i] = meshHit.normal[i];
        hit.faceID = meshHit.triangle;
        hit.u = meshHit.u;
        hit.v = meshHit.v;
        return true;
    }
    if (m_Type == kShapeTypeSphere)
    {
        const double r = m_Radius;
        // With a unit direction the hit solves t * t + 2bt + c = 0. A negative c means the origin
        // is inside, a positive b that the ray heads away from the centre. From (-5, 0, 0) along
        // +x at radius 2: b = -5, c = 21, the discriminant is 4 and t = 5 - 2 = 3.
        const double b = origin[0] * direction[0] + origin[1] * direction[1] + origin[2] * direction[2];
        const double c = origin[0] * origin[0] + origin[1] * origin[1] + origin[2] * origin[2] - r * r;
        if (c < 0.0 || b > 0.0)
            return false;
        const double discriminant = b * b - c;
        if (discriminant < 0.0)
            return false;
        const double t = -b - std::sqrt(discriminant);
        if (t > maxDistance)
            return false;
        distance = t < 0.0 ? 0.0 : t;
        // Avoids dividing by zero for a sphere of radius 0.
        const double length = r > 0.0 ? r : 1.0;
        for (int i = 0; i < 3; ++i)
            normal[i] = (origin[i] + direction[i] * distance) / length;
        return true;
    }

    const double h[3] = {m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z};
    if (std::fabs(origin[0]) < h[0] && std::fabs(origin[1]) < h[1] && std::fabs(origin[2]) < h[2])
        return false;
    // Each axis bounds the ray between two planes; the box is hit where the latest entry comes
    // before the earliest exit. For half extents of 1, from (-3, -3, 0) along (0.6, 0.8, 0), x
    // spans 3.33 to 6.67 and y spans 2.5 to 5, so the ray enters through x at 3.33 and leaves at
    // 5.
    double enter = -maxDistance;
    double leave = maxDistance;
    int enterAxis = -1;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to these planes would divide by zero; it either misses outright or is not
        // limited by this axis.
        if (direction[i] == 0.0)
        {
            if (std::fabs(origin[i]) > h[i])
                return false;
            continue;
        }
        double t0 = (-h[i] - origin[i]) / direction[i];
        double t1 = (h[i] - origin[i]) / direction[i];
        if (t0 > t1)
            std::swap(t0, t1);
        // The first usable axis is taken whatever its t0, so enterAxis names a real axis once any
        // has been tested.
        if (enterAxis < 0 || t0 > enter)
        {
            enter = t0;
            enterAxis = i;
        }
        leave = std::min(leave, t1);
    }
    // Outside, the ray enters at or after its origin, unless it points away.
    if (enterAxis < 0 || enter > leave || leave < 0.0 || enter > maxDistance)
        return false;
    // An origin lying on a face can give a negative entry, which is reported as distance 0.
    enter = std::max(enter, 0.0);
    distance = enter;
    for (int i = 0; i < 3; ++i)
        normal[i] = 0.0;
    normal[enterAxis] = direction[enterAxis] > 0.0 ? -1.0 : 1.0;
    return true;
}

// The user index is tested first, because solid shapes carry a user pointer too.
Shape* TriggerShapeOf(const btCollisionObject& object)
{
    if (object.getUserIndex() != kTriggerObjectIndex)
        return nullptr;
    return static_cast<Shape*>(object.getCollisionShape()->getUserPointer());
}

// The child index matters only for compounds, where one outside the child list gives null; any
// other object answers with its own shape.
Shape* ShapeOfObject(const btCollisionObject& object, int childIndex)
{
    const btCollisionShape* shape = object.getCollisionShape();
    if (shape->isCompound())
    {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
            return nullptr;
        shape = compound->getChildShape(childIndex);
    }
    return static_cast<Shape*>(shape->getUserPointer());
}
}
