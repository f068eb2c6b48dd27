#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Filters/Mesh/PackedBitVector.h"

TEST(PackedBitVector, FloatsKeepTheirEndsAndAdjustBitsToTheRange)
{
    const float ends[] = {0.0F, 1.0F, 0.3F};
    PackedFloatVector vector;
    PackFloats(vector, ends, 1, 4, 3, 20, false);
    EXPECT_EQ(20, vector.m_BitSize);
    EXPECT_EQ(8u, vector.m_Data.size());
    float out[3];
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(0.0F, out[0]);
    EXPECT_EQ(1.0F, out[1]);
    EXPECT_NEAR(0.3F, out[2], 1.0F / float((1 << 20) - 1));

    struct Case
    {
        float low, high;
        int bits;
    };
    const Case cases[] = {{0.0F, 3.99F, 18}, {0.0F, 0.5F, 15}, {0.25F, 0.25F, 16}};
    for (const Case& c : cases)
    {
        const float uvs[4] = {c.low, c.high, c.high, c.low};
        PackedFloatVector uv;
        PackFloats(uv, uvs, 2, 8, 2, 16, true);
        EXPECT_EQ(c.bits, uv.m_BitSize) << c.high;
        float back[4];
        UnpackFloats(uv, back, 2, 8);
        EXPECT_NEAR(c.high, back[1], (c.high - c.low) / 65535.0F + 1e-7F);
        if (c.low == c.high)
            EXPECT_EQ(c.low, back[3]);
    }
}

TEST(PackedBitVector, FloatsWithoutBitsOrRangeUnpackToTheirStart)
{
    PackedFloatVector vector;
    vector.m_NumItems = 2;
    vector.m_Start = 7.5F;
    vector.m_Range = 0.0F;
    vector.m_BitSize = 4;
    vector.m_Data = {0xff};
    float out[2] = {1, 1};
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(7.5F, out[0]);
    vector.m_Range = 2.0F;
    vector.m_BitSize = 0;
    UnpackFloats(vector, out, 1, 4);
    EXPECT_EQ(7.5F, out[1]);
}

TEST(PackedBitVector, IntsTakeTheWidthOfTheLargestValue)
{
    struct Case
    {
        std::vector<uint32_t> values;
        int bits;
        size_t bytes;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 2, 1},
        {{0, 0, 0}, 0, 0},
        {{0x80000001u, 5}, 32, 8},
        {{0xffffffffu}, 32, 4},
    };
    for (const Case& c : cases)
    {
        PackedIntVector vector;
        PackInts(vector, c.values.data(), int(c.values.size()));
        EXPECT_EQ(c.bits, vector.m_BitSize) << c.values[0];
        EXPECT_EQ(c.bytes, vector.m_Data.size()) << c.values[0];
        std::vector<uint32_t> back(c.values.size());
        UnpackInts(vector, back.data());
        EXPECT_EQ(c.values, back);
    }
}

TEST(PackedBitVector, QuaternionsStoreTheirLargestComponentInTheHeader)
{
    const Quaternionf quaternions[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0.5F, -0.5F, 0.5F, 0.5F}};
    PackedQuatVector vector;
    PackQuats(vector, quaternions, 3);
    EXPECT_EQ(12u, vector.m_Data.size());
    EXPECT_EQ(3, vector.m_Data[0] & 7);
    EXPECT_EQ(7, vector.m_Data[4] & 7);
    Quaternionf back[3];
    UnpackQuats(vector, back);
    EXPECT_NEAR(1.0F, back[0].w, 1e-4F);
    EXPECT_NEAR(-1.0F, back[1].w, 1e-4F);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(quaternions[2][c], back[2][c], 4e-3F) << c;
    EXPECT_FALSE(std::isnan(back[2].x));
}

TEST(PackedBitVector, RoundingPastOneGivesALargestComponentOfZero)
{
    // Three components stored at their maximum: their squares sum past 1.
    PackedQuatVector vector;
    vector.m_NumItems = 1;
    vector.m_Data = {0xfb, 0xff, 0xff, 0xff};
    Quaternionf back;
    UnpackQuats(vector, &back);
    EXPECT_EQ(0.0F, back.w);
}

TEST(PackedBitVector, ValuesThatAreNotNumbersPackAsTheStart)
{
    const float values[] = {NAN, 1.0F, 3.0F};
    PackedFloatVector vector;
    PackFloats(vector, values, 1, 4, 3, 8, true);
    float back[3];
    UnpackFloats(vector, back, 1, 4);
    EXPECT_EQ(1.0F, back[0]);
    EXPECT_EQ(3.0F, back[2]);

    const float unbounded[] = {-INFINITY, 0.0F, INFINITY};
    PackFloats(vector, unbounded, 1, 4, 3, 8, true);
    EXPECT_EQ(8, vector.m_BitSize);
}
