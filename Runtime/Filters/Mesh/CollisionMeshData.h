#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

class Mesh;
namespace Physics
{
class ConvexMesh;
class CookedMesh;
class MemoryStream;
class TriangleMesh;
}

// Transform kinds a collider passes with its matrix.
enum CollisionTransformFlags
{
    kCollisionUnscaled = 1,
    kCollisionUniformScale = 2,
    kCollisionNonUniformScale = 4,
    kCollisionMirrored = 8
};

// The collision geometry the physics kit cooks from a mesh: the mesh's two shared
// cooked meshes, and whether they still match it. The loading thread cooks what
// the mesh's usage flags ask for into streams; waking up on the main thread makes
// kit meshes of them.
class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    ~CollisionMeshData();
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // Every position once (welded) and the triangles as a 16-bit list; false without vertices.
    static bool ExtractCollisionData(const Mesh& mesh, std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices, std::vector<uint16_t>& remap);
    // The kit's answer; false without vertices or without a kit.
    static bool CookMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags, Physics::MemoryStream& stream);
    // A new kit mesh (convex or triangle) or null; a collider's private mesh.
    static Physics::CookedMesh* CreateCookedMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags);

    // Made on first request; null (and tried again next time) when cooking fails.
    Physics::ConvexMesh* GetSharedConvexMesh(const Mesh& mesh);
    Physics::TriangleMesh* GetSharedTriangleMesh(const Mesh& mesh);

    // The mesh's positions or triangles changed after a cooked mesh was made.
    void MarkDirty();
    bool IsDirty() const { return m_Dirty; }
    void CookOnLoadingThread(const Mesh& mesh);
    void WakeUp(int mode);
    // The kit meshes go back to the kit; only the destroying mesh calls it.
    void Release();

private:
    bool HasCookedData() const;

    Physics::ConvexMesh* m_ConvexMesh = nullptr;
    Physics::TriangleMesh* m_TriangleMesh = nullptr;
    // Between the loading thread and the wake-up only.
    Physics::MemoryStream* m_ConvexStream = nullptr;
    Physics::MemoryStream* m_TriangleStream = nullptr;
    bool m_Dirty = false;
};
