/*
 * Checks normalising of extreme vectors and the building of perpendicular unit vectors. Tables
 * pair each input with its expected result, including the fallbacks used when an input has no
 * usable direction.
 */
#include "MathTestHelpers.h"
#include <cmath>

TEST(NormalizeRobust, HandlesZeroTinyAndHugeVectors)
{
    struct Case
    {
        Vector3f input;
        Vector3f expected;
        float expectedInvLength;
    };
    const float h = std::sqrt(0.5F);
    // The expected inverse length belongs to the input: (3e-5, 4e-5, 0) has length 5e-5, hence
    // 20000, and the fallback reports 0. The second row is about 1.37e-5 long, yet still falls
    // back, because the cutoff applies to components and not to the length.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0F},
        {Vector3f(9e-6F, -9e-6F, 5e-6F), Vector3f(0, 1, 0), 0.0F}, // every component counts as zero
        {Vector3f(0, -3, 0), Vector3f(0, -1, 0), 1.0F / 3.0F},
        {Vector3f(3, 4, 0), Vector3f(0.6F, 0.8F, 0), 0.2F},
        {Vector3f(0, 0, -2), Vector3f(0, 0, -1), 0.5F},
        {Vector3f(1, 9e-6F, 0), Vector3f(1, 0, 0), 1.0F},           // tiny component dropped
        {Vector3f(2, 2, 0), Vector3f(h, h, 0), h / 2.0F},           // tie: x wins, same result
        {Vector3f(1e30F, -1e30F, 0), Vector3f(h, -h, 0), h / 1e30F}, // squares would overflow
        {Vector3f(3e-5F, 4e-5F, 0), Vector3f(0.6F, 0.8F, 0), 20000.0F},
    };
    for (const Case& c : cases)
    {
        float invLength = -1.0F;
        Vector3f result = NormalizeRobust(c.input, invLength);
        EXPECT_TRUE(NearVector(result, c.expected, 1e-6F));
        EXPECT_FLOAT_EQ(invLength, c.expectedInvLength);
    }
}

TEST(OrthoNormal, PerpendicularUnitVectors)
{
    for (const Vector3f& raw : {Vector3f(0, 0, 1), Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 1),
                                Vector3f(0.1F, -0.2F, 0.9F)})
    {
        const Vector3f n = Normalize(raw);
        const Vector3f p = OrthoNormalVectorFast(n);
        EXPECT_NEAR(Dot(n, p), 0.0F, 1e-6F);
        EXPECT_NEAR(Magnitude(p), 1.0F, 1e-6F);
    }

    struct Case
    {
        Vector3f normal, tangent;
        Vector3f expectedNormal, expectedTangent;
    };
    // In the first row, removing the z part of (1, 0, 1) leaves (1, 0, 0). In the second, the
    // substituted x normal takes the 3 out of (3, 4, 0), and the rest scales to y. A parallel
    // tangent leaves nothing after projection, so a perpendicular is supplied.
    const Case cases[] = {
        {Vector3f(0, 0, 2), Vector3f(1, 0, 1), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 0), Vector3f(3, 4, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},  // zero normal becomes x
        {Vector3f(0, 3, 0), Vector3f(0, -2, 0), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)}, // parallel tangent replaced
    };
    for (const Case& c : cases)
    {
        Vector3f normal = c.normal, tangent = c.tangent;
        OrthoNormalize(&normal, &tangent);
        EXPECT_TRUE(NearVector(normal, c.expectedNormal));
        EXPECT_TRUE(NearVector(tangent, c.expectedTangent));
    }
}
