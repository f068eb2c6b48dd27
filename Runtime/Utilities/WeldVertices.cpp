/*
 * Merges equal positions in one pass, using a hash table with chained buckets. Kept vertices are
 * compacted to the front of the same array while remap records where each input went, and the
 * indices are rewritten last through remap. Buckets and chains hold indices of kept vertices, with
 * -1 as the end.
 */
#include "Runtime/Utilities/WeldVertices.h"
#include <cstring>
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Utilities/WeldVertices";
const size_t kMaximumVertexCount = size_t(UINT16_MAX) + 1;

uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Masking the sign bit makes -0 hash like 0 in every component.
uint32_t HashPosition(const Vector3f& p)
{
    const uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
    return (h >> 12) ^ (h >> 22) ^ h;
}

// Rounds up to a power of two, so that count - 1 works as a bit mask: 5 gives 8, and 0 gives 1.
size_t BucketCountFor(size_t vertexCount)
{
    size_t count = 1;
    while (count < vertexCount)
        count <<= 1;
    return count;
}
}

bool WeldVertices(std::vector<Vector3f>& positions, std::vector<uint16_t>& indices, std::vector<uint16_t>& remap)
{
    const size_t vertexCount = positions.size();
    if (vertexCount > kMaximumVertexCount)
    {
        ReportLogMessageString(FormatString("Can't weld %zu vertices: 16-bit indices address at most %zu.", vertexCount, kMaximumVertexCount), 0, kSourceFile, __LINE__, kLogModeError, 0);
        remap.clear();
        return false;
    }
    const size_t bucketCount = BucketCountFor(vertexCount);
    remap.resize(vertexCount);

    // Bucket heads first, then one chain link per kept vertex.
    std::vector<int32_t> table(bucketCount + vertexCount, -1);
    int32_t* buckets = table.data();
    int32_t* chain = table.data() + bucketCount;

    int32_t keptCount = 0;
    for (size_t j = 0; j < vertexCount; ++j)
    {
        // Copied because the array is compacted in place. keptCount never exceeds j, so no unread
        // vertex is overwritten: A, B, A, C becomes A, B, C with remap 0, 1, 0, 2.
        const Vector3f p = positions[j];
        const uint32_t bucket = HashPosition(p) & uint32_t(bucketCount - 1);
        int32_t match = -1;
        for (int32_t k = buckets[bucket]; k != -1; k = chain[k])
        {
            if (positions[k].x == p.x && positions[k].y == p.y && positions[k].z == p.z)
            {
                match = k;
                break;
            }
        }
        if (match != -1)
        {
            remap[j] = uint16_t(match);
            continue;
        }
        positions[keptCount] = p;
        remap[j] = uint16_t(keptCount);
        chain[keptCount] = buckets[bucket];
        buckets[bucket] = keptCount;
        ++keptCount;
    }

    // With no merges each vertex was written back onto itself, so positions are unchanged and
    // remap is the identity.
    if (size_t(keptCount) == vertexCount)
        return false;

    positions.resize(keptCount);
    // An index naming no input vertex has nothing to map to and stays as it is.
    for (uint16_t& index : indices)
    {
        if (index < vertexCount)
            index = remap[index];
    }
    return true;
}
