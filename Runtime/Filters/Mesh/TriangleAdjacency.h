#pragma once
#include <cstdint>
#include <vector>

// Which triangles of a list share an edge. Edge 0 of a face is ref0-ref1,
// edge 1 ref0-ref2, edge 2 ref1-ref2 (undirected). A link holds the
// neighbour's face index in its low 30 bits and the number of the shared edge
// in the neighbour in its top 2 bits; kNoNeighbour when there is none.
class TriangleAdjacency
{
public:
    static const uint32_t kNoNeighbour = 0xffffffffu;
    static const uint32_t kFaceMask = 0x3fffffffu;

    struct Face
    {
        uint32_t ref[3];
        uint32_t link[3];
        // 0, 1 or 2 for the undirected edge (a, b); -1 when the face has no such edge.
        int FindEdge(uint32_t a, uint32_t b) const;
        // The corner that is neither a nor b.
        uint32_t OppositeCorner(uint32_t a, uint32_t b) const;
        // Whether the face's winding runs from a to b.
        bool HasDirectedEdge(uint32_t a, uint32_t b) const;
        int Degree() const;
    };

    // False when an edge is shared by more than two triangles (not manifold) or
    // a triangle has two equal corners.
    bool Build(const uint32_t* indices, uint32_t triangleCount);
    const std::vector<Face>& GetFaces() const { return m_Faces; }

private:
    std::vector<Face> m_Faces;
};
