#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "Kits/Physics/CookingKit.h"
#include "Runtime/Math/Vector3f.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace Physics
{
// A closest ray hit on a mesh: its triangle in cooked order and the barycentric u/v
// of the hit point (point = (1 - u - v) p0 + u p1 + v p2).
struct MeshRayHit
{
    double distance = 0.0;
    double normal[3] = {0.0, 0.0, 0.0};
    uint32_t triangle = 0;
    float u = 0.0F;
    float v = 0.0F;
};

// Cooked points and triangles, as read back from a stream.
class MeshGeometry
{
public:
    // The closest triangle the ray meets within maxDistance from either side; its
    // normal faces back along the ray. Local frame, unit direction.
    bool Raycast(const double origin[3], const double direction[3], double maxDistance, MeshRayHit& hit) const;
    // The same for one triangle, nearer than what hit holds when found is set.
    bool RaycastTriangle(uint32_t triangle, const double origin[3], const double direction[3], double maxDistance, bool found, MeshRayHit& hit) const;
    // The hull's triangles face outward: a point behind every one is inside.
    bool Contains(const double point[3]) const;
    // Of a closed outward-facing surface.
    float GetVolume() const;

    std::vector<Vector3f> points;
    std::vector<uint32_t> indices;
};

class KitConvexMesh : public ConvexMesh
{
public:
    explicit KitConvexMesh(MeshGeometry&& hull);
    const MeshGeometry& GetHull() const { return m_Hull; }

private:
    MeshGeometry m_Hull;
};

// The library's tree over the triangles is built once and shared by every shape of the mesh.
class KitTriangleMesh : public TriangleMesh
{
public:
    explicit KitTriangleMesh(MeshGeometry&& geometry);
    ~KitTriangleMesh() override;
    const MeshGeometry& GetGeometry() const { return m_Geometry; }
    btBvhTriangleMeshShape& GetLibraryMesh() const { return *m_LibraryMesh; }
    // Only the triangles the library's tree finds along the ray are tested.
    bool Raycast(const double origin[3], const double direction[3], double maxDistance, MeshRayHit& hit) const;

private:
    MeshGeometry m_Geometry;
    std::unique_ptr<btTriangleIndexVertexArray> m_Arrays;
    std::unique_ptr<btBvhTriangleMeshShape> m_LibraryMesh;
};
}
