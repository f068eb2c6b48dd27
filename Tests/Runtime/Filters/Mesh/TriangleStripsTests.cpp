/*
 * Covers turning triangle lists into strips and back, together with two parts used on their own:
 * StripBuilder's joining of strips and the RankSorter radix sort. Small cases spell out the exact
 * indices expected. The last test builds random grids, stripifies them and expands the strip
 * again, then compares triangles as a set with counts, since a strip may change their order and
 * first corner but not their winding.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <map>
#include <random>
#include "Runtime/Filters/Mesh/RankSorter.h"
#include "Runtime/Filters/Mesh/StripBuilder.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"

namespace
{
typedef std::array<uint32_t, 3> Triangle;

// Narrows the indices to 16 bits for AppendDestripified, so they must stay below 65536. The
// largest grid here has 8 * 7 = 56 vertices.
std::vector<uint32_t> Destripified(const std::vector<uint32_t>& strip)
{
    std::vector<uint16_t> narrow(strip.begin(), strip.end());
    std::vector<uint32_t> triangles;
    AppendDestripified(narrow.data(), int(narrow.size()), triangles);
    return triangles;
}

// The same triangle with the same winding compares equal whatever corner comes first.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotates, never swaps: (2, 0, 1) becomes (0, 1, 2), while the reversed (0, 2, 1) stays
    // as it is and so compares different.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Counts instead of a plain set, so a triangle that comes out twice is noticed as well as one that
// is lost.
std::map<Triangle, int> TriangleCounts(const std::vector<uint32_t>& list)
{
    std::map<Triangle, int> counts;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        ++counts[Canonical(list[i], list[i + 1], list[i + 2])];
    return counts;
}
}

TEST(TriangleStrips, DestripifyDropsDegenerateTrianglesAndKeepsWinding)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
    };
    // Odd positions in a strip have their first two corners swapped: in 0 1 2 3 the second
    // triangle comes out as 2 1 3. Dropped triangles still count towards the position, so in the
    // second case 2 3 4 sits at position 3 and becomes 3 2 4.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1, 1, 2}, {}},
        {{0, 1}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        // A strip of n indices yields fewer than 3n list indices. The extra element keeps the
        // buffer non-empty for the empty strip.
        std::vector<uint16_t> out(c.strip.size() * 3 + 1, 0xffff);
        const int written = Destripify(c.strip.data(), int(c.strip.size()), out.data());
        // The return value counts indices, not triangles.
        out.resize(size_t(written));
        EXPECT_EQ(c.triangles, out);
        EXPECT_EQ(int(c.triangles.size() / 3), CountTrianglesInStrip(c.strip.data(), int(c.strip.size())));
    }
}

TEST(TriangleStrips, StripifyOfOneTriangleAndOfTwoApart)
{
    std::vector<uint32_t> strip;
    const uint32_t one[] = {0, 1, 2};
    ASSERT_EQ(1, Stripify(one, 3, strip));
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), strip);
    EXPECT_EQ(strip.size(), strip.capacity());

    const uint32_t two[] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(1, Stripify(two, 6, strip));
    // The repeated 1 and 5 form only degenerate triangles. The second real triangle, 5 3 4, starts
    // at position 6, which is even, so it keeps the winding of 3 4 5.
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1, 1, 5, 5, 5, 3, 4}), strip);
}

TEST(TriangleStrips, JoiningPadsToKeepTheNextStripsWinding)
{
    struct Case
    {
        std::vector<uint32_t> lengths;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> joined;
    };
    const uint32_t a = 10, b = 11, c = 12, d = 13, e = 14, f = 15;
    // Joining repeats the last index of one strip and the first of the next. After 3 indices that
    // would start the next strip at position 5, so one more d moves it to 6. The second case's
    // strip already begins with d twice, and one added c puts it at 4. After 4 indices the two
    // repeats already reach 6.
    const Case cases[] = {
        {{3, 3}, {a, b, c, d, e, f}, {a, b, c, c, d, d, d, e, f}},
        {{3, 4}, {a, b, c, d, d, e, f}, {a, b, c, c, d, d, e, f}},
        {{4, 3}, {a, b, c, d, d, e, f}, {a, b, c, d, d, d, d, e, f}},
    };
    for (const Case& k : cases)
    {
        StripBuilder builder;
        StripBuilder::Result result;
        result.stripCount = uint32_t(k.lengths.size());
        result.lengths = k.lengths.data();
        result.indices = k.indices.data();
        builder.JoinStrips(result);
        ASSERT_EQ(1u, result.stripCount);
        EXPECT_EQ(k.joined, std::vector<uint32_t>(result.indices, result.indices + result.lengths[0]));
    }
}

TEST(TriangleStrips, StripifyRefusesNonManifoldAndDegenerateLists)
{
    // A marker that must survive, showing that a refused list leaves the caller's strip untouched.
    const std::vector<uint32_t> kept{7, 7, 7};
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
    };
    // The first list uses the edge between 0 and 1 in all three faces; the last has too few
    // indices for a triangle.
    const Case cases[] = {
        {"three faces on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}},
        {"a degenerate triangle", {0, 1, 2, 2, 1, 1}},
        {"no triangle", {0, 1}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> strip = kept;
        EXPECT_EQ(0, Stripify(c.list.data(), int(c.list.size()), strip)) << c.name;
        EXPECT_EQ(kept, strip) << c.name;
    }
}

TEST(TriangleStrips, RankSorterOrdersSignedKeysStablyAndSkipsWorkItNeedsNot)
{
    RankSorter sorter;
    const uint32_t signedKeys[] = {5, uint32_t(-3), 0, uint32_t(-3), 0x7fffffff, uint32_t(-100)};
    sorter.Sort(signedKeys, 6, true);
    // Ranks are positions in the input, smallest key first. The two keys of -3 keep their input
    // order, 1 before 3.
    const std::vector<uint32_t> expected{5, 1, 3, 2, 0, 4};
    EXPECT_EQ(expected, std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + 6));

    // The same keys unsigned: the negative ones are the largest.
    RankSorter unsignedSorter;
    unsignedSorter.Sort(signedKeys, 6, false);
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 4, 5, 1, 3}), std::vector<uint32_t>(unsignedSorter.GetRanks(), unsignedSorter.GetRanks() + 6));

    // Keys differing only in their low byte take one pass; ordered keys none.
    const uint32_t lowByteOnly[] = {0x1200003, 0x1200001, 0x1200002};
    RankSorter low;
    low.Sort(lowByteOnly, 3, false);
    EXPECT_EQ(1, low.GetLastPassCount());
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), std::vector<uint32_t>(low.GetRanks(), low.GetRanks() + 3));
    // The sorter starts from the ranks of the previous call, which already put these keys in
    // order.
    low.Sort(lowByteOnly, 3, false);
    EXPECT_EQ(0, low.GetLastPassCount());

    // A shorter call starts from its own keys, not from the longer call's ranks.
    const uint32_t fewer[] = {9, 4};
    low.Sort(fewer, 2, false);
    EXPECT_EQ((std::vector<uint32_t>{1, 0}), std::vector<uint32_t>(low.GetRanks(), low.GetRanks() + 2));
}

TEST(TriangleStrips, JoinedStripOfAManifoldGridHoldsEachTriangleOnceWithItsWinding)
{
    std::mt19937 random(38);
    for (int round = 0; round < 60; ++round)
    {
        const int width = 1 + int(random() % 7), height = 1 + int(random() % 6);
        std::vector<uint32_t> list;
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                // A row has width + 1 vertices. With width 2, cell (1, 1) has v00 = 4, v10 = 5,
                // v01 = 7 and v11 = 8.
                const uint32_t v00 = uint32_t(y * (width + 1) + x), v10 = v00 + 1, v01 = v00 + uint32_t(width) + 1, v11 = v01 + 1;
                // Either diagonal splits the cell. Both splits wind the same way, so neighbours
                // run along a shared edge in opposite directions.
                std::vector<Triangle> quad = (random() & 1) != 0 ? std::vector<Triangle>{{v00, v10, v11}, {v00, v11, v01}} : std::vector<Triangle>{{v00, v10, v01}, {v10, v11, v01}};
                for (Triangle t : quad)
                {
                    // Holes keep the grid manifold; corners start anywhere.
                    if (random() % 5 == 0)
                        continue;
                    std::rotate(t.begin(), t.begin() + random() % 3, t.end());
                    list.insert(list.end(), t.begin(), t.end());
                }
            }
        }
        // On a tiny grid every triangle may have been left out, and there is then nothing to
        // stripify.
        if (list.empty())
            continue;
        std::vector<uint32_t> strip;
        ASSERT_EQ(1, Stripify(list.data(), int(list.size()), strip)) << round;
        EXPECT_EQ(TriangleCounts(list), TriangleCounts(Destripified(strip))) << round;
    }
}
