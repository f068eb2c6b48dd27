#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Graphics/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Graphics/ParticleSystem/RangeCurve.h"
#include "Runtime/Graphics/ParticleSystem/RangeGradient.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/XorshiftRandom.h"

#include <cstdint>

class Mesh;
class ParticleSystem;
class Transform;

// The start values every new particle gets; always on.
struct StartValuesModule
{
    StartValuesModule();

    RangeCurve lifetime;
    RangeCurve speed;
    RangeGradient color;
    RangeCurve size;
    RangeCurve rotation;
    float gravityModifier;
    float inheritVelocity;
    int32_t maxNumParticles;
    XorshiftRandomState random;

    // New particles [first, count) at the matrix's place heading along its z axis; e in [0, 1].
    void Start(ParticleArrays& ps, const Matrix4x4f& matrix, size_t first, float e);
    // Gravity into the velocity of particles [first, end); animated velocity and rotational speed start afresh.
    void Update(ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end, float h, const Vector3f& gravity) const;
};

struct EmissionModule
{
    bool enabled = true;
    ParticleEmissionData data;
};

struct EmitterShapeModule
{
    enum Shape
    {
        kSphere = 0,
        kSphereShell = 1,
        kHemiSphere = 2,
        kHemiSphereShell = 3,
        kCone = 4,
        kBox = 5,
        kMesh = 6
    };
    enum Placement
    {
        kVertex = 0,
        kEdge = 1,
        kTriangle = 2
    };
    struct Triangle
    {
        float area;
        uint16_t indices[3];
    };

    EmitterShapeModule();

    bool enabled;
    int32_t type;
    float radius;
    float angle;
    Vector3f boxSize;
    int32_t placementMode;
    PPtr<Mesh> mesh;
    // The mesh resolved on the main thread before the jobs.
    Mesh* resolvedMesh = nullptr;
    dynamic_array<Triangle> triangles;
    float totalArea;
    bool randomDirection;
    XorshiftRandomState random;

    // The area table of the mesh's first submesh, for edge and triangle placement.
    void BuildTriangleTable();
    void Place(ParticleArrays& ps, const Matrix4x4f& matrix, size_t first);
};

struct LifetimeSizeModule
{
    bool enabled = false;
    RangeCurve curve;
};

struct LifetimeRotationModule
{
    bool enabled = false;
    RangeCurve curve;
};

struct LifetimeColorModule
{
    bool enabled = false;
    RangeGradient gradient = MakeConstantRangeGradient(ColorRGBA32(255, 255, 255, 255));
};

struct TextureTilesModule
{
    bool enabled = false;
    RangeCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0F;
    bool randomRow = true;

    // Frame positions as fractions of the whole sheet.
    void Frames(const ParticleArrays& ps, float* frames, size_t count) const;
};

struct LifetimeVelocityModule
{
    bool enabled = false;
    RangeCurve x, y, z;
    bool inWorldSpace = false;
};

struct LifetimeForceModule
{
    LifetimeForceModule();

    bool enabled;
    RangeCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    XorshiftRandomState random;
};

struct VelocityLimitModule
{
    bool enabled = false;
    RangeCurve x, y, z;
    RangeCurve magnitude;
    bool separateAxes = false;
    float dampen = 1.0F;
};

// Speed ranges map a speed into [0, 1] as s * scale + offset, clamped.
struct SpeedRange
{
    float minimum = 0.0F;
    float maximum = 1.0F;

    float Time(float speed) const
    {
        const float scale = 1.0F / (maximum - minimum);
        return Clamp01(speed * scale - minimum * scale);
    }
};

struct SpeedSizeModule
{
    bool enabled = false;
    RangeCurve curve;
    SpeedRange range;
};

struct SpeedRotationModule
{
    bool enabled = false;
    RangeCurve curve;
    SpeedRange range;
};

struct SpeedColorModule
{
    bool enabled = false;
    RangeGradient gradient = MakeConstantRangeGradient(ColorRGBA32(255, 255, 255, 255));
    SpeedRange range;
};

struct CollisionPlanesModule
{
    enum { kMaxPlanes = 6 };

    bool enabled = false;
    int32_t type = 0;
    PPtr<Transform> planeTransforms[kMaxPlanes];
    Plane planes[kMaxPlanes];
    int32_t planeCount = 0;
    float dampen = 0.0F;
    float bounce = 1.0F;
    float energyLossOnCollision = 0.0F;
    float minKillSpeed = 0.0F;

    // Main thread: the planes of the transforms that still resolve, in the simulation space.
    void GatherPlanes(const ParticleSystemSettings& settings, const ParticleSystemRunState& state);
};

struct SubEmitterModule
{
    bool enabled = false;
    PPtr<ParticleSystem> slots[kSubEmitterSlotCount];

    // The systems of the three slots, null for an empty slot; the same system may fill two.
    void GetSlotSystems(ParticleSystem* systems[kSubEmitterSlotCount]) const;
};

// The module passes over particles [first, end) that run while the system simulates.
void UpdateLifetimeRotation(const LifetimeRotationModule& module, ParticleArrays& ps, size_t first, size_t end);
void UpdateLifetimeVelocity(const LifetimeVelocityModule& module, ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end);
void UpdateLifetimeForce(LifetimeForceModule& module, ParticleArrays& ps, const ParticleSystemSettings& settings, const ParticleSystemRunState& state, size_t first, size_t end, float h);
void UpdateVelocityLimit(const VelocityLimitModule& module, ParticleArrays& ps, size_t first, size_t end);
void UpdateSpeedRotation(const SpeedRotationModule& module, ParticleArrays& ps, size_t first, size_t end);

// The drawing passes over copies of the colours and sizes.
void ApplyLifetimeColor(const LifetimeColorModule& module, const ParticleArrays& ps, ColorRGBA32* colors, size_t count);
void ApplySpeedColor(const SpeedColorModule& module, const ParticleArrays& ps, ColorRGBA32* colors, size_t count);
void ApplyLifetimeSize(const LifetimeSizeModule& module, const ParticleArrays& ps, float* sizes, size_t count);
void ApplySpeedSize(const SpeedSizeModule& module, const ParticleArrays& ps, float* sizes, size_t count);

// v through the inverse of the matrix's rotation (its transpose; the matrix has no scale).
Vector3f InverseRotate(const Matrix4x4f& m, const Vector3f& v);
// A module's vector taken into the space the system simulates in.
Vector3f ToSimulationSpace(const Vector3f& v, bool moduleInWorldSpace, const ParticleSystemSettings& settings, const ParticleSystemRunState& state);
// A uniform unit vector from two draws.
Vector3f RandomUnitVector(XorshiftRandomState& random);
// Limit(x, L): beyond the limit only (1 - dampen) of the excess is kept.
float DampenedLimit(float x, float limit, float dampen);
