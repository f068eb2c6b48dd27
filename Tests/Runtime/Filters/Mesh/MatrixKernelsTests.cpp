/*
 * Checks the NEON matrix kernels against the portable product, or against the element rule for a
 * transpose. Results are compared by their bits and not within a tolerance, so a kernel must round
 * exactly as the reference does. The kernels also run with the output lying on an input, which
 * goes wrong if they store a result before they have read what they still need. Fixed random seeds
 * make a failure repeatable.
 */
#include "VertexKernelTestData.h"
#include "Runtime/Filters/Mesh/MatrixKernels.h"

namespace
{
Matrix4x4f Reference(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a.m_Data, b.m_Data, out.m_Data);
    return out;
}

::testing::AssertionResult SameBits(const Matrix4x4f& actual, const Matrix4x4f& expected)
{
    // Comparing bytes is stricter than comparing floats: 0 and -0 count as different. Two values
    // listed below may therefore print alike and still be the cause of a failure.
    if (std::memcmp(actual.m_Data, expected.m_Data, sizeof(actual.m_Data)) == 0)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (int i = 0; i < 16; ++i)
        failure << "[" << i << "] " << actual[i] << " vs " << expected[i] << "\n";
    return failure;
}
} // namespace

// The product equals the portable one bit for bit, also when out is an operand; the identity on
// either side returns the other operand unchanged.
TEST(MatrixKernels, ProductEqualsPortableProductAlsoInPlace)
{
    std::mt19937 random(141);
    for (int trial = 0; trial < 50; ++trial)
    {
        const Matrix4x4f a = RandomMatrix(random), b = RandomMatrix(random);
        const Matrix4x4f expected = Reference(a, b);
        Matrix4x4f out;
        MultiplyMatrices4x4_NEON(&a, &b, &out);
        EXPECT_TRUE(SameBits(out, expected));

        // The in-place calls work on copies, so a, b and the expected product stay valid for the
        // checks that follow.
        Matrix4x4f lhs = a, rhs = b;
        MultiplyMatrices4x4_NEON(&lhs, &b, &lhs);
        EXPECT_TRUE(SameBits(lhs, expected)) << "out is lhs";
        MultiplyMatrices4x4_NEON(&a, &rhs, &rhs);
        EXPECT_TRUE(SameBits(rhs, expected)) << "out is rhs";
        Matrix4x4f square = a;
        MultiplyMatrices4x4_NEON(&square, &square, &square);
        EXPECT_TRUE(SameBits(square, Reference(a, a))) << "out is both";

        MultiplyMatrices4x4_NEON(&Matrix4x4f::identity, &a, &out);
        EXPECT_TRUE(SameBits(out, a)) << "identity x a";
        MultiplyMatrices4x4_NEON(&a, &Matrix4x4f::identity, &out);
        EXPECT_TRUE(SameBits(out, a)) << "a x identity";
    }
}

// out[i] = base x (a[i] x b[i]) for exactly count matrices; out may be one of the arrays.
TEST(MatrixKernels, ArrayProductWithBaseWritesCountMatrices)
{
    std::mt19937 random(142);
    // Seven is a multiple of neither 2 nor 4, so a kernel that works in groups also has to deal
    // with a remainder.
    const int count = 7;
    const Matrix4x4f base = RandomMatrix(random);
    std::vector<Matrix4x4f> a(count), b(count);
    for (int i = 0; i < count; ++i)
    {
        a[size_t(i)] = RandomMatrix(random);
        b[size_t(i)] = RandomMatrix(random);
    }
    Matrix4x4f sentinel;
    std::memset(&sentinel, 0xAB, sizeof(sentinel));

    for (int n : {0, 1, count})
    {
        SCOPED_TRACE(n);
        // One extra element keeps a sentinel behind the output even when n equals count, and with
        // n = 0 all eight must stay untouched.
        std::vector<Matrix4x4f> out(count + 1, sentinel);
        MultiplyMatrixArrayWithBase4x4_NEON(&base, a.data(), b.data(), out.data(), n);
        // The grouping matters, since float products are not associative: a[i] x b[i] is formed
        // first and base is applied to the result.
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(SameBits(out[size_t(i)], Reference(base, Reference(a[size_t(i)], b[size_t(i)])))) << i;
        for (int i = n; i <= count; ++i)
            EXPECT_TRUE(SameBits(out[size_t(i)], sentinel)) << "untouched " << i;
    }

    std::vector<Matrix4x4f> inPlace = a;
    // With the identity as base the expected result is just a[i] x b[i], here written over the
    // first operand array.
    MultiplyMatrixArrayWithBase4x4_NEON(&Matrix4x4f::identity, inPlace.data(), b.data(), inPlace.data(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(SameBits(inPlace[size_t(i)], Reference(a[size_t(i)], b[size_t(i)]))) << "identity base, in place " << i;
}

TEST(MatrixKernels, TransposeAndCopyWorkInPlace)
{
    std::mt19937 random(143);
    const Matrix4x4f m = RandomMatrix(random);
    Matrix4x4f transposed, back;
    TransposeMatrix4x4_NEON(&m, &transposed);
    // Element r + 4 * c must come from c + 4 * r: element 1 from element 4, for instance, while 0,
    // 5, 10 and 15 stay in place.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(transposed[r + 4 * c], m[c + 4 * r]);
    TransposeMatrix4x4_NEON(&transposed, &back);
    EXPECT_TRUE(SameBits(back, m));

    Matrix4x4f inPlace = m;
    TransposeMatrix4x4_NEON(&inPlace, &inPlace);
    EXPECT_TRUE(SameBits(inPlace, transposed));

    Matrix4x4f copy;
    CopyMatrix_NEON(&m, &copy);
    EXPECT_TRUE(SameBits(copy, m));
    // Source and destination are the same matrix here, which must leave it unchanged.
    CopyMatrix_NEON(&copy, &copy);
    EXPECT_TRUE(SameBits(copy, m));
}
