/*
 * Builds triangle strips greedily over an adjacency table and joins them into one. SetTriangles
 * must succeed first; StripifyTriangles then takes unused faces in order of rising degree, lets
 * BuildLongestStrip grow the best strip through each, and hands the collected strips to
 * JoinStrips. m_Tags records which faces are used up and is what keeps a face from being emitted
 * twice.
 */
#include "Runtime/Filters/Mesh/StripBuilder.h"
#include <algorithm>
#include "Runtime/Filters/Mesh/RankSorter.h"

bool StripBuilder::SetTriangles(const uint32_t* indices, uint32_t triangleCount)
{
    m_HasAdjacency = m_Adjacency.Build(indices, triangleCount);
    return m_HasAdjacency;
}

// Writes the indices to strip and the faces to faces, and answers the index count, which is two
// more than the face count. The first face is taken without looking at its tag, so a second run
// can start from a face the first has already marked.
uint32_t StripBuilder::FollowStrip(uint32_t face, uint32_t v0, uint32_t v1, uint32_t* strip, uint32_t* faces, std::vector<uint8_t>& tags, bool flip) const
{
    const std::vector<TriangleAdjacency::Face>& all = m_Adjacency.GetFaces();
    strip[0] = v0;
    strip[1] = v1;
    uint32_t length = 2;
    for (;;)
    {
        const TriangleAdjacency::Face& current = all[face];
        const uint32_t v2 = current.OppositeCorner(v0, v1);
        strip[length++] = v2;
        // The length already includes v2, so the first face, at length 3, goes to slot 0.
        faces[length - 3] = face;
        tags[face] = 1;
        const uint32_t link = current.link[current.FindEdge(v1, v2)];
        if (link == TriangleAdjacency::kNoNeighbour)
            break;
        // Every second triangle of a strip is wound in reverse, so the direction expected of the
        // shared edge alternates.
        flip = !flip;
        const uint32_t neighbour = link & TriangleAdjacency::kFaceMask;
        // The neighbour continues the strip only when its winding runs the shared edge the right way.
        const bool continues = flip ? all[neighbour].HasDirectedEdge(v2, v1) : all[neighbour].HasDirectedEdge(v1, v2);
        if (tags[neighbour] != 0 || !continues)
            break;
        v0 = v1;
        v1 = v2;
        face = neighbour;
    }
    return length;
}

uint32_t StripBuilder::BuildLongestStrip(uint32_t startFace)
{
    const uint32_t faceCount = uint32_t(m_Adjacency.GetFaces().size());
    const uint32_t* r = m_Adjacency.GetFaces()[startFace].ref;
    // The three edges of the start face, each in the direction of its winding.
    const uint32_t starts[3][2] = {{r[0], r[1]}, {r[2], r[0]}, {r[1], r[2]}};

    std::vector<uint32_t> bestStrip;
    std::vector<uint32_t> bestFaces;
    uint32_t bestLength = 0;
    uint32_t bestFirstRun = 0;
    for (const auto& start : starts)
    {
        // Room for every face in one strip, which needs faceCount + 2 indices.
        std::vector<uint32_t> strip(faceCount + 5, 0xffffffffu);
        std::vector<uint32_t> faces(faceCount + 2, 0xffffffffu);
        // Each attempt marks a copy; only the winner's faces are entered in m_Tags below.
        std::vector<uint8_t> tags = m_Tags;
        const uint32_t n1 = FollowStrip(startFace, start[0], start[1], strip.data(), faces.data(), tags, false);
        std::reverse(strip.begin(), strip.begin() + n1);
        std::reverse(faces.begin(), faces.begin() + (n1 - 2));
        // Extends the strip beyond the start face the other way.
        const uint32_t n2 = FollowStrip(startFace, strip[n1 - 3], strip[n1 - 2], strip.data() + n1 - 3, faces.data() + n1 - 3, tags, true);
        const uint32_t length = n1 - 3 + n2;
        if (length > bestLength)
        {
            bestLength = length;
            bestFirstRun = n1;
            bestStrip.swap(strip);
            bestFaces.swap(faces);
        }
    }

    const uint32_t faceTotal = bestLength - 2;
    for (uint32_t f = 0; f < faceTotal; ++f)
        m_Tags[bestFaces[f]] = 1;

    uint32_t length = bestLength;
    // A reversed first run leaves the start face wound backwards: turn the strip round.
    if ((bestFirstRun & 1) != 0)
    {
        // Swapping the middle indices turns one or two triangles without an extra index: a b c d
        // becomes a c b d.
        if (length == 3 || length == 4)
            std::swap(bestStrip[1], bestStrip[2]);
        else
        {
            // Reversal alone turns the winding when the length is odd. With an even length each
            // triangle also changes between even and odd places, which undoes the turn, so the
            // first index is doubled to shift them back.
            std::reverse(bestStrip.begin(), bestStrip.begin() + length);
            if (((length - bestFirstRun) & 1) != 0)
            {
                bestStrip.insert(bestStrip.begin(), bestStrip[0]);
                ++length;
            }
        }
    }
    m_StripIndices.Append(bestStrip.data(), length);
    m_StripLengths.Append(length);
    return faceTotal;
}

void StripBuilder::JoinStrips(Result& result)
{
    const uint32_t* strip = result.indices;
    uint32_t previousLast = 0;
    m_JoinedLength = 0;
    for (uint32_t s = 0; s < result.stripCount; ++s)
    {
        const uint32_t* indices = strip;
        uint32_t length = result.lengths[s];
        strip += length;
        if (s > 0)
        {
            // Repeating the last index and the next strip's first one makes only degenerate
            // triangles between the two strips.
            m_Joined.Append(previousLast);
            m_Joined.Append(indices[0]);
            m_JoinedLength += 2;
            // A strip must start at an even place to keep its winding. After 0 1 2 the bridge to 3
            // 4 5 gives 0 1 2 2 3, five indices, so 3 is added once more and the strip starts at
            // place 6.
            if ((m_JoinedLength & 1) != 0)
            {
                if (indices[0] != indices[1])
                {
                    m_Joined.Append(indices[0]);
                    ++m_JoinedLength;
                }
                else
                {
                    // This strip already opens with a doubled index; dropping one shifts the
                    // parity as well as adding one would.
                    ++indices;
                    --length;
                }
            }
        }
        m_Joined.Append(indices, length);
        m_JoinedLength += length;
        previousLast = indices[length - 1];
    }
    result.stripCount = 1;
    result.lengths = &m_JoinedLength;
    result.indices = m_Joined.Flatten();
}

bool StripBuilder::StripifyTriangles(Result& result)
{
    if (!m_HasAdjacency)
        return false;
    const std::vector<TriangleAdjacency::Face>& faces = m_Adjacency.GetFaces();
    const uint32_t faceCount = uint32_t(faces.size());
    m_Tags.assign(faceCount, 0);
    std::vector<uint32_t> degrees(faceCount);
    for (uint32_t f = 0; f < faceCount; ++f)
        degrees[f] = uint32_t(faces[f].Degree());

    // Least connected faces first, ties by face index.
    RankSorter sorter;
    // A new sorter starts from ranks 0, 1, 2 and so on, and its sort is stable, hence the tie
    // order.
    sorter.Sort(degrees.data(), faceCount, true);
    const uint32_t* order = sorter.GetRanks();

    uint32_t done = 0;
    uint32_t next = 0;
    m_StripCount = 0;
    while (done < faceCount)
    {
        // While done is below faceCount an untagged face remains, so the scan ends; tags are never
        // cleared in this loop, so next need not go back.
        while (m_Tags[order[next]] != 0)
            ++next;
        done += BuildLongestStrip(order[next]);
        ++m_StripCount;
    }
    result.stripCount = m_StripCount;
    result.lengths = m_StripLengths.Flatten();
    result.indices = m_StripIndices.Flatten();
    // JoinStrips sets the strip count to 1 whatever it is given, so an empty result must not reach
    // it.
    if (m_StripCount != 0)
        JoinStrips(result);
    return true;
}
