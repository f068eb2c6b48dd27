/*
 * Copies a mesh description's vertices and indices into packed arrays and measures half the
 * shortest side of their bounds. All work happens once, in the constructor, and the caller's
 * buffers are not kept.
 */
#include "Kits/Physics/PhysicsCCDSkeleton.h"
#include <algorithm>
#include <cstring>

namespace Physics
{
CCDSkeleton::CCDSkeleton(const TriangleMeshDesc& mesh)
{
    const uint8_t* points = static_cast<const uint8_t*>(mesh.points);
    const uint8_t* triangles = static_cast<const uint8_t*>(mesh.triangles);
    // The bounds start inside out, so the first vertex sets both corners.
    Vector3f low(kMaxRayDistance, kMaxRayDistance, kMaxRayDistance);
    Vector3f high = -low;
    for (uint32_t i = 0; i < mesh.vertexCount && points != nullptr; ++i)
    {
        Vector3f vertex;
        std::memcpy(&vertex, points + size_t(i) * mesh.pointStrideBytes, sizeof(vertex));
        m_Vertices.push_back(vertex);
        low = Vector3f(std::min(low.x, vertex.x), std::min(low.y, vertex.y), std::min(low.z, vertex.z));
        high = Vector3f(std::max(high.x, vertex.x), std::max(high.y, vertex.y), std::max(high.z, vertex.z));
    }
    for (uint32_t i = 0; i < mesh.triangleCount && triangles != nullptr; ++i)
    {
        uint32_t corners[3];
        std::memcpy(corners, triangles + size_t(i) * mesh.triangleStrideBytes, sizeof(corners));
        for (uint32_t corner : corners)
            m_Triangles.push_back(corner < mesh.vertexCount ? corner : 0);
    }
    // Without vertices the bounds are still inside out, so the radius stays 0. Bounds of 2 by 4 by
    // 6 give 1.
    if (!m_Vertices.empty())
        m_InnerRadius = 0.5F * std::min(high.x - low.x, std::min(high.y - low.y, high.z - low.z));
}
}
