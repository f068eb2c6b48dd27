#include "Kits/Physics/PhysicsShape.h"
#include <algorithm>
#include <cmath>
#include "BulletCollision/CollisionShapes/btBoxShape.h"
#include "BulletCollision/CollisionShapes/btSphereShape.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"

namespace Physics
{
namespace
{
const char* const kSourceFile = "Kits/Physics/PhysicsShape.cpp";

bool IsValidSize(float size)
{
    return size >= 0.0F && size <= kMaxShapeSize;
}
}

bool Shape::IsValid(const ShapeDesc& desc)
{
    if (!IsFinite(desc.localPose) || desc.group >= kGroupCount || desc.material == kInvalidMaterial)
        return false;
    if (desc.type == kShapeTypeBox)
        return IsValidSize(desc.halfExtents.x) && IsValidSize(desc.halfExtents.y) && IsValidSize(desc.halfExtents.z);
    return desc.type == kShapeTypeSphere && IsValidSize(desc.radius);
}

Shape::Shape(Actor& actor, const ShapeDesc& desc)
    : m_Actor(actor), m_Type(desc.type), m_HalfExtents(desc.halfExtents), m_Radius(desc.radius), m_LocalPose(desc.localPose),
      m_Group(desc.group), m_Material(desc.material), m_Flags(desc.flags), m_UserData(desc.userData)
{
    m_LocalPose.rotation = NormalizeQuaternionOrIdentity(m_LocalPose.rotation);
    MakeLibraryShape();
}

Shape::~Shape()
{
    delete m_LibraryShape;
}

void Shape::MakeLibraryShape()
{
    delete m_LibraryShape;
    if (m_Type == kShapeTypeBox)
        m_LibraryShape = new btBoxShape(btVector3(m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z));
    else
        m_LibraryShape = new btSphereShape(m_Radius);
    m_LibraryShape->setUserPointer(this);
}

float Shape::GetVolume() const
{
    if (m_Type == kShapeTypeBox)
        return 8.0F * m_HalfExtents.x * m_HalfExtents.y * m_HalfExtents.z;
    return 4.18879020F * m_Radius * m_Radius * m_Radius;
}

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

Pose Shape::GetGlobalPose() const
{
    const Pose actorPose = m_Actor.GetGlobalPose();
    Pose pose;
    pose.position = actorPose.position + RotateVectorByQuat(actorPose.rotation, m_LocalPose.position);
    pose.rotation = actorPose.rotation * m_LocalPose.rotation;
    return pose;
}

void Shape::SetGroup(uint16_t group)
{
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

bool Shape::RaycastLocal(const double origin[3], const double direction[3], double maxDistance, double& distance, double normal[3]) const
{
    if (m_Type == kShapeTypeSphere)
    {
        const double r = m_Radius;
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
        const double length = r > 0.0 ? r : 1.0;
        for (int i = 0; i < 3; ++i)
            normal[i] = (origin[i] + direction[i] * distance) / length;
        return true;
    }

    const double h[3] = {m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z};
    if (std::fabs(origin[0]) < h[0] && std::fabs(origin[1]) < h[1] && std::fabs(origin[2]) < h[2])
        return false;
    double enter = -maxDistance;
    double leave = maxDistance;
    int enterAxis = -1;
    for (int i = 0; i < 3; ++i)
    {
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
    enter = std::max(enter, 0.0);
    distance = enter;
    for (int i = 0; i < 3; ++i)
        normal[i] = 0.0;
    normal[enterAxis] = direction[enterAxis] > 0.0 ? -1.0 : 1.0;
    return true;
}
}
