#pragma once
#include <cstdint>

namespace Physics
{
class MemoryStream;

// A cooked collision mesh made by the kit; released through the kit only.
class CookedMesh
{
public:
    virtual ~CookedMesh() = default;
};
class ConvexMesh : public CookedMesh
{
};
class TriangleMesh : public CookedMesh
{
};

enum ConvexMeshFlags
{
    // The kit builds the hull of the points.
    kConvexComputeHull = 1
};

struct ConvexMeshDesc
{
    uint32_t vertexCount = 0;
    uint32_t pointStrideBytes = 0;
    const void* points = nullptr;
    uint32_t flags = 0;
};

enum TriangleMeshFlags
{
    kTriangleMeshFlipNormals = 1,
    kTriangleMesh16BitIndices = 2
};

struct TriangleMeshDesc
{
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t pointStrideBytes = 0;
    uint32_t triangleStrideBytes = 0;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;
};

// What the engine's meshes ask of the physics kit to turn their triangles into
// collision geometry: cooking a description into a stream, making meshes of
// cooked streams, and releasing them. Cooking may run on the loading thread;
// making and releasing meshes on the main thread only.
class CookingKit
{
public:
    virtual ~CookingKit() = default;

    // True when the stream holds the cooked mesh.
    virtual bool CookConvexMesh(const ConvexMeshDesc& desc, MemoryStream& stream) = 0;
    virtual bool CookTriangleMesh(const TriangleMeshDesc& desc, MemoryStream& stream) = 0;
    // Null when the stream holds no cooked mesh of that kind.
    virtual ConvexMesh* CreateConvexMesh(MemoryStream& stream) = 0;
    virtual TriangleMesh* CreateTriangleMesh(MemoryStream& stream) = 0;
    virtual void ReleaseConvexMesh(ConvexMesh& mesh) = 0;
    virtual void ReleaseTriangleMesh(TriangleMesh& mesh) = 0;
};

// Null until the physics layer installs its kit: then nothing is cooked.
CookingKit* GetCookingKit();
void SetCookingKit(CookingKit* kit);
}
