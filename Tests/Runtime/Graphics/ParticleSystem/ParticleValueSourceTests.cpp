/*
 * Checks the sources of per-particle values: range curves, range gradients, packed colour
 * arithmetic and the random numbers that pick between two bounds. The tests evaluate them at
 * edges, such as a random value of 1 or a time exactly on a segment split, where rounding and the
 * choice of side matter.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/ParticleSystem/ParticleColorOps.h"
#include "Runtime/Graphics/ParticleSystem/RangeCurve.h"
#include "Runtime/Graphics/ParticleSystem/RangeGradient.h"

namespace
{
// A cubic a t^3 + b t^2 + c t + d in both segments.
PolynomialCurve Cubic(const float first[4], const float second[4], float split)
{
    PolynomialCurve p;
    for (int i = 0; i < 4; ++i)
    {
        p.segments[0][i] = first[i];
        p.segments[1][i] = second[i];
    }
    p.timeValue = split;
    return p;
}

AnimationCurve Line(float from, float to)
{
    // Both keys have the slope to - from, which makes the cubic between them a straight line.
    const Keyframe keys[2] = {{0.0F, from, to - from, to - from}, {1.0F, to, to - from, to - from}};
    AnimationCurve curve;
    curve.SetKeys(keys, 2);
    return curve;
}

// Builds a state whose next draw is the given number. With the other words zero, the generator
// returns w ^ (w >> 19), and this undoes that: the top 19 bits of w equal those of next, so the
// first pass already gives the exact result and the second leaves it unchanged.
XorshiftRandomState Drawing(uint32_t next)
{
    uint32_t w = next;
    w = next ^ (w >> 19);
    w = next ^ (w >> 19);
    return XorshiftRandomState{0, 0, 0, w};
}
}

TEST(RangeCurve, ModesAtTheirEdges)
{
    RangeCurve constants;
    constants.SetConstants(1.0F, 5.0F, 2.0F);
    // (1 + (5 - 1) x 0.25) x 2 = 4; the time 0.3 plays no part.
    EXPECT_FLOAT_EQ(4.0F, constants.Evaluate(0.3F, 0.25F));

    // Mode 2 at r = 1 is the maximum curve times the scalar, whatever the minimum is.
    RangeCurve twoCurves;
    const AnimationCurve minimum = Line(100.0F, -50.0F);
    twoCurves.SetCurves(Line(0.0F, 2.0F), &minimum, 3.0F);
    EXPECT_FLOAT_EQ(3.0F, twoCurves.Evaluate(0.5F, 1.0F));

    // Split at 0.5: t = 0.75 runs the second segment at 0.25.
    const float first[4] = {0.0F, 0.0F, 0.0F, 7.0F};
    const float second[4] = {0.0F, 0.0F, 4.0F, 1.0F};
    RangeCurve poly;
    poly.SetPolynomials(Cubic(first, second, 0.5F), nullptr, 1.0F);
    EXPECT_FLOAT_EQ(2.0F, poly.Evaluate(0.75F, 0.3F));
    // A time exactly on the split belongs to the first segment, which gives 7; the second would
    // give 1 at its start.
    EXPECT_FLOAT_EQ(7.0F, poly.Evaluate(0.5F, 0.3F));
}

TEST(ParticleColorOps, BlendsProductsAndUniformEnds)
{
    RangeGradient twoColors = MakeConstantRangeGradient(ColorRGBA32(0, 0, 0, 0));
    twoColors.maxColor = ColorRGBA32(255, 255, 255, 255);
    twoColors.mode = RangeGradient::kModeTwoColors;
    // The blend stops one short of the maximum: 255 x 255 / 256 rounds down to 254.
    EXPECT_EQ(ColorRGBA32(254, 254, 254, 254), ColorRGBA32(twoColors.Evaluate(0.0F, 1.0F)));

    EXPECT_EQ(ColorRGBA32(128, 64, 0, 255), ColorMultiply32(ColorRGBA32(255, 128, 0, 255), ColorRGBA32(128, 128, 255, 255)));
    // Blending downwards floors towards the lower value.
    EXPECT_EQ(ColorRGBA32(199, 0, 10, 10), ColorBlend32(ColorRGBA32(200, 0, 10, 10), ColorRGBA32(100, 255, 10, 10), 1));

    // The low 23 bits are all ones here and all zeros in the next state, and they alone decide the
    // result: both ends, 0 and 1, can be drawn.
    XorshiftRandomState ones = Drawing(0xAB7FFFFFU);
    EXPECT_EQ(1.0F, UniformRandom01(ones));
    XorshiftRandomState zeros = Drawing(0x55800000U);
    EXPECT_EQ(0.0F, UniformRandom01(zeros));

    float a[3], b[3];
    ParticleRandomTriple(0.375F, a);
    ParticleRandomTriple(0.375F, b);
    EXPECT_EQ(0.375F, a[0]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a[i], b[i]);
    EXPECT_NE(a[1], a[2]);
}
