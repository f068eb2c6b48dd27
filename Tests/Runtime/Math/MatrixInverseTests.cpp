/*
 * Exercises the 4x4 affine and full inverses and the 3x3 inverse with its transposed form.
 * Successful results are multiplied back against the input and compared with identity, or compared
 * element by element where the answer is known another way. A failed inversion has a contract too:
 * the function returns false and leaves a zero matrix, so outputs are filled with other values
 * beforehand. Further cases pass one matrix as both input and output.
 */
#include "MathTestHelpers.h"

namespace
{
bool IsZero(const Matrix4x4f& m)
{
    for (float e : m.m_Data)
        if (e != 0.0F)
            return false;
    return true;
}

// The raw quaternion has squared length 0.04 + 0.16 + 0.01 + 0.81 = 1.02, so it must be normalised
// to describe a pure rotation. The unequal scales keep the inverse from being a mere transpose of
// the rotation part.
Matrix4x4f SampleTRS()
{
    Matrix4x4f m;
    Matrix4x4SetTRS(m, Vector3f(1.0F, -2.0F, 3.0F), NormalizeQuaternion(Quaternionf(0.2F, -0.4F, 0.1F, 0.9F)), Vector3f(2.0F, 0.5F, 3.0F));
    return m;
}

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result = a;
    MultiplyMatrix4x4InPlace(result, b);
    return result;
}
} // namespace

TEST(MatrixInverse, AffineInvertsAndFailsBelowDeterminantThreshold)
{
    struct Case
    {
        const char* name;
        Matrix4x4f input;
        bool invertible;
    };
    Matrix4x4f tiny, small, flat;
    Matrix4x4SetScale(tiny, Vector3f(1e-5F, 1e-4F, 1e-4F));  // det 1e-13: det squared below 1e-25
    Matrix4x4SetScale(small, Vector3f(1e-4F, 1e-4F, 1e-4F)); // det 1e-12: still invertible
    Matrix4x4SetScale(flat, Vector3f(1.0F, 0.0F, 1.0F));
    flat[12] = 4.0F;
    const Case cases[] = {
        {"trs", SampleTRS(), true},
        {"small scale", small, true},
        {"tiny scale", tiny, false},
        {"flattened", flat, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix4x4f inverse;
        // Filling with 7 exposes an element the inverse forgets to write, both in the zeroed
        // failure result and in the constant bottom row, which sits at indices 3, 7, 11 and 15.
        for (float& e : inverse.m_Data)
            e = 7.0F;
        ASSERT_EQ(InvertMatrix4x4Affine(c.input, inverse), c.invertible);
        if (!c.invertible)
        {
            EXPECT_TRUE(IsZero(inverse));
            continue;
        }
        Matrix4x4f product = Product(c.input, inverse);
        EXPECT_TRUE(NearMatrix(product, Matrix4x4f::identity, 1e-4F));
        EXPECT_EQ(inverse[3], 0.0F);
        EXPECT_EQ(inverse[7], 0.0F);
        EXPECT_EQ(inverse[11], 0.0F);
        EXPECT_EQ(inverse[15], 1.0F);
    }
}

TEST(MatrixInverse, AffineAndFullAllowOutputAliasingInput)
{
    const Matrix4x4f original = SampleTRS();
    Matrix4x4f expected, m = original;
    // The reference result comes from a call with separate matrices. An implementation that stored
    // elements before it had read the whole input would pass here and fail in the aliased calls
    // below.
    ASSERT_TRUE(InvertMatrix4x4Full(original, expected));
    ASSERT_TRUE(InvertMatrix4x4Affine(m, m));
    EXPECT_TRUE(NearMatrix(m, expected, 1e-5F));
    m = original;
    ASSERT_TRUE(InvertMatrix4x4Full(m, m));
    EXPECT_TRUE(NearMatrix(m, expected, 1e-7F));
}

TEST(MatrixInverse, FullInvertsProjectiveAndPivotingMatrices)
{
    Matrix4x4f perspective;
    Matrix4x4SetPerspective(perspective, 60.0F, 1.5F, 0.3F, 1000.0F);
    // Zero on the diagonal: only works with row exchanges.
    const Matrix4x4f permutation = MakeMatrix4x4({0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0});
    const Matrix4x4f general = MakeMatrix4x4({2, -1, 0, 3, 1, 4, -2, 0, 0, 5, 1, -1, 1, 0, 2, 1});
    for (const Matrix4x4f& m : {perspective, permutation, general, SampleTRS()})
    {
        Matrix4x4f inverse;
        ASSERT_TRUE(InvertMatrix4x4Full(m, inverse));
        EXPECT_TRUE(NearMatrix(Product(m, inverse), Matrix4x4f::identity, 1e-4F));
        EXPECT_TRUE(NearMatrix(Product(inverse, m), Matrix4x4f::identity, 1e-4F));
    }

    // The inverse of a permutation matrix is its transpose, and elimination on it handles just
    // zeros and ones, so the elements can be compared without a tolerance.
    Matrix4x4f permutationInverse = permutation;
    Matrix4x4Transpose(permutationInverse);
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4Full(permutation, inverse));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], permutationInverse[i]) << i;
}

TEST(MatrixInverse, FullFailsOnZeroPivotWithZeroOutput)
{
    const Matrix4x4f cases[] = {
        MakeMatrix4x4({0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 1}), // zero first column: first pivot 0
        MakeMatrix4x4({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}), // dependent rows: last diagonal 0
        MakeMatrix4x4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), // zero third pivot
    };
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inverse = Matrix4x4f::identity;
        EXPECT_FALSE(InvertMatrix4x4Full(m, inverse));
        EXPECT_TRUE(IsZero(inverse));
    }
}

TEST(MatrixInverse, Matrix3x3InverseAndNormalMatrix)
{
    // The determinant is 2 * (3 * 4 - 1 * 0) - 1 * (0 * 4 - 1 * 1) = 25, well away from singular.
    const Matrix3x3f original = MakeMatrix3x3({2, 1, 0, 0, 3, 1, 1, 0, 4});
    Matrix3x3f inverse = original;
    ASSERT_TRUE(InvertMatrix3x3(inverse));
    Matrix3x3f product = original;
    Matrix3x3MultiplyInPlace(product, inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(product.Get(r, c), r == c ? 1.0F : 0.0F, 1e-6F);

    Matrix3x3f normal = original;
    ASSERT_TRUE(InvertTransposeMatrix3x3(normal));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(normal.Get(r, c), inverse.Get(c, r));

    // The second row is twice the first, so the determinant is 14 - 20 + 6 = 0, with no rounding
    // in these small integers.
    Matrix3x3f singular = MakeMatrix3x3({1, 2, 3, 2, 4, 6, 0, 1, 5});
    EXPECT_FALSE(InvertMatrix3x3(singular));
    for (float e : singular.m_Data)
        EXPECT_EQ(e, 0.0F);
    Matrix3x3f singularNormal = MakeMatrix3x3({1, 2, 3, 2, 4, 6, 0, 1, 5});
    EXPECT_FALSE(InvertTransposeMatrix3x3(singularNormal));
    for (float e : singularNormal.m_Data)
        EXPECT_EQ(e, 0.0F);
}
