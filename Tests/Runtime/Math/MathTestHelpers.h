/*
 * Supplies tolerant comparisons and row-by-row matrix builders for the math tests. The comparisons
 * return an AssertionResult, so an EXPECT_TRUE around them prints the actual and expected values
 * when it fails.
 */
#pragma once
#include <gtest/gtest.h>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

inline ::testing::AssertionResult NearVector(const Vector3f& actual, const Vector3f& expected, float epsilon = 1e-5F)
{
    // The negated <= makes a NaN component fail, which a plain > test would let pass. A difference
    // equal to epsilon is accepted.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= epsilon))
            return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                                 << expected.x << ", " << expected.y << ", " << expected.z << ")";
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& actual, const Quaternionf& expected, float epsilon = 1e-5F)
{
    // A negative dot product means the two lie in opposite halves, so actual is flipped before
    // comparing: (0, 0, 0, -1) then matches (0, 0, 0, 1).
    float sign = Dot(actual, expected) < 0.0F ? -1.0F : 1.0F;
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(actual[i] * sign - expected[i]) <= epsilon))
            return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w
                                                 << ") vs (" << expected.x << ", " << expected.y << ", " << expected.z << ", "
                                                 << expected.w << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult NearMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected, float epsilon = 1e-5F)
{
    // Unlike NearVector, this comparison is strict, so an epsilon of 0 fails even for equal
    // matrices.
    if (CompareApproximately(actual, expected, epsilon))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // Elements are listed in storage order, column by column, and not in the row order that
    // MakeMatrix takes.
    for (int i = 0; i < 16; ++i)
        failure << "[" << i << "] " << actual[i] << " vs " << expected[i] << "\n";
    return failure;
}

// Builds a matrix from its elements listed row by row.
template<class Matrix, int Size>
Matrix MakeMatrix(std::initializer_list<float> rowMajor)
{
    Matrix m;
    int i = 0;
    for (float v : rowMajor)
    {
        // For Size 3 the value at index 5 goes to row 1, column 2. The list must hold exactly Size
        // * Size values: more would write outside the matrix, and fewer leave elements as the
        // constructor left them.
        m.Get(i / Size, i % Size) = v;
        ++i;
    }
    return m;
}

inline Matrix3x3f MakeMatrix3x3(std::initializer_list<float> rowMajor)
{
    return MakeMatrix<Matrix3x3f, 3>(rowMajor);
}

inline Matrix4x4f MakeMatrix4x4(std::initializer_list<float> rowMajor)
{
    return MakeMatrix<Matrix4x4f, 4>(rowMajor);
}
