/*
 * Checks height lookups on a small grid: samples by index, which clamp at the edges, and
 * interpolated heights at positions from 0 to 1 across the map.
 */
#include <gtest/gtest.h>
#include "Runtime/Terrain/Heightmap.h"

namespace
{
// 3 x 2 samples: x = 0, 1, 2 along width, z = 0, 1 along depth.
Heightmap SmallMap()
{
    Heightmap map(3, 2, Vector3f(2.0F, 10.0F, 4.0F));
    // 32766 stands for the full height of 10, so 6553 gives about 2.
    const int16_t samples[3][2] = {{0, 3276}, {6553, 9830}, {16383, 32766}};
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 2; ++z)
            map.SetSample(x, z, samples[x][z]);
    return map;
}

TEST(Heightmap, SamplesClampToTheNearestEdge)
{
    const Heightmap map = SmallMap();
    EXPECT_EQ(map.GetHeight(2, 1), 10.0F) << "the largest sample is the scale's height";
    struct Case
    {
        int x, z;
        int insideX, insideZ;
    };
    // Each axis clamps by itself: (-1, 9) becomes (0, 1).
    const Case cases[] = {{-5, 0, 0, 0}, {7, 0, 2, 0}, {1, -1, 1, 0}, {1, 9, 1, 1}, {-1, 9, 0, 1}, {9, 9, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(map.GetHeight(c.x, c.z), map.GetHeight(c.insideX, c.insideZ)) << c.x << ", " << c.z;
    EXPECT_NEAR(map.GetHeight(1, 0), 2.0F, 1e-3F);

    const Vector3f size = map.GetSize();
    // Size counts the gaps between samples: (3 - 1) * 2 along x and (2 - 1) * 4 along z.
    EXPECT_EQ(size.x, 4.0F);
    EXPECT_EQ(size.y, 10.0F);
    EXPECT_EQ(size.z, 4.0F);
    EXPECT_EQ(Heightmap(0, 0, Vector3f(1, 1, 1)).GetHeight(0, 0), 0.0F);
}

TEST(Heightmap, InterpolationFollowsTheCellsTwoTriangles)
{
    const Heightmap map = SmallMap();
    EXPECT_EQ(map.GetInterpolatedHeight(1.0F, 1.0F), map.GetHeight(2, 1)) << "the far corner";
    EXPECT_EQ(map.GetInterpolatedHeight(0.0F, 0.0F), map.GetHeight(0, 0));
    EXPECT_NEAR(map.GetInterpolatedHeight(0.5F, 0.0F), map.GetHeight(1, 0), 1e-4F);
    // In cell (0, 0): fx 0.5, fz 0.25 lies below the diagonal, fx 0.25, fz 0.5 above it.
    const float h00 = map.GetHeight(0, 0), h10 = map.GetHeight(1, 0), h01 = map.GetHeight(0, 1), h11 = map.GetHeight(1, 1);
    // 0.25 across two cells gives fx 0.5, and 0.25 across one gives fz 0.25. This triangle uses
    // h00, h10 and h11; the other uses h01 in place of h10.
    EXPECT_NEAR(map.GetInterpolatedHeight(0.25F, 0.25F), h00 + 0.5F * (h10 - h00) + 0.25F * (h11 - h10), 1e-4F);
    EXPECT_NEAR(map.GetInterpolatedHeight(0.125F, 0.5F), h00 + 0.25F * (h11 - h01) + 0.5F * (h01 - h00), 1e-4F);
}
} // namespace
