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
