#pragma once
#include <cstdint>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

// The physics kit's own vocabulary. The numbers are stored in data files or
// branched on by the engine, so they stay as they are.
namespace Physics
{
class CookedMesh;
class Actor;
class CCDSkeleton;
class Shape;

struct Pose
{
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
};

enum BodyFlags : uint32_t
{
    kBodyDisableGravity = 1,
    kBodyFrozenPositionX = 2,
    kBodyFrozenPositionY = 4,
    kBodyFrozenPositionZ = 8,
    kBodyFrozenRotationX = 16,
    kBodyFrozenRotationY = 32,
    kBodyFrozenRotationZ = 64,
    kBodyFrozen = 126,
    kBodyKinematic = 128
};

enum ForceMode
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5
};

enum ShapeType
{
    kShapeTypeSphere = 1,
    kShapeTypeBox = 2,
    kShapeTypeConvex = 5,
    // Static actors and kinematic bodies only.
    kShapeTypeMesh = 6
};

// Mesh flag 1: smooth contacts of spheres rolling over the mesh's inner edges.
const uint32_t kMeshSmoothSphereCollisions = 1;

enum ShapeFlags : uint32_t
{
    kShapeTriggerOnEnter = 1,
    kShapeTriggerOnLeave = 2,
    kShapeTriggerOnStay = 4,
    kShapeTriggerEnable = 7,
    kShapeDisableRaycasting = 0x40,
    // Continuous collision against dynamic shapes too, not only static ones.
    kShapeDynamicDynamicCCD = 0x2000
};

// Which actors a ray looks at.
enum RaycastShapes
{
    kRaycastStaticShapes = 1,
    kRaycastDynamicShapes = 2,
    kRaycastAllShapes = 3
};

enum MaterialFlags : uint32_t
{
    kMaterialDisableFriction = 16
};

// SDK parameters by number.
enum Parameter
{
    kParameterPenetrationDepth = 1,
    kParameterSleepLinearVelocitySquared = 2,
    kParameterSleepAngularVelocitySquared = 3,
    kParameterBounceThreshold = 4,
    kParameterMaxAngularVelocity = 7,
    kParameterContinuousCollision = 8,
    kParameterCount = 100
};

// Codes of the reports that reach the output stream.
enum ErrorCode
{
    kErrorInvalidParameter = 1,
    kErrorInvalidOperation = 2,
    kWarning = 206
};

constexpr int kGroupCount = 32;
// The user index that marks a trigger's overlap object in the library's world.
constexpr int kTriggerObjectIndex = 1;
constexpr uint16_t kInvalidMaterial = 0xFFFF;
// Larger sizes overflow once squared for inertia and bounds.
constexpr float kMaxShapeSize = 1e18F;
// The engine's infinite distance.
constexpr float kMaxRayDistance = 3.4028235e38F;

struct MaterialDesc
{
    float dynamicFriction = 0.0F;
    float staticFriction = 0.0F;
    float restitution = 0.0F;
    uint32_t flags = 0;
};

struct ShapeDesc
{
    ShapeType type = kShapeTypeBox;
    Vector3f halfExtents = Vector3f(1.0F, 1.0F, 1.0F);
    float radius = 1.0F;
    Pose localPose;
    uint16_t group = 0;
    uint16_t material = 0;
    uint32_t flags = 0;
    void* userData = nullptr;
    // The caller's; it outlives the shape.
    CCDSkeleton* ccdSkeleton = nullptr;
    // Convex and mesh shapes: the kit mesh (a ConvexMesh or a TriangleMesh), the
    // caller's, outliving the shape; and its mesh flags.
    CookedMesh* mesh = nullptr;
    uint32_t meshFlags = 0;
};

// A negative sleep velocity or maximum angular velocity takes the SDK's parameter.
struct BodyDesc
{
    float mass = 1.0F;
    Vector3f massSpaceInertia = Vector3f(1.0F, 1.0F, 1.0F);
    Pose massLocalPose;
    Vector3f linearVelocity = Vector3f::zero;
    Vector3f angularVelocity = Vector3f::zero;
    float linearDamping = 0.0F;
    float angularDamping = 0.05F;
    float sleepLinearVelocity = -1.0F;
    float sleepAngularVelocity = -1.0F;
    float maxAngularVelocity = -1.0F;
    uint32_t flags = 0;
    int solverIterationCount = 4;
};

struct ActorDesc
{
    Pose globalPose;
    // Null makes a static actor.
    const BodyDesc* body = nullptr;
    uint16_t group = 0;
    void* userData = nullptr;
};

// A ray's hit on one shape; meshes name the triangle in cooked order and the hit's
// barycentric u/v on it.
struct ShapeRayHit
{
    double distance = 0.0;
    Vector3f normal = Vector3f::zero;
    uint32_t faceID = 0;
    float u = 0.0F;
    float v = 0.0F;
};

struct RaycastHit
{
    Shape* shape = nullptr;
    Vector3f worldImpact = Vector3f::zero;
    Vector3f worldNormal = Vector3f::zero;
    uint32_t faceID = 0;
    float distance = 0.0F;
    float u = 0.0F;
    float v = 0.0F;
};

inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

inline bool IsFinite(const Pose& pose)
{
    return IsFinite(pose.position) && IsFinite(pose.rotation);
}
}
