/*
 * Links the triangles of an index list across their shared edges. Build records three undirected
 * edges per face in parallel arrays, sorts them so that equal edges become neighbours, and joins
 * the two faces of each pair through their link entries. FindEdge supplies the edge numbers that
 * those links are indexed by and carry.
 */
#include "Runtime/Filters/Mesh/TriangleAdjacency.h"
#include "Runtime/Filters/Mesh/RankSorter.h"

int TriangleAdjacency::Face::FindEdge(uint32_t a, uint32_t b) const
{
    if ((ref[0] == a && ref[1] == b) || (ref[0] == b && ref[1] == a))
        return 0;
    if ((ref[0] == a && ref[2] == b) || (ref[0] == b && ref[2] == a))
        return 1;
    if ((ref[1] == a && ref[2] == b) || (ref[1] == b && ref[2] == a))
        return 2;
    return -1;
}

uint32_t TriangleAdjacency::Face::OppositeCorner(uint32_t a, uint32_t b) const
{
    // With three distinct corners one always differs from both a and b, so the return after the
    // loop is reached only for a face with repeated corners.
    for (uint32_t corner : ref)
    {
        if (corner != a && corner != b)
            return corner;
    }
    return ref[2];
}

bool TriangleAdjacency::Face::HasDirectedEdge(uint32_t a, uint32_t b) const
{
    // The winding is ref0, ref1, ref2 and back to ref0, so edge 1, though numbered ref0-ref2, runs
    // from ref2 to ref0.
    return (ref[0] == a && ref[1] == b) || (ref[2] == a && ref[0] == b) || (ref[1] == a && ref[2] == b);
}

int TriangleAdjacency::Face::Degree() const
{
    return (link[0] != kNoNeighbour ? 1 : 0) + (link[1] != kNoNeighbour ? 1 : 0) + (link[2] != kNoNeighbour ? 1 : 0);
}

bool TriangleAdjacency::Build(const uint32_t* indices, uint32_t triangleCount)
{
    m_Faces.resize(triangleCount);
    const uint32_t edgeCount = triangleCount * 3;
    std::vector<uint32_t> smaller(edgeCount);
    std::vector<uint32_t> larger(edgeCount);
    std::vector<uint32_t> faceOf(edgeCount);
    for (uint32_t f = 0; f < triangleCount; ++f)
    {
        const uint32_t i0 = indices[f * 3], i1 = indices[f * 3 + 1], i2 = indices[f * 3 + 2];
        // A degenerate triangle would share an edge with itself.
        if (i0 == i1 || i0 == i2 || i1 == i2)
            return false;
        m_Faces[f] = Face{{i0, i1, i2}, {kNoNeighbour, kNoNeighbour, kNoNeighbour}};
        const uint32_t pairs[3][2] = {{i0, i1}, {i0, i2}, {i1, i2}};
        for (int e = 0; e < 3; ++e)
        {
            // Slots follow the edge numbering of FindEdge: edge 1 of face 2 is slot 7.
            const uint32_t slot = f * 3 + e;
            // Ordering the two ends gives both directions one key: 5-2 and 2-5 are both stored as
            // 2, 5.
            smaller[slot] = pairs[e][0] < pairs[e][1] ? pairs[e][0] : pairs[e][1];
            larger[slot] = pairs[e][0] < pairs[e][1] ? pairs[e][1] : pairs[e][0];
            faceOf[slot] = f;
        }
    }

    // Three stable sorts, least significant key first: by larger, smaller, face.
    RankSorter sorter;
    sorter.Sort(faceOf.data(), edgeCount, true);
    sorter.Sort(smaller.data(), edgeCount, true);
    sorter.Sort(larger.data(), edgeCount, true);
    const uint32_t* order = sorter.GetRanks();

    uint32_t i = 0;
    while (i < edgeCount)
    {
        const uint32_t first = order[i];
        const uint32_t a = smaller[first], b = larger[first];
        uint32_t faces[2];
        int found = 0;
        // The inner loop moves i past the whole run of equal edges. A run of one is a border edge,
        // whose link stays kNoNeighbour.
        for (; i < edgeCount && smaller[order[i]] == a && larger[order[i]] == b; ++i)
        {
            if (found == 2)
                return false;
            faces[found++] = faceOf[order[i]];
        }
        if (found != 2)
            continue;
        Face& faceA = m_Faces[faces[0]];
        Face& faceB = m_Faces[faces[1]];
        const int edgeA = faceA.FindEdge(a, b);
        const int edgeB = faceB.FindEdge(a, b);
        if (edgeA < 0 || edgeB < 0)
            return false;
        // Neighbour 5 met at its edge 2 is stored as 0x80000005. Edge numbers stop at 2, so a real
        // link never equals kNoNeighbour; face indices must fit in 30 bits.
        faceA.link[edgeA] = faces[1] | (uint32_t(edgeB) << 30);
        faceB.link[edgeB] = faces[0] | (uint32_t(edgeA) << 30);
    }
    return true;
}
