#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/LightProbes.h"

namespace
{
ProbeTetrahedron Cell(int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t n0, int32_t n1, int32_t n2, int32_t n3)
{
    ProbeTetrahedron cell = {{i0, i1, i2, i3}, {n0, n1, n2, n3}, {}};
    return cell;
}

// Probes 0-2 on the unit axes, probe 3 at the origin. Cell 0: the hull face (0, 2, 1) with
// rays (1, 1, 1) / 3, so the distance is x + y + z - 1 (quadratic with a = 0, b = 1);
// cell 1: the tetrahedron, whose matrix is the identity.
LightProbeSet MakeProbeSet()
{
    LightProbeSet set;
    set.positions = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    set.hullRays = {Vector3f(1, 1, 1) / 3.0F, Vector3f(1, 1, 1) / 3.0F, Vector3f(1, 1, 1) / 3.0F, Vector3f(0, 0, 0)};
    ProbeTetrahedron outer = Cell(0, 2, 1, -2, -1, -1, -1, 1);
    outer.matrix[2] = outer.matrix[5] = outer.matrix[8] = -1.0F;
    outer.matrix[10] = 1.0F;
    outer.matrix[11] = 1.0F;
    ProbeTetrahedron inner = Cell(0, 1, 2, 3, 0, -1, -1, -1);
    inner.matrix[0] = inner.matrix[4] = inner.matrix[8] = 1.0F;
    set.tetrahedra = {outer, inner};
    set.tetrahedronCount = 2;
    for (int probe = 0; probe < 4; ++probe)
        for (int j = 0; j < kLightProbeSHFloatCount; ++j)
            set.coefficients.push_back(float(probe * 100 + j));
    return set;
}

struct ProbeResult
{
    float sh[kLightProbeSHFloatCount];
    float weights[4];
    float distance = 0.0F;
    int32_t index = -1;
};

ProbeResult Interpolate(const LightProbeSet& set, const Vector3f& position, int32_t* hint, int32_t start = -1)
{
    ProbeResult result;
    result.index = start;
    InterpolateProbeSH(set, position, hint, result.index, result.sh, result.weights, result.distance);
    return result;
}
}

TEST(LightProbes, AnEmptySetGivesNothingAndLeavesTheHintAlone)
{
    LightProbeSet set;
    int32_t hint = 5;
    const ProbeResult result = Interpolate(set, Vector3f(1, 2, 3), &hint, 0);
    EXPECT_EQ(result.index, -1);
    EXPECT_EQ(hint, 5);
    for (float w : result.weights)
        EXPECT_EQ(w, 0.0F);
    for (float c : result.sh)
        EXPECT_EQ(c, 0.0F);
}

TEST(LightProbes, APositionAtAProbeTakesThatProbesCoefficients)
{
    const LightProbeSet set = MakeProbeSet();
    int32_t hint = 1;
    const ProbeResult result = Interpolate(set, Vector3f(0, 1, 0), &hint);
    EXPECT_EQ(result.index, 1);
    EXPECT_FLOAT_EQ(result.weights[1], 1.0F);
    EXPECT_FLOAT_EQ(result.weights[0] + result.weights[2] + result.weights[3], 0.0F);
    for (int j = 0; j < kLightProbeSHFloatCount; ++j)
        EXPECT_FLOAT_EQ(result.sh[j], float(100 + j));
}

TEST(LightProbes, TheInnerSideOfAnOuterCellWalksThroughNeighbourThree)
{
    const LightProbeSet set = MakeProbeSet();
    float weights[4];
    float distance = 0.0F;
    GetProbeCellWeights(set, 0, Vector3f(0.1F, 0.2F, 0.3F), weights, distance);
    EXPECT_EQ(weights[3], -1.0F);
    EXPECT_FLOAT_EQ(distance, -0.4F);

    // An out-of-range hint starts at cell 0 and ends in the tetrahedron, which becomes the hint.
    int32_t hint = 9;
    const ProbeResult result = Interpolate(set, Vector3f(0.1F, 0.2F, 0.3F), &hint);
    EXPECT_EQ(result.index, 1);
    EXPECT_EQ(hint, 1);
    const float expected[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(result.weights[k], expected[k], 1e-6F);
    EXPECT_NEAR(result.sh[0], 0.1F * 0 + 0.2F * 100 + 0.3F * 200 + 0.4F * 300, 1e-3F);
}

TEST(LightProbes, AnOuterCellWeighsTheHullTriangleMovedAlongItsRays)
{
    // Without a hint and with start -1 the walk starts at cell 0.
    const LightProbeSet set = MakeProbeSet();
    const ProbeResult result = Interpolate(set, Vector3f(1, 1, 1), nullptr);
    EXPECT_EQ(result.index, 0);
    EXPECT_NEAR(result.distance, 2.0F, 1e-5F);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(result.weights[k], 1.0F / 3.0F, 1e-5F);
    EXPECT_EQ(result.weights[3], 0.0F);
    // Corners 0, 2, 1 each a third; probe 3 takes no part in an outer cell.
    EXPECT_NEAR(result.sh[4], (4.0F + 104.0F + 204.0F) / 3.0F, 1e-3F);
}

TEST(LightProbes, HullDistanceRoots)
{
    struct Case
    {
        bool cubic;
        float a, b, c;
        float t;
    };
    const Case cases[] = {
        {false, 0, 0, 5, 0},    // a = b = 0: the hull triangle itself
        {false, 0, 2, -4, 2},   // linear
        {false, 1, 0, -4, 2},   // larger root
        {false, 1, 0, 4, 0},    // no real root
        {true, 0, 0, -8, 2},    // h >= 0
        {true, 0, 0, 8, -2},    // f = 0 and g >= 0: the cube root above is 0
        {true, 3, 3, 1, -1},    // (t + 1)^3, also f = 0
        {true, -6, 11, -6, 3},  // h < 0: three real roots, the largest
    };
    for (const Case& c : cases)
    {
        const float t = SolveHullDistance(c.cubic, c.a, c.b, c.c);
        EXPECT_NEAR(t, c.t, 1e-4F) << (c.cubic ? "cubic " : "quadratic ") << c.a << " " << c.b << " " << c.c;
    }
}

TEST(LightProbes, ACubicCellWithARepeatedRootFindsItsDistance)
{
    // The matrix gives (t - 2)^3 wherever the position is: f = 0 and g = 0, so the cube root
    // of sqrt(h) - g is 0.
    LightProbeSet set = MakeProbeSet();
    ProbeTetrahedron& outer = set.tetrahedra[0];
    outer.indices[3] = -1;
    std::fill(outer.matrix, outer.matrix + 12, 0.0F);
    outer.matrix[9] = -6.0F;
    outer.matrix[10] = 12.0F;
    outer.matrix[11] = -8.0F;
    const ProbeResult result = Interpolate(set, Vector3f(1, 1, 1), nullptr);
    EXPECT_EQ(result.index, 0);
    EXPECT_NEAR(result.distance, 2.0F, 1e-5F);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(result.weights[k], 1.0F / 3.0F, 1e-5F);
    EXPECT_NEAR(result.sh[4], (4.0F + 104.0F + 204.0F) / 3.0F, 1e-3F);
}

TEST(LightProbes, ACollapsedHullTriangleCountsAsNoProbe)
{
    // Rays that meet at the origin at t = 1 leave no triangle to weigh against.
    LightProbeSet set = MakeProbeSet();
    set.hullRays = {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 0)};
    ProbeTetrahedron& outer = set.tetrahedra[0];
    std::fill(outer.matrix, outer.matrix + 12, 0.0F);
    outer.matrix[10] = 1.0F;
    outer.matrix[11] = -1.0F;
    outer.neighbours[3] = 0;
    int32_t hint = -1;
    const ProbeResult result = Interpolate(set, Vector3f(1, 1, 1), &hint);
    EXPECT_EQ(hint, 0);
    for (float w : result.weights)
        EXPECT_EQ(w, 0.0F);
    for (float c : result.sh)
        EXPECT_EQ(c, 0.0F);
}

TEST(LightProbes, AWalkOutOfStepsEndsAtTheLastCellReached)
{
    // Two tetrahedra that send a far position back and forth.
    LightProbeSet set = MakeProbeSet();
    set.tetrahedra[0] = set.tetrahedra[1];
    set.tetrahedra[0].neighbours[0] = set.tetrahedra[0].neighbours[1] = set.tetrahedra[0].neighbours[2] = set.tetrahedra[0].neighbours[3] = 1;
    set.tetrahedra[1].neighbours[0] = set.tetrahedra[1].neighbours[1] = set.tetrahedra[1].neighbours[2] = set.tetrahedra[1].neighbours[3] = 0;
    int32_t hint = 0;
    const ProbeResult result = Interpolate(set, Vector3f(-5, 0, 0), &hint);
    EXPECT_EQ(result.index, 0);
    EXPECT_EQ(hint, 0);
    EXPECT_FLOAT_EQ(result.weights[0], -5.0F);
}
