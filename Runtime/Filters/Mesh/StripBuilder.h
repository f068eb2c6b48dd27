#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/Filters/Mesh/ChunkedBuffer.h"
#include "Runtime/Filters/Mesh/TriangleAdjacency.h"

// Turns a triangle list into one strip: strips grow greedily from the least
// connected faces, keep every face's winding, and are joined with degenerate
// triangles.
class StripBuilder
{
public:
    struct Result
    {
        uint32_t stripCount = 0;
        const uint32_t* lengths = nullptr;
        const uint32_t* indices = nullptr;
    };

    // False when the list is not manifold or holds a degenerate triangle.
    bool SetTriangles(const uint32_t* indices, uint32_t triangleCount);
    // The result's arrays belong to the builder.
    bool StripifyTriangles(Result& result);
    // Replaces the result's strips by one strip, joined with degenerate triangles.
    void JoinStrips(Result& result);

private:
    uint32_t FollowStrip(uint32_t face, uint32_t v0, uint32_t v1, uint32_t* strip, uint32_t* faces, std::vector<uint8_t>& tags, bool flip) const;
    uint32_t BuildLongestStrip(uint32_t startFace);

    TriangleAdjacency m_Adjacency;
    bool m_HasAdjacency = false;
    std::vector<uint8_t> m_Tags;
    ChunkedBuffer m_StripLengths;
    ChunkedBuffer m_StripIndices;
    uint32_t m_StripCount = 0;
    ChunkedBuffer m_Joined;
    uint32_t m_JoinedLength = 0;
};
