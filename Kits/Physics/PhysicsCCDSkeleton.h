#pragma once
#include <cstdint>
#include <vector>
#include "Kits/Physics/CookingKit.h"
#include "Kits/Physics/PhysicsTypes.h"

namespace Physics
{
// A shape's inner mesh for continuous collision: a body moving further in one step
// than the skeleton's half size is swept with a sphere of that size.
class CCDSkeleton
{
public:
    explicit CCDSkeleton(const TriangleMeshDesc& mesh);

    const std::vector<Vector3f>& GetVertices() const { return m_Vertices; }
    const std::vector<uint32_t>& GetTriangles() const { return m_Triangles; }
    // Half the smallest side of the vertices' bounds.
    float GetInnerRadius() const { return m_InnerRadius; }

private:
    std::vector<Vector3f> m_Vertices;
    std::vector<uint32_t> m_Triangles;
    float m_InnerRadius = 0.0F;
};
}
