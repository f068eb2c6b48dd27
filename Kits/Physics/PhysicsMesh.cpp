/*
 * Answers ray, containment and volume queries on indexed triangles in double precision, and builds
 * the Bullet tree for triangle meshes. Each query reads a triangle as one corner and two edges.
 * MeshGeometry tests its triangles one after another, while KitTriangleMesh lets the tree pick
 * candidates in float and runs the same exact test on those. The best hit so far is handed from
 * one triangle test to the next.
 */
#include "Kits/Physics/PhysicsMesh.h"
#include <algorithm>
#include <cmath>
#include "BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h"
#include "BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h"

namespace Physics
{
namespace
{
void Subtract(const double a[3], const double b[3], double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void Cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A triangle by its first corner and the edges from it to the other two, in double.
struct Triangle
{
    double p0[3], e1[3], e2[3];
};

Triangle TriangleAt(const MeshGeometry& mesh, size_t first)
{
    Triangle triangle;
    const Vector3f& a = mesh.points[mesh.indices[first]];
    const Vector3f& b = mesh.points[mesh.indices[first + 1]];
    const Vector3f& c = mesh.points[mesh.indices[first + 2]];
    for (int i = 0; i < 3; ++i)
    {
        triangle.p0[i] = a[i];
        triangle.e1[i] = double(b[i]) - a[i];
        triangle.e2[i] = double(c[i]) - a[i];
    }
    return triangle;
}
}

bool MeshGeometry::Raycast(const double origin[3], const double direction[3], double maxDistance, MeshRayHit& hit) const
{
    bool found = false;
    // The call reads found before the result is or-ed in, so a triangle competes with the hits of
    // the earlier ones.
    for (uint32_t t = 0; t < uint32_t(indices.size() / 3); ++t)
        found |= RaycastTriangle(t, origin, direction, maxDistance, found, hit);
    return found;
}

// Solves origin + distance * direction = p0 + u e1 + v e2 with cross products (Möller-Trumbore).
// For p0 (0,0,0), e1 (1,0,0), e2 (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1): h is
// (1,0,0), the determinant 1, u 0.25, q (0,1,-0.25), v 0.25 and distance 1.
bool MeshGeometry::RaycastTriangle(uint32_t triangleIndex, const double origin[3], const double direction[3], double maxDistance, bool found, MeshRayHit& hit) const
{
    const Triangle triangle = TriangleAt(*this, size_t(triangleIndex) * 3);
    const double* e1 = triangle.e1;
    const double* e2 = triangle.e2;
    double s[3], q[3], h[3];
    Cross(direction, e2, h);
    const double determinant = Dot(e1, h);
    // Near zero the ray runs along the triangle's plane or the triangle has no area. Taking the
    // absolute value lets both sides be hit.
    if (std::fabs(determinant) < 1e-12)
        return false;
    const double inverse = 1.0 / determinant;
    Subtract(origin, triangle.p0, s);
    const double u = Dot(s, h) * inverse;
    if (u < 0.0 || u > 1.0)
        return false;
    Cross(s, e1, q);
    const double v = Dot(direction, q) * inverse;
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double distance = Dot(e2, q) * inverse;
    // Of two at one distance the first in cooked order stays.
    if (distance < 0.0 || distance > maxDistance || (found && (distance > hit.distance || (distance == hit.distance && triangleIndex > hit.triangle))))
        return false;
    // hit is written from here on only, so a refused triangle leaves the earlier best hit whole.
    hit.distance = distance;
    hit.triangle = triangleIndex;
    hit.u = float(u);
    hit.v = float(v);
    double normal[3];
    Cross(e1, e2, normal);
    const double length = std::sqrt(Dot(normal, normal));
    // The winding normal is turned round when it points along the ray, which is how a hit from
    // behind still gets a normal facing the ray.
    const double sign = Dot(normal, direction) > 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        hit.normal[i] = length > 0.0 ? sign * normal[i] / length : 0.0;
    return true;
}

bool MeshGeometry::Contains(const double point[3]) const
{
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Triangle triangle = TriangleAt(*this, t);
        double normal[3], offset[3];
        Cross(triangle.e1, triangle.e2, normal);
        Subtract(point, triangle.p0, offset);
        // A point exactly on a face gives 0 and counts as outside. The test holds for convex hulls
        // alone, and a hull without triangles contains nothing.
        if (Dot(normal, offset) >= 0.0)
            return false;
    }
    return !indices.empty();
}

float MeshGeometry::GetVolume() const
{
    // Tetrahedra outside the surface cancel by sign, so the origin may lie anywhere. With corners
    // at the origin and at 1 on each axis, three faces add 0 and the slanted one adds 1/6.
    double volume = 0.0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        // p0 . (p1 x p2), the signed volume of the tetrahedron with the origin, is p0 . (e1 x e2).
        const Triangle triangle = TriangleAt(*this, t);
        double cross[3];
        Cross(triangle.e1, triangle.e2, cross);
        volume += Dot(triangle.p0, cross) / 6.0;
    }
    return float(std::fabs(volume));
}

KitConvexMesh::KitConvexMesh(MeshGeometry&& hull) : m_Hull(std::move(hull))
{
}

KitTriangleMesh::KitTriangleMesh(MeshGeometry&& geometry) : m_Geometry(std::move(geometry))
{
    // The library's array points into m_Geometry's vectors instead of copying them, so they must
    // not be resized or changed while this mesh lives.
    m_Arrays.reset(new btTriangleIndexVertexArray(int(m_Geometry.indices.size() / 3), reinterpret_cast<int*>(m_Geometry.indices.data()), 3 * sizeof(uint32_t),
        int(m_Geometry.points.size()), reinterpret_cast<btScalar*>(m_Geometry.points.data()), sizeof(Vector3f)));
    m_LibraryMesh.reset(new btBvhTriangleMeshShape(m_Arrays.get(), true, true));
}

// Defined here, where the library's types are complete, because the unique_ptr members need that
// to delete them. The shape is declared after the array it reads, so it is destroyed first.
KitTriangleMesh::~KitTriangleMesh() = default;

namespace
{
class TriangleCandidates : public btTriangleCallback
{
public:
    // Just notes the index; the corners passed in are ignored because the exact test reads the
    // cooked points.
    void processTriangle(btVector3*, int, int triangleIndex) override { triangles.push_back(uint32_t(triangleIndex)); }
    std::vector<uint32_t> triangles;
};
}

bool KitTriangleMesh::Raycast(const double origin[3], const double direction[3], double maxDistance, MeshRayHit& hit) const
{
    // The tree is walked in float: the segment ends just past the mesh's bounds.
    const btVector3 center = (m_LibraryMesh->getLocalAabbMin() + m_LibraryMesh->getLocalAabbMax()) * 0.5F;
    const double radius = double((m_LibraryMesh->getLocalAabbMax() - center).length());
    const double offset[3] = {origin[0] - center.x(), origin[1] - center.y(), origin[2] - center.z()};
    // No point of the bounds is farther from the origin than the centre's distance plus the
    // radius. With 10 and 2, an endless ray is cut to 13, which keeps float precision usable.
    const double reach = std::min(maxDistance, std::sqrt(Dot(offset, offset)) + radius + 1.0);
    const btVector3 from{static_cast<btScalar>(origin[0]), static_cast<btScalar>(origin[1]), static_cast<btScalar>(origin[2])};
    const btVector3 to{static_cast<btScalar>(origin[0] + direction[0] * reach), static_cast<btScalar>(origin[1] + direction[1] * reach),
        static_cast<btScalar>(origin[2] + direction[2] * reach)};
    TriangleCandidates candidates;
    m_LibraryMesh->performRaycast(&candidates, from, to);
    bool found = false;
    // The tree gives triangles in its own order; the tie rule in RaycastTriangle makes the result
    // the same as a walk in cooked order.
    for (uint32_t triangle : candidates.triangles)
        found |= m_Geometry.RaycastTriangle(triangle, origin, direction, maxDistance, found, hit);
    return found;
}
}
