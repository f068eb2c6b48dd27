/*
 * Builds, inverts and decomposes 3x3 matrices whose columns are the images of the x, y and z axes.
 * Inversion goes through the 4x4 routine and back, while the rotation builders work from dot and
 * cross products and treat nearly degenerate directions separately. Several functions report by
 * their return value whether the result is usable or unique, and they differ in what they leave in
 * the output when it is false.
 */
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Math/Matrix4x4f.h"
#include <cmath>

void Matrix3x3SetIdentity(Matrix3x3f& m)
{
    Matrix3x3SetScale(m, Vector3f::one);
}

void Matrix3x3FromMatrix4x4(Matrix3x3f& m, const Matrix4x4f& source)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = source.Get(row, column);
}

void Matrix3x3SetAxes(Matrix3x3f& m, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    const Vector3f* axes[3] = {&xAxis, &yAxis, &zAxis};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = (*axes[column])[row];
}

void Matrix3x3SetScale(Matrix3x3f& m, const Vector3f& scale)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = row == column ? scale[row] : 0.0F;
}

void Matrix3x3Transpose(Matrix3x3f& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = row + 1; column < 3; ++column)
        {
            float t = m.Get(row, column);
            m.Get(row, column) = m.Get(column, row);
            m.Get(column, row) = t;
        }
}

void Matrix3x3MultiplyInPlace(Matrix3x3f& m, const Matrix3x3f& other)
{
    // Each element needs a whole row of the old m, and other may be m itself, so the product is
    // built aside.
    Matrix3x3f result;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            result.Get(row, column) = m.Get(row, 0) * other.Get(0, column) + m.Get(row, 1) * other.Get(1, column)
                + m.Get(row, 2) * other.Get(2, column);
    m = result;
}

bool InvertMatrix3x3(Matrix3x3f& m)
{
    Matrix4x4f extended, inverse;
    Matrix4x4FromMatrix3x3(extended, m);
    bool success = InvertMatrix4x4Full(extended, inverse);
    // m is overwritten even when the inversion fails, so a caller that needs the old matrix must
    // keep a copy.
    Matrix3x3FromMatrix4x4(m, inverse);
    return success;
}

bool InvertTransposeMatrix3x3(Matrix3x3f& m)
{
    bool success = InvertMatrix3x3(m);
    Matrix3x3Transpose(m);
    return success;
}

void Matrix3x3SetFromToRotation(Matrix3x3f& m, const Vector3f& from, const Vector3f& to)
{
    // Both vectors must be of unit length, as e is used as the cosine of the angle between them.
    float e = Dot(from, to);
    if (double(e) > 0.999999)
    {
        Matrix3x3SetIdentity(m);
        return;
    }

    if (double(e) < -0.999999)
    {
        // Opposite vectors: a half turn about any axis perpendicular to from.
        Vector3f left(0.0F, from.z, -from.y);
        // A vector almost along x leaves the first candidate too short to normalise.
        if (double(from.y * from.y + from.z * from.z) < 1e-6)
            left = Vector3f(-from.z, 0.0F, from.x);
        left = Normalize(left);
        Vector3f up = Cross(left, from);
        // from and left change sign and up stays, so up is the axis. For from = (1, 0, 0) the
        // diagonal is (-1, 1, -1).
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = -from[row] * from[column] + up[row] * up[column] - left[row] * left[column];
        return;
    }

    Vector3f v = Cross(from, to);
    // For unit vectors this equals 1 / (1 + e); the early returns keep the divisor away from 0.
    // Turning x onto y gives e = 0, v = (0, 0, 1) and h = 1.
    float h = (1.0F - e) / Dot(v, v);
    m.Get(0, 0) = e + h * v.x * v.x;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(2, 2) = e + h * v.z * v.z;
    m.Get(0, 1) = h * v.x * v.y - v.z;
    m.Get(1, 0) = h * v.x * v.y + v.z;
    m.Get(0, 2) = h * v.x * v.z + v.y;
    m.Get(2, 0) = h * v.x * v.z - v.y;
    m.Get(1, 2) = h * v.y * v.z - v.x;
    m.Get(2, 1) = h * v.y * v.z + v.x;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m)
{
    Vector3f z = view;
    float zLength = Magnitude(z);
    if (zLength < Vector3f::epsilon)
        return false;
    z /= zLength;

    // up need not be a unit vector or perpendicular to view, but a parallel one gives a zero cross
    // product and fails below, leaving m untouched.
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    if (xLength < Vector3f::epsilon)
        return false;
    x /= xLength;

    Vector3f y = Cross(z, x);
    // The negated test also rejects NaN inputs, which pass both length checks.
    if (!(Abs(SqrMagnitude(y) - 1.0F) < 0.000001F))
        return false;

    Matrix3x3SetAxes(m, x, y, z);
    return true;
}

static float WrapEulerAngle(float angle)
{
    // Tiny negative angles stay as they are, so rounding noise around 0 does not jump to almost a
    // full turn.
    if (angle < -0.0001F)
        return angle + kTwoPI;
    if (angle > 6.2830853F)
        return angle - kTwoPI;
    return angle;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    // For a rotation applied about z, then x, then y, this element is minus the sine of the x
    // angle.
    const float m12 = m.Get(1, 2);
    bool success;
    if (m12 < 0.999F && m12 > -0.999F)
    {
        euler = Vector3f(std::asin(-m12), std::atan2(m.Get(0, 2), m.Get(2, 2)), std::atan2(m.Get(1, 0), m.Get(1, 1)));
        success = true;
    }
    else if (m12 <= -0.999F)
    {
        // Here y and z turn about the same line and only their difference is known, so z becomes 0
        // and y takes it all. The false result marks this ambiguity; euler is still filled in.
        euler = Vector3f(kHalfPI, std::atan2(m.Get(0, 1), m.Get(0, 0)), 0.0F);
        success = false;
    }
    else
    {
        euler = Vector3f(-kHalfPI, std::atan2(-m.Get(0, 1), m.Get(0, 0)), 0.0F);
        success = false;
    }

    // The x angle of minus a quarter turn comes out as about 4.712.
    for (int i = 0; i < 3; ++i)
        euler[i] = WrapEulerAngle(euler[i]);
    return success;
}
