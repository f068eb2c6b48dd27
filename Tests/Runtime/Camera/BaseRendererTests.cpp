/*
 * Tests two pieces of renderer state through TestRenderer: the lightmap index with its limits, and
 * the cached world bounds.
 */
#include <gtest/gtest.h>
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TestRenderer.h"

TEST(BaseRenderer, LightmapIndexKeepsNoneAndRejectsLargeValues)
{
    struct Case
    {
        int index;
        int stored;
        bool lightmapped;
        bool error;
    };
    // 254 is stored as given but does not count as lightmapped. 256 and -7 are stored as -1 with
    // an error, while -1 itself is accepted quietly.
    const Case cases[] = {
        {-1, -1, false, false},
        {0, 0, true, false},
        {253, 253, true, false},
        {254, 254, false, false},
        {256, -1, false, true},
        {-7, -1, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        TestRenderer renderer;
        // Starting from 5 tells a rejected value that resets the index to -1 from one that leaves
        // it unchanged.
        renderer.SetLightmapIndexInt(5);
        LogCapture log;
        renderer.SetLightmapIndexInt(c.index);
        EXPECT_EQ(renderer.GetLightmapIndexInt(), c.stored);
        EXPECT_EQ(renderer.IsLightmapped(), c.lightmapped);
        EXPECT_EQ(log.Messages(), c.error ? std::vector<std::string>{"Lightmap index must be less than 256"} : std::vector<std::string>{});
    }
}

TEST(BaseRenderer, CachedBoundsRefreshOnlyAfterAChange)
{
    TestRenderer renderer(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(renderer.CachedWorldBounds().m_Center, Vector3f(1, 2, 3));
    renderer.CachedWorldBounds();
    // Two reads cost one update; the second is served from the cache, and only SetBounds below
    // forces another.
    EXPECT_EQ(renderer.transformUpdates, 1);
    renderer.SetBounds(AABB(Vector3f(4, 5, 6), Vector3f(1, 1, 1)));
    EXPECT_EQ(renderer.CachedWorldBounds().m_Center, Vector3f(4, 5, 6));
    EXPECT_EQ(renderer.transformUpdates, 2);
}
