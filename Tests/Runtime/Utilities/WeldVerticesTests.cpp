/*
 * Checks a function that merges vertices with equal positions, in place, and rewrites the index
 * list to match. The first copy of a position is kept and the survivors keep their order; remap
 * gets the new index of each old vertex. The return value tells whether anything was merged. The
 * tests cover a small table, a large grid and the limit of 16-bit indices.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Utilities/WeldVertices.h"
#include "Support/LogCapture.h"

namespace
{
const Vector3f kA(1, 2, 3);
const Vector3f kB(4, 5, 6);
const Vector3f kC(-1, 0.5f, 7);

struct WeldCase
{
    const char* name;
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    bool welded;
    std::vector<Vector3f> expectedPositions;
    std::vector<uint16_t> expectedIndices;
    std::vector<uint16_t> expectedRemap;
};
}

TEST(WeldVerticesTests, Cases)
{
    const float nan = std::nanf("");
    // In the first row vertex 2 equals vertex 0, so it maps to 0 and kC moves down from 3 to 2,
    // which turns indices 0, 1, 2, 3, 2, 1 into 0, 1, 0, 2, 0, 1. The signed zeros have different
    // bits but compare equal, so a lookup by raw bytes would miss them. Index 5 names no vertex,
    // so remap has no entry for it.
    const std::vector<WeldCase> cases = {
        {"duplicate merged, indices longer than vertices", {kA, kB, kA, kC}, {0, 1, 2, 3, 2, 1}, true,
         {kA, kB, kC}, {0, 1, 0, 2, 0, 1}, {0, 1, 0, 2}},
        {"distinct positions untouched", {kA, kB, kC}, {2, 1, 0}, false,
         {kA, kB, kC}, {2, 1, 0}, {0, 1, 2}},
        {"signed zeros merge", {Vector3f(0, 0, 0), Vector3f(-0.0f, -0.0f, -0.0f)}, {1, 0}, true,
         {Vector3f(0, 0, 0)}, {0, 0}, {0, 0}},
        {"empty", {}, {}, false, {}, {}, {}},
        {"index naming no vertex kept", {kA, kA}, {0, 5, 1}, true, {kA}, {0, 5, 0}, {0, 0}},
        {"all equal", {kB, kB, kB}, {0, 1, 2}, true, {kB}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const WeldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector3f> positions = c.positions;
        std::vector<uint16_t> indices = c.indices;
        std::vector<uint16_t> remap;
        EXPECT_EQ(WeldVertices(positions, indices, remap), c.welded);
        EXPECT_EQ(positions, c.expectedPositions);
        EXPECT_EQ(indices, c.expectedIndices);
        EXPECT_EQ(remap, c.expectedRemap);
    }

    // NaN never equals anything, itself included.
    std::vector<Vector3f> positions = {Vector3f(nan, 0, 0), Vector3f(nan, 0, 0)};
    std::vector<uint16_t> indices = {0, 1};
    std::vector<uint16_t> remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(positions.size(), 2u);
}

TEST(WeldVerticesTests, ManyVerticesSharingBucketsKeepFirstAppearanceOrder)
{
    // A grid repeated twice: every second-round vertex maps to its first copy.
    std::vector<Vector3f> positions;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 1000; ++i)
            positions.push_back(Vector3f(float(i % 10), float(i / 10), 0.25f));
    // Position 999 lies at (9, 99) and its copy is vertex 1999, so 1999 becomes 999; 1000 is the
    // copy of 0.
    std::vector<uint16_t> indices = {1999, 0, 1000, 999};
    std::vector<uint16_t> remap;
    ASSERT_TRUE(WeldVertices(positions, indices, remap));
    ASSERT_EQ(positions.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(remap[i], i);
        EXPECT_EQ(remap[1000 + i], i);
    }
    EXPECT_EQ(positions[999], Vector3f(9, 99, 0.25f));
    EXPECT_EQ(indices, (std::vector<uint16_t>{999, 0, 0, 999}));
}

TEST(WeldVerticesTests, MoreVerticesThanSixteenBitIndicesAddressAreRefused)
{
    // Distinct vertices but for the last, a copy of the first: without the limit
    // its index would wrap to 0 and 65536 vertices would weld like 65537.
    struct Case { size_t count; bool welded; std::vector<uint16_t> indices; std::vector<std::string> messages; };
    // 65536 vertices use indices 0 to 65535 and still fit: the last one, a copy of the first, is
    // merged and index 65535 becomes 0. One more vertex is refused, which leaves positions and
    // indices alone, remap empty and one message in the log.
    const Case cases[] = {
        {65536, true, {0, 0}, {}},
        {65537, false, {0, 65535}, {"Can't weld 65537 vertices: 16-bit indices address at most 65536."}},
    };
    for (const Case& c : cases)
    {
        std::vector<Vector3f> positions;
        for (size_t i = 0; i + 1 < c.count; ++i)
            positions.push_back(Vector3f(float(i), 0, 0));
        positions.push_back(Vector3f(0, 0, 0));
        std::vector<uint16_t> indices = {0, 65535};
        std::vector<uint16_t> remap;
        LogCapture log;
        EXPECT_EQ(WeldVertices(positions, indices, remap), c.welded) << c.count;
        EXPECT_EQ(indices, c.indices) << c.count;
        EXPECT_EQ(remap.size(), c.welded ? c.count : 0u) << c.count;
        EXPECT_EQ(positions.size(), c.welded ? c.count - 1 : c.count) << c.count;
        EXPECT_EQ(log.Messages(), c.messages) << c.count;
    }
}
