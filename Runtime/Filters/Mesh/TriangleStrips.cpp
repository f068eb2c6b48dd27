/*
 * Converts between triangle strips and triangle lists. The destripping functions share one
 * template that drops degenerate triangles and evens out the winding, while Stripify hands the
 * list to StripBuilder and accepts only a result of one strip.
 */
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Runtime/Filters/Mesh/StripBuilder.h"

namespace
{
template<class Out>
int DestripifyInto(const uint16_t* strip, int count, Out* triangles)
{
    int written = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || a == c || b == c)
            continue;
        // Parity comes from the position in the strip, so skipped degenerates still count. The
        // strip 0 1 2 3 gives 0 1 2 and then 2 1 3.
        const bool odd = (i & 1) != 0;
        triangles[written++] = odd ? b : a;
        triangles[written++] = odd ? a : b;
        triangles[written++] = c;
    }
    return written;
}
}

int CountTrianglesInStrip(const uint16_t* strip, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        triangles += (a != b && a != c && b != c) ? 1 : 0;
    }
    return triangles;
}

int Destripify(const uint16_t* strip, int count, uint16_t* triangles)
{
    return DestripifyInto(strip, count, triangles);
}

int DestripifyToUInt32(const uint16_t* strip, int count, uint32_t* triangles)
{
    return DestripifyInto(strip, count, triangles);
}

void AppendDestripified(const uint16_t* strip, int count, std::vector<uint32_t>& triangles)
{
    const size_t start = triangles.size();
    // The count uses the same degenerate test as DestripifyInto, so the new space is filled
    // exactly.
    triangles.resize(start + size_t(CountTrianglesInStrip(strip, count)) * 3);
    DestripifyInto(strip, count, triangles.data() + start);
}

int Stripify(const uint32_t* triangles, int indexCount, std::vector<uint32_t>& strip)
{
    StripBuilder builder;
    StripBuilder::Result result;
    if (indexCount < 3 || !builder.SetTriangles(triangles, uint32_t(indexCount / 3)) || !builder.StripifyTriangles(result) || result.stripCount != 1)
        return 0;
    // Swapping in a fresh vector drops the old storage; assigning could keep a larger capacity.
    std::vector<uint32_t> joined(result.indices, result.indices + result.lengths[0]);
    strip.swap(joined);
    return 1;
}
