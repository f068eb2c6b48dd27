#pragma once
#include "Runtime/Graphics/ParticleSystem/LegacyParticle.h"
#include "Runtime/Graphics/ParticleSystem/ParticleArrays.h"
#include "Runtime/Math/Matrix4x4f.h"

#include <cstddef>
#include <cstdint>

class Mesh;

// One drawn particle corner (or mesh vertex): position, normal, colour, uv, and in the
// tangent the same corner in the next tile with the blend between the two tiles.
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleVertex) == 52, "the dynamic buffer's layout for position, normal, colour, uv and tangent");

enum ParticleRenderMode
{
    kRenderBillboard = 0,
    kRenderStretched = 1,
    kRenderHorizontalBillboard = 2,
    kRenderVerticalBillboard = 3,
    kRenderMesh = 4
};

// What every vertex-building job of one draw reads.
struct ParticleRenderData
{
    Matrix4x4f viewMatrix;
    Matrix4x4f objectMatrix;
    Vector3f cameraVelocity;
    int32_t renderMode;
    int32_t tilesX;
    int32_t tilesY;
    float maxParticleSize;
    float cameraVelocityScale;
    float lengthScale;
    float velocityScale;
    float farPlaneWidth;
    float farClip;
    bool orthographic;
};

// What one particle set draws with: the particles and their colours, sizes and tile
// frames after the drawing passes (frames null: tile 0, no blend).
struct ParticleDrawInput
{
    const ParticleArrays* particles;
    const ColorRGBA32* colors;
    const float* sizes;
    const float* frames;
};

// Four view-space vertices per particle of [first, first + count), from out on.
void BuildBillboardVertices(const ParticleRenderData& data, const ParticleDrawInput& input, size_t first, size_t count, ParticleVertex* out);
// The same for an emitter's particle records, with their own colours and sizes and no tiles.
void BuildBillboardVertices(const ParticleRenderData& data, const Particle* particles, size_t first, size_t count, ParticleVertex* out);

enum
{
    kMaxBillboardsPerChunk = 5333,
    kBillboardsPerJob = 1024,
    kMinBillboardsForJobs = 1536
};

// Mesh particles per draw so that vertices stay below 65536 and indices below 32000;
// 0 or less when one particle alone does not fit.
int MeshParticlesPerChunk(int vertexCount, int indexCount);
