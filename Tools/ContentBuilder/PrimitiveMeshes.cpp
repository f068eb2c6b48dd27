/*
 * Generates the built-in shapes as vertex and index arrays and hands them to a Mesh.
 * BuildPrimitiveMesh picks a builder by name; the builder describes each surface as a function of
 * (u, v) that AddGrid samples, and AddCap closes the cylinder. All surfaces of a shape append to
 * one Geometry. A surface function must run so that its u direction crossed with its v direction
 * points along the normal, or its triangles face inwards.
 */
#include "Tools/ContentBuilder/PrimitiveMeshes.h"
#include <cmath>
#include <vector>
#include "Runtime/Filters/Mesh/LodMesh.h"

namespace
{
const float kPi = 3.14159265358979F;

struct Geometry
{
    // Parallel arrays: Add grows all three together, so one index names the same vertex in each.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> indices;

    uint32_t Add(const Vector3f& position, const Vector3f& normal, const Vector2f& uv)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(uv);
        return uint32_t(positions.size() - 1);
    }
    // A grid of (columns + 1) x (rows + 1) vertices from place (u, v) in [0, 1]^2,
    // two triangles per cell wound counter-clockwise towards the normals.
    template<class Place>
    void AddGrid(int columns, int rows, Place place)
    {
        const uint32_t first = uint32_t(positions.size());
        // Both loops include their end. On a closed surface the last column repeats the first
        // one's positions, but with u = 1 instead of 0, so the texture does not run backwards
        // across the seam.
        for (int r = 0; r <= rows; ++r)
        {
            for (int c = 0; c <= columns; ++c)
            {
                const Vector2f uv(float(c) / float(columns), float(r) / float(rows));
                Vector3f position, normal;
                place(uv.x, uv.y, position, normal);
                Add(position, normal, uv);
            }
        }
        const uint32_t stride = uint32_t(columns) + 1;
        for (uint32_t r = 0; r < uint32_t(rows); ++r)
        {
            for (uint32_t c = 0; c < uint32_t(columns); ++c)
            {
                // With 24 columns the stride is 25, so in a first grid the cell r = 1, c = 2 has a
                // = 27, b = 28, d = 52 and e = 53.
                const uint32_t a = first + r * stride + c, b = a + 1, d = a + stride, e = d + 1;
                indices.insert(indices.end(), {a, b, d, b, e, d});
            }
        }
    }
    // A disc at height y facing up (or down), as a fan round its centre.
    void AddCap(float y, float radius, int segments, bool up)
    {
        const Vector3f normal(0.0F, up ? 1.0F : -1.0F, 0.0F);
        const uint32_t centre = Add(Vector3f(0.0F, y, 0.0F), normal, Vector2f(0.5F, 0.5F));
        // The first rim point is repeated at the end, so the fan needs no wrap-around: with 24
        // segments its last triangle uses centre + 24 and centre + 25.
        for (int s = 0; s <= segments; ++s)
        {
            const float angle = 2.0F * kPi * float(s) / float(segments);
            Add(Vector3f(std::cos(angle) * radius, y, std::sin(angle) * radius), normal, Vector2f(0.5F + std::cos(angle) * 0.5F, 0.5F + std::sin(angle) * 0.5F));
        }
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = centre + 1 + uint32_t(s), b = a + 1;
            // The angle grows from +x towards +z, and x cross z is -y. So centre, a, b faces down,
            // and the upward cap swaps a and b.
            if (up)
                indices.insert(indices.end(), {centre, b, a});
            else
                indices.insert(indices.end(), {centre, a, b});
        }
    }
};

// The point of a sphere (or a capsule's cap) at longitude u and latitude v (0 at the bottom).
void SpherePoint(float u, float v, float radius, float centreY, Vector3f& position, Vector3f& normal)
{
    // Negative so that u turns from +x towards -z: there -z crossed with up gives +x, which is
    // outwards.
    const float longitude = -2.0F * kPi * u;
    // v = 0, 0.5 and 1 give -90, 0 and 90 degrees. At a pole the whole row falls on one point, so
    // one triangle of each cell there has no area.
    const float latitude = kPi * (v - 0.5F);
    normal = Vector3f(std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude));
    position = normal * radius + Vector3f(0.0F, centreY, 0.0F);
}

void BuildCube(Geometry& g)
{
    const Vector3f axes[3] = {Vector3f::xAxis, Vector3f::yAxis, Vector3f::zAxis};
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {1.0F, -1.0F})
        {
            const Vector3f normal = axes[axis] * side;
            const Vector3f tangent = axes[(axis + 1) % 3] * side;
            // Taken from the cross product, so tangent cross bitangent is the normal for both
            // signs of side. For +x the tangent is +y and the bitangent +z.
            const Vector3f bitangent = Cross(normal, tangent);
            g.AddGrid(1, 1, [&](float u, float v, Vector3f& position, Vector3f& n) {
                position = normal * 0.5F + tangent * (u - 0.5F) + bitangent * (v - 0.5F);
                n = normal;
            });
        }
    }
}

void BuildSphere(Geometry& g)
{
    g.AddGrid(24, 16, [](float u, float v, Vector3f& position, Vector3f& normal) { SpherePoint(u, v, 0.5F, 0.0F, position, normal); });
}

void BuildCylinder(Geometry& g)
{
    g.AddGrid(24, 1, [](float u, float v, Vector3f& position, Vector3f& normal) {
        const float angle = -2.0F * kPi * u;
        normal = Vector3f(std::cos(angle), 0.0F, std::sin(angle));
        position = normal * 0.5F + Vector3f(0.0F, v * 2.0F - 1.0F, 0.0F);
    });
    g.AddCap(1.0F, 0.5F, 24, true);
    g.AddCap(-1.0F, 0.5F, 24, false);
}

void BuildCapsule(Geometry& g)
{
    // The lower half: v * 0.5 stops at the equator, where the normals are horizontal like the
    // tube's. The parts meet at y = -0.5 and 0.5, and the capsule spans -1 to 1.
    g.AddGrid(24, 8, [](float u, float v, Vector3f& position, Vector3f& normal) { SpherePoint(u, v * 0.5F, 0.5F, -0.5F, position, normal); });
    g.AddGrid(24, 1, [](float u, float v, Vector3f& position, Vector3f& normal) {
        const float angle = -2.0F * kPi * u;
        normal = Vector3f(std::cos(angle), 0.0F, std::sin(angle));
        position = normal * 0.5F + Vector3f(0.0F, v - 0.5F, 0.0F);
    });
    g.AddGrid(24, 8, [](float u, float v, Vector3f& position, Vector3f& normal) { SpherePoint(u, 0.5F + v * 0.5F, 0.5F, 0.5F, position, normal); });
}

void BuildPlane(Geometry& g)
{
    // Facing up: rows run towards -z so that the cells wind counter-clockwise from above.
    g.AddGrid(10, 10, [](float u, float v, Vector3f& position, Vector3f& normal) {
        position = Vector3f(u * 10.0F - 5.0F, 0.0F, 5.0F - v * 10.0F);
        normal = Vector3f::yAxis;
    });
}
}

bool BuildPrimitiveMesh(const std::string& name, Mesh& mesh)
{
    Geometry g;
    if (name == "Cube.fbx")
        BuildCube(g);
    else if (name == "New-Sphere.fbx")
        BuildSphere(g);
    else if (name == "New-Cylinder.fbx")
        BuildCylinder(g);
    else if (name == "New-Capsule.fbx")
        BuildCapsule(g);
    else if (name == "New-Plane.fbx")
        BuildPlane(g);
    else
        return false;
    const uint32_t count = uint32_t(g.positions.size());
    mesh.SetVertices(g.positions.data(), count);
    mesh.SetNormals(g.normals.data(), count);
    mesh.SetUv(0, g.uvs.data(), count);
    mesh.SetSubMeshIndices32(g.indices.data(), uint32_t(g.indices.size()), 0, false);
    mesh.RecalculateBounds();
    return true;
}
