/*
 * Checks the halo records and the vertex strip made from them, all in memory and without a
 * graphics device. The tests add records through the fixture, have the manager write a strip into
 * a buffer of the capacity it asks for, and look at single vertices. A drawn halo takes 21
 * vertices, and the number the manager returns counts halos, not vertices.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/HaloManager.h"

namespace
{
// Camera space is world space mirrored in z: the camera looks down world +z.
const Matrix4x4f& WorldToCamera()
{
    static const Matrix4x4f matrix = [] {
        Matrix4x4f m = Matrix4x4f::identity;
        // Flips z, so a halo at world depth 10 has camera z = -10.
        m.m_Data[10] = -1.0F;
        return m;
    }();
    return matrix;
}

struct HaloFixture
{
    HaloManager manager{kMemBaseObject, kCreationModeNormal};

    int Add(const Vector3f& position, float size, uint32_t layers = 1, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 255))
    {
        const int handle = manager.AddHalo();
        manager.UpdateHalo(handle, position, color, size, layers);
        return handle;
    }
    // The buffer is sized for the capacity, which does not depend on the mask, and is then cut to
    // the halos really written.
    std::vector<HaloVertex> Strip(uint32_t cullingMask, int& written)
    {
        std::vector<HaloVertex> vertices(manager.GetStripVertexCapacity());
        written = manager.WriteStrip(WorldToCamera(), cullingMask, vertices.data());
        vertices.resize(size_t(written) * kHaloVertexCount);
        return vertices;
    }
};
}

TEST(Halos, HandlesGrowFromTheLastRecordAndDeletionKeepsTheOrder)
{
    HaloFixture halos;
    EXPECT_EQ(halos.manager.AddHalo(), 1);
    EXPECT_EQ(halos.manager.AddHalo(), 2);
    EXPECT_EQ(halos.manager.AddHalo(), 3);
    halos.manager.DeleteHalo(2);
    ASSERT_EQ(halos.manager.GetHalos().size(), 2u);
    EXPECT_EQ(halos.manager.GetHalos()[0].handle, 1);
    EXPECT_EQ(halos.manager.GetHalos()[1].handle, 3);
    // A new handle is the last record's plus one: 3 + 1 = 4. With 4 deleted the last record is 3
    // again, so 4 is handed out a second time.
    EXPECT_EQ(halos.manager.AddHalo(), 4);
    halos.manager.DeleteHalo(4);
    EXPECT_EQ(halos.manager.AddHalo(), 4);
    // A record starts black, opaque, of size 1 on layer 0; an unknown handle changes nothing.
    const HaloRecord& fresh = halos.manager.GetHalos().back();
    EXPECT_EQ(fresh.color.a, 255);
    EXPECT_EQ(fresh.size, 1.0F);
    EXPECT_EQ(fresh.layers, 1u);
    halos.manager.UpdateHalo(99, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 9.0F, 8);
    EXPECT_EQ(halos.manager.GetHalos().back().size, 1.0F);
}

TEST(Halos, DepthDecidesWhetherAndHowBrightlyAHaloIsDrawn)
{
    struct Case
    {
        const char* what;
        float depth;
        int drawn;
        uint8_t red;
    };
    // Size 2, red 200: fades between 4 and 2 units in front of the camera.
    const Case cases[] = {
        {"well in front", 10.0F, 1, 200},
        {"at two radii", 4.0F, 1, 200},
        {"at 1.5 radii, g = 128", 3.0F, 1, uint8_t((200 * 128) >> 8)},
        {"at one radius", 2.0F, 1, 0},
        {"nearer than one radius", 1.5F, 0, 0},
        {"behind", -5.0F, 0, 0},
    };
    for (const Case& c : cases)
    {
        HaloFixture halos;
        halos.Add(Vector3f(1, 1, c.depth), 2.0F);
        int written = 0;
        const std::vector<HaloVertex> strip = halos.Strip(1, written);
        ASSERT_EQ(written, c.drawn) << c.what;
        // An empty strip has no vertices to look at.
        if (written == 0)
            continue;
        EXPECT_EQ(strip[0].color.r, c.red) << c.what;
        EXPECT_EQ(strip[20].color.r, c.red) << c.what;
    }
}

TEST(Halos, AStripJoinsFansAroundRaisedCentresThroughDoubledEnds)
{
    HaloFixture halos;
    halos.Add(Vector3f(1, 2, 10), 2.0F);
    halos.Add(Vector3f(-3, 0, 20), 1.0F, 4);
    halos.Add(Vector3f(0, 0, 10), 1.0F, 2);
    int written = 0;
    // The camera does not see layer 1 (mask 2).
    const std::vector<HaloVertex> strip = halos.Strip(1 | 4, written);
    ASSERT_EQ(written, 2);
    ASSERT_EQ(strip.size(), 42u);
    // The centre is moved towards the camera by a third of the size, from -10 to about -9.33.
    const Vector3f centre(1, 2, -10 + 0.333F * 2);
    // Copies of the centre; the pairs at 0, 1 and 19, 20 make triangles without area, which join
    // one fan to the next.
    for (int k : {0, 1, 3, 19, 20})
    {
        EXPECT_FLOAT_EQ(strip[size_t(k)].position.z, centre.z) << k;
        EXPECT_FLOAT_EQ(strip[size_t(k)].u, 0.5F) << k;
    }
    // Vertex 5 (index 4): the lower left corner, at the halo's own depth.
    EXPECT_FLOAT_EQ(strip[4].position.x, -1.0F);
    EXPECT_FLOAT_EQ(strip[4].position.y, 0.0F);
    EXPECT_FLOAT_EQ(strip[4].position.z, -10.0F);
    EXPECT_FLOAT_EQ(strip[4].u, 0.0F);
    EXPECT_FLOAT_EQ(strip[4].v, 0.0F);
    // The rim ends where it began, closing the fan.
    EXPECT_FLOAT_EQ(strip[2].position.x, strip[18].position.x);
    // The second halo's first vertex, again its centre.
    EXPECT_FLOAT_EQ(strip[21].position.x, -3.0F);
}

TEST(Halos, OnlyTheFirst3120RecordsAreDrawn)
{
    HaloFixture halos;
    for (int i = 0; i < 3121; ++i)
        halos.Add(Vector3f(0, 0, 10), 1.0F);
    // 3120 * 21 = 65520 still fits 16-bit indices; one more halo would need 65541.
    EXPECT_EQ(halos.manager.GetStripVertexCapacity(), 3120u * 21u);
    EXPECT_LT(halos.manager.GetStripVertexCapacity(), 65536u);
    int written = 0;
    halos.Strip(1, written);
    EXPECT_EQ(written, 3120);
}
