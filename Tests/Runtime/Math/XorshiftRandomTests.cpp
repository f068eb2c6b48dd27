#include <gtest/gtest.h>
#include "Runtime/Math/XorshiftRandom.h"

// Saved content (the random-rotation texture) and scripts depend on this exact sequence.
TEST(XorshiftRandom, FirstOutputsForSeedsZeroAndOne)
{
    const struct
    {
        uint32_t seed;
        uint32_t outputs[4];
    } cases[] = {
        {0, {1900725526U, 1900725046U, 559298752U, 107093222U}},
        {1, {3690984874U, 2346916618U, 2899782266U, 2285563962U}},
    };
    for (const auto& c : cases)
    {
        XorshiftRandomState state;
        SeedXorshiftRandom(state, c.seed);
        for (uint32_t expected : c.outputs)
            EXPECT_EQ(expected, XorshiftRandom(state)) << "seed " << c.seed;
    }
}

// A generator whose next draw is the given word: the draw is w after the shifts,
// so set x..w such that the next output equals it (x = y = z = 0, w chosen).
namespace
{
XorshiftRandomState StateDrawing(uint32_t next)
{
    // t = 0 when x = 0; w' = w ^ (w >> 19); choose w with w ^ (w >> 19) == next.
    uint32_t w = next;
    w = next ^ (w >> 19);
    w = next ^ (w >> 19);
    return XorshiftRandomState{0, 0, 0, w};
}
}

TEST(XorshiftRandom, RangeEndsAndBoxOrder)
{
    XorshiftRandomState zero = StateDrawing(0x12800000U);   // low 23 bits zero
    EXPECT_EQ(7.0F, XorshiftRandomRange(zero, 3.0F, 7.0F));
    XorshiftRandomState top = StateDrawing(0x007FFFFFU);
    const float nearA = XorshiftRandomRange(top, 3.0F, 7.0F);
    EXPECT_LT(nearA, 3.00001F);
    EXPECT_GE(nearA, 3.0F);

    // The box draws x, y, z in order from the same sequence as three ranges.
    XorshiftRandomState a, b;
    SeedXorshiftRandom(a, 9);
    SeedXorshiftRandom(b, 9);
    const Vector3f p = RandomPointInBox(a, Vector3f(1.0F, 2.0F, 0.0F));
    EXPECT_EQ(XorshiftRandomRange(b, -1.0F, 1.0F), p.x);
    EXPECT_EQ(XorshiftRandomRange(b, -2.0F, 2.0F), p.y);
    EXPECT_EQ(XorshiftRandomRange(b, 0.0F, 0.0F), p.z);
    EXPECT_EQ(XorshiftRandom(b), XorshiftRandom(a));
}

TEST(XorshiftRandom, IntegerRangeNeverReturnsTheUpperEnd)
{
    const struct
    {
        int a, b;
        uint32_t draw;
        int expected;
    } cases[] = {
        {0, 10, 27, 7}, {5, 2, 4, 4}, {-3, 3, 0xFFFFFFFFU, 0}, {4, 4, 99, 4},
    };
    for (const auto& c : cases)
    {
        XorshiftRandomState state = StateDrawing(c.draw);
        EXPECT_EQ(c.expected, RandomRangeInt(state, c.a, c.b)) << c.a << ", " << c.b;
    }
}
