/*
 * Pins down the rotation conventions shared by matrices, quaternions and Euler angles: from-to and
 * look rotations, Euler order and wrapping, matrix conversion, normalising and blending. Results
 * are usually judged by what they do to a vector or by comparing rotations, because q and -q turn
 * vectors alike. Exact comparisons are kept for special cases, fallbacks and a blend whose formula
 * is fixed. Degenerate inputs matter as much as ordinary ones, and their contracts differ: from-to
 * falls back to identity, look rotation leaves its output alone, and Euler extraction reports
 * failure but still gives usable angles.
 */
#include "MathTestHelpers.h"
#include "Runtime/Math/MathUtilities.h"

namespace
{
Vector3f Rotate(const Matrix3x3f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// The list is read row by row: entry 5, for example, is row 1, column 2. It should hold nine
// values, since a shorter list leaves the last elements unchecked and a longer one asks for a row
// beyond 2. An epsilon of 0 demands equality.
void ExpectMatrix3x3(const Matrix3x3f& m, std::initializer_list<float> rowMajor, float epsilon)
{
    int i = 0;
    for (float v : rowMajor)
    {
        EXPECT_NEAR(m.Get(i / 3, i % 3), v, epsilon) << "row " << i / 3 << " column " << i % 3;
        ++i;
    }
}
} // namespace

TEST(FromToRotation, OppositeAndEqualVectorsUseTheirSpecialCases)
{
    Matrix3x3f m;
    // Opposite vectors have a zero cross product, which gives no axis to turn about, so an axis
    // has to be picked. These exact matrices fix that pick: y when turning x around, x when
    // turning y around.
    Matrix3x3SetFromToRotation(m, Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    ExpectMatrix3x3(m, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, 0.0F); // half turn about y

    Matrix3x3SetFromToRotation(m, Vector3f(0, 1, 0), Vector3f(0, -1, 0));
    ExpectMatrix3x3(m, {1, 0, 0, 0, -1, 0, 0, 0, -1}, 0.0F); // half turn about x

    const Vector3f d = Normalize(Vector3f(1, 2, -3));
    Matrix3x3SetFromToRotation(m, d, d);
    ExpectMatrix3x3(m, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0F);
}

TEST(FromToRotation, TakesFromOntoToAsAProperRotation)
{
    const std::pair<Vector3f, Vector3f> cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 1), Vector3f(1, 1, 0)},
        {Vector3f(1, 2, 3), Vector3f(-3, 1, 0.5F)},
        {Vector3f(0.3F, -1, 0.2F), Vector3f(-0.3F, 1, -0.21F)}, // nearly opposite, general branch
        {Vector3f(1, 1, 1), Vector3f(-1, -1, -1)},             // opposite, first choice of axis
    };
    for (const auto& [rawFrom, rawTo] : cases)
    {
        // The matrix function is given unit vectors, while FromToQuaternion below gets the raw
        // ones scaled by 3 and 0.5, which shows that it copes with lengths itself.
        const Vector3f from = Normalize(rawFrom), to = Normalize(rawTo);
        Matrix3x3f m;
        Matrix3x3SetFromToRotation(m, from, to);
        EXPECT_TRUE(NearVector(Rotate(m, from), to, 2e-5F));
        // Columns stay orthonormal and right-handed.
        Vector3f x(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0)), y(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1)),
            z(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
        // For a reflection, the cross product of the first two columns would come out as -z, so
        // this check rejects a matrix that maps from onto to but flips handedness.
        EXPECT_TRUE(NearVector(Cross(x, y), z, 2e-5F));
        EXPECT_NEAR(Magnitude(x), 1.0F, 1e-5F);

        Quaternionf q = FromToQuaternion(rawFrom * 3.0F, rawTo * 0.5F);
        EXPECT_TRUE(NearVector(RotateVectorByQuat(q, from), to, 2e-5F));
    }

    // A vector of zero or nearly zero length has no direction to turn from or to; the quaternion
    // form answers with identity instead of dividing by that length.
    EXPECT_EQ(FromToQuaternion(Vector3f::zero, Vector3f(1, 0, 0)), Quaternionf::identity);
    EXPECT_EQ(FromToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 0, 1e-6F)), Quaternionf::identity);
}

TEST(LookRotation, BuildsBasisWithViewAlongZ)
{
    // The start value is no valid rotation, so a call that returned true without writing q would
    // fail the next check. The view of length 5 also shows that its length does not matter.
    Quaternionf q = Quaternionf(9, 9, 9, 9);
    ASSERT_TRUE(QuaternionFromLookRotation(Vector3f(0, 0, 5), Vector3f(0, 1, 0), q));
    EXPECT_TRUE(SameRotation(q, Quaternionf::identity));

    ASSERT_TRUE(QuaternionFromLookRotation(Vector3f(2, 0, 0), Vector3f(0, 3, 0), q));
    EXPECT_TRUE(NearVector(RotateVectorByQuat(q, Vector3f::zAxis), Vector3f(1, 0, 0)));
    EXPECT_TRUE(NearVector(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f(0, 1, 0)));

    // An up that is not perpendicular to view is projected.
    Matrix3x3f m;
    // Removing the part of (0, 1, 1) that lies along the view (0, 0, 1) leaves (0, 1, 0), which
    // becomes the y axis of the basis.
    ASSERT_TRUE(LookRotationToMatrix(Vector3f(0, 0, 1), Vector3f(0, 1, 1), m));
    EXPECT_TRUE(NearVector(Rotate(m, Vector3f::yAxis), Vector3f(0, 1, 0)));
}

TEST(LookRotation, DegenerateInputFailsAndLeavesOutputAlone)
{
    // A basis needs a usable view and an up that is not along it. The rows break this with a zero
    // or tiny view, an up parallel or antiparallel to the view, and a zero up.
    const std::pair<Vector3f, Vector3f> cases[] = {
        {Vector3f::zero, Vector3f::yAxis},
        {Vector3f(0, 0, 1e-6F), Vector3f::yAxis},
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, -2, 0), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f::zero},
    };
    for (const auto& [view, up] : cases)
    {
        const Quaternionf sentinel(0.1F, 0.2F, 0.3F, 0.4F);
        Quaternionf q = sentinel;
        EXPECT_FALSE(QuaternionFromLookRotation(view, up, q));
        EXPECT_EQ(q, sentinel);
    }
}

// Each half leaves one angle at 0 and so fixes the order of the other two: the first puts x before
// y, the second z before x. Had x come before z in the second, the x axis would stay put and then
// end on y, not z.
TEST(EulerAngles, ConventionRotatesAboutZThenXThenY)
{
    // About x first takes y onto z, then about y takes z onto x; the other order would leave z.
    Quaternionf q = EulerToQuaternion(Vector3f(kHalfPI, kHalfPI, 0.0F));
    EXPECT_TRUE(NearVector(RotateVectorByQuat(q, Vector3f::yAxis), Vector3f(1, 0, 0)));
    // About z first takes x onto y, then about x takes y onto z.
    q = EulerToQuaternion(Vector3f(kHalfPI, 0.0F, kHalfPI));
    EXPECT_TRUE(NearVector(RotateVectorByQuat(q, Vector3f::xAxis), Vector3f(0, 0, 1)));
}

TEST(EulerAngles, RoundTripsAndWrapsIntoRange)
{
    const Vector3f cases[] = {
        Vector3f(0.3F, 1.2F, 2.5F),
        Vector3f(-0.4F, -2.0F, -0.1F),
        Vector3f(1.0F, 4.0F, 6.0F),
        Vector3f(0.0F, 0.0F, 0.0F),
    };
    for (const Vector3f& angles : cases)
    {
        // Different angle triples can describe one rotation, so the result is checked for range
        // and then turned back into a quaternion, not compared with the input angles. The range is
        // shifted down by 0.0001, which lets a rounded zero stay slightly negative instead of
        // jumping to nearly a full turn.
        Vector3f euler = QuaternionToEuler(EulerToQuaternion(angles));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_GE(euler[i], -0.0001F);
            EXPECT_LE(euler[i], kTwoPI - 0.0001F);
        }
        EXPECT_TRUE(SameRotation(EulerToQuaternion(euler), EulerToQuaternion(angles), 1e-5F));
    }
    // Negative angles come back shifted by a full turn.
    EXPECT_NEAR(QuaternionToEuler(EulerToQuaternion(Vector3f(-0.4F, 0, 0))).x, kTwoPI - 0.4F, 1e-5F);
}

// With x at a quarter turn either way, the y and z turns act about the same line and only their
// combination can be recovered. The convention is to put all of it in y and set z to 0. A pitch of
// -90 degrees comes back as 270, wrapped like other negative angles.
TEST(EulerAngles, PolesReportFailureAndPutAllYawInY)
{
    struct Case
    {
        Quaternionf rotation;
        Vector3f expected;
    };
    const Case cases[] = {
        {AxisAngleToQuaternion(Vector3f::xAxis, kHalfPI), Vector3f(kHalfPI, 0, 0)},
        {AxisAngleToQuaternion(Vector3f::xAxis, -kHalfPI), Vector3f(3.0F * kHalfPI, 0, 0)},
        // Yaw after looking straight down: y carries the yaw, z stays 0.
        {EulerToQuaternion(Vector3f(kHalfPI, 0.7F, 0.0F)), Vector3f(kHalfPI, 0.7F, 0)},
    };
    for (const Case& c : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(c.rotation, m);
        Vector3f euler;
        // A false result flags the pole but does not mean the output is unusable: euler is still
        // filled and checked on the next line.
        EXPECT_FALSE(MatrixToEuler(m, euler));
        // The sine is almost flat near 90 degrees, so an error of 1e-6 in it is worth about 0.0014
        // radians of angle; the tolerance leaves room for that.
        EXPECT_TRUE(NearVector(euler, c.expected, 2e-3F));
        EXPECT_TRUE(NearVector(QuaternionToEuler(c.rotation), c.expected, 2e-3F));
    }
    Matrix3x3f m;
    QuaternionToMatrix3x3(EulerToQuaternion(Vector3f(0.5F, 0, 0)), m);
    Vector3f euler;
    EXPECT_TRUE(MatrixToEuler(m, euler));
}

TEST(QuaternionMatrix, ConversionsAgreeAndRoundTripThroughEveryBranch)
{
    // The trace of a rotation matrix is 4 * w * w - 1 for a unit quaternion. Identity gives 3, a
    // half turn gives -1, and the last entry, with w * w near 0.0027, gives about -0.99, so it
    // needs a diagonal branch without being an exact half turn.
    const Quaternionf cases[] = {
        Quaternionf::identity,
        NormalizeQuaternion(Quaternionf(0.3F, -0.5F, 0.2F, 0.8F)), // positive trace
        Quaternionf(1, 0, 0, 0),                                    // half turns: each diagonal branch
        Quaternionf(0, 1, 0, 0),
        Quaternionf(0, 0, 1, 0),
        NormalizeQuaternion(Quaternionf(0.7F, 0.6F, -0.3F, 0.05F)),
    };
    // Three different magnitudes with mixed signs make a swapped axis or a transposed matrix show
    // up in the rotated result.
    const Vector3f probe(0.3F, -1.2F, 2.0F);
    for (const Quaternionf& q : cases)
    {
        Matrix3x3f m3;
        Matrix4x4f m4;
        QuaternionToMatrix3x3(q, m3);
        QuaternionToMatrix4x4(q, m4);
        EXPECT_TRUE(NearVector(m3.MultiplyVector3(probe), RotateVectorByQuat(q, probe)));
        EXPECT_TRUE(NearVector(m4.MultiplyPoint3(probe), RotateVectorByQuat(q, probe)));
        EXPECT_EQ(m4[15], 1.0F);
        EXPECT_EQ(m4[12], 0.0F);
        EXPECT_EQ(m4[3], 0.0F);
        EXPECT_TRUE(SameRotation(RotationMatrixToQuaternion(m3), q));
    }
}

TEST(QuaternionNormalize, OrIdentityGuardsNearZero)
{
    // The cutoff lies between lengths 5e-6 and 2e-5: the shorter quaternion becomes identity, the
    // longer one is still scaled to unit length.
    EXPECT_EQ(NormalizeQuaternionOrIdentity(Quaternionf(0, 0, 0, 0)), Quaternionf::identity);
    EXPECT_EQ(NormalizeQuaternionOrIdentity(Quaternionf(0, 5e-6F, 0, 0)), Quaternionf::identity);
    EXPECT_TRUE(SameRotation(NormalizeQuaternionOrIdentity(Quaternionf(0, 0, 2e-5F, 0)), Quaternionf(0, 0, 1, 0)));
    EXPECT_TRUE(SameRotation(NormalizeQuaternion(Quaternionf(0, 3, 0, 4)), Quaternionf(0, 0.6F, 0, 0.8F)));
}

TEST(LerpQuaternion, BlendsAlongTheShorterArcAndNormalises)
{
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    // Halfway between identity and a quarter turn is the normalised midpoint, whichever sign the quarter turn has.
    const Quaternionf expected = NormalizeQuaternion(Quaternionf(0, 0, quarter.z * 0.5F, (1.0F + quarter.w) * 0.5F));
    // The quarter turn has z = w = 0.7071, so the midpoint is (0, 0, 0.354, 0.854) with length
    // 0.924. Dividing by that gives a turn of 45 degrees.
    EXPECT_TRUE(SameRotation(LerpQuaternion(Quaternionf::identity, quarter, 0.5F), expected));
    // The dot product with identity is -0.7071 here, so b has to change sign first. A plain blend
    // would reach (0, 0, -0.354, 0.146), which is 135 degrees the other way.
    const Quaternionf flipped = LerpQuaternion(Quaternionf::identity, -quarter, 0.5F);
    EXPECT_TRUE(SameRotation(flipped, expected));
    EXPECT_GT(flipped.w, 0.0F);
    EXPECT_NEAR(Magnitude(flipped), 1.0F, 1e-6F);

    // The ends: t = 0 is a; t = 1 is b, or -b when b was flipped.
    EXPECT_TRUE(SameRotation(LerpQuaternion(Quaternionf::identity, quarter, 0.0F), Quaternionf::identity));
    EXPECT_TRUE(SameRotation(LerpQuaternion(Quaternionf::identity, -quarter, 1.0F), quarter));
    // A non-unit blend end is normalised too.
    EXPECT_NEAR(Magnitude(LerpQuaternion(Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 2), 0.5F)), 1.0F, 1e-6F);
}

TEST(Slerp, FollowsTheShorterArc)
{
    const Quaternionf q = NormalizeQuaternion(Quaternionf(0.1F, 0.7F, -0.2F, 0.6F));
    EXPECT_TRUE(SameRotation(Slerp(q, -q, 0.5F), q));
    // The rotation comparison alone cannot tell q from -q; the dot product shows that the result
    // keeps the sign of the first argument.
    EXPECT_GT(Dot(Slerp(q, -q, 0.5F), q), 0.0F);

    // 90 degrees about z given as its negative still halves to 45 degrees, not 135.
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI);
    const Quaternionf eighth = AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI * 0.5F);
    EXPECT_TRUE(SameRotation(Slerp(Quaternionf::identity, quarter, 0.5F), eighth));
    EXPECT_TRUE(SameRotation(Slerp(Quaternionf::identity, -quarter, 0.5F), eighth));
    // A quarter of the way separates the spherical form from a normalised linear blend: the former
    // gives 22.5 degrees, the latter about 21.6. At the midpoint the two agree.
    EXPECT_TRUE(SameRotation(Slerp(Quaternionf::identity, quarter, 0.25F), AxisAngleToQuaternion(Vector3f::zAxis, kHalfPI * 0.25F)));
    EXPECT_TRUE(SameRotation(Slerp(Quaternionf::identity, quarter, 0.0F), Quaternionf::identity));
    EXPECT_TRUE(SameRotation(Slerp(Quaternionf::identity, quarter, 1.0F), quarter));
}

TEST(Slerp, CloseRotationsUseNormalisedLinearForm)
{
    // 30 degrees apart: d = cos(15 degrees) > 0.95.
    const Quaternionf a = Quaternionf::identity;
    const Quaternionf b = AxisAngleToQuaternion(Vector3f::xAxis, 0.5235988F);
    const Quaternionf result = Slerp(a, b, 0.25F);
    const Quaternionf expected = NormalizeQuaternion(a + (b - a) * 0.25F);
    // The spherical form would give 7.5 degrees and the linear one about 7.47, too close for a
    // loose tolerance to separate. Exact equality does so, but it also ties Slerp to this order of
    // arithmetic.
    EXPECT_EQ(result, expected);
    EXPECT_NEAR(Magnitude(result), 1.0F, 1e-6F);
}
