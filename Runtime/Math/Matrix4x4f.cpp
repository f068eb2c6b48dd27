/*
 * Builds, combines, inverts and applies the 4x4 matrices. The rigid and scaled builders go through
 * the SSE column helpers, while the simpler ones start from the identity and overwrite a few
 * entries. Products and inverses are worked out in local storage before the result is written,
 * which lets the output be one of the inputs. There are two inverses: a cheaper one that takes the
 * last row to be 0 0 0 1, and a general elimination for projections. The strided transforms share
 * one template that differs only in the function applied to each vector.
 */
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/MathUtilities.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/MatrixColumns.h"
#include "Runtime/Math/Quaternionf.h"
#include <cmath>
#include <cstring>
#include <utility>

void Matrix4x4SetIdentity(Matrix4x4f& m)
{
    m = Matrix4x4f::identity;
}

void Matrix4x4Copy(Matrix4x4f& m, const Matrix4x4f& source)
{
    std::memcpy(m.m_Data, source.m_Data, sizeof(m.m_Data));
}

void Matrix4x4FromMatrix3x3(Matrix4x4f& m, const Matrix3x3f& source)
{
    m = Matrix4x4f::identity;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = source.Get(row, column);
}

void Matrix4x4SetTranslate(Matrix4x4f& m, const Vector3f& translation)
{
    m = Matrix4x4f::identity;
    m[12] = translation.x;
    m[13] = translation.y;
    m[14] = translation.z;
}

void Matrix4x4SetScale(Matrix4x4f& m, const Vector3f& scale)
{
    m = Matrix4x4f::identity;
    m[0] = scale.x;
    m[5] = scale.y;
    m[10] = scale.z;
}

void Matrix4x4SetTR(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation)
{
    // Built in registers and written a column per store: the passes that build matrices
    // read them right after (see MatrixColumns.h).
    StoreColumns(TRSColumns<false>(translation, rotation, Vector3f(1.0F, 1.0F, 1.0F)), m);
}

// The scale multiplies the rotation's columns, so S acts on a vector before R does. The rotation
// has to be a unit quaternion, since nothing on this path normalises it.
void Matrix4x4SetTRS(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale)
{
    StoreColumns(TRSColumns<true>(translation, rotation, scale), m);
}

// Uses inverse(T x R) = inverse(R) x inverse(T): the conjugate is the inverse of a unit rotation,
// and the new translation is the negated one turned by it. With a 90 degree turn about z and
// translation (1, 0, 0), the inverse's translation is (0, 1, 0).
void Matrix4x4SetTRInverse(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation)
{
    QuaternionToMatrix4x4(Conjugate(rotation), m);
    // The rotation must already be in m here; the three stores that follow touch only column 3,
    // which MultiplyVector3 does not read.
    Vector3f t = m.MultiplyVector3(-translation);
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

// Only column 3 changes, and each row reads just its own entries, so no copy is needed. Row 3 is
// included, which keeps the product right for projective matrices too.
void Matrix4x4Translate(Matrix4x4f& m, const Vector3f& v)
{
    for (int row = 0; row < 4; ++row)
        m.Get(row, 3) = m.Get(row, 0) * v.x + m.Get(row, 1) * v.y + m.Get(row, 2) * v.z + m.Get(row, 3);
}

// Scales columns 0 to 2 and leaves column 3 alone, so the matrix's own translation is not scaled.
void Matrix4x4Scale(Matrix4x4f& m, const Vector3f& v)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            m.Get(row, column) *= v[column];
}

void Matrix4x4Transpose(Matrix4x4f& m)
{
    // Starting the inner loop at row + 1 swaps each off-diagonal pair once; a full loop would swap
    // every pair twice and change nothing.
    for (int row = 0; row < 4; ++row)
        for (int column = row + 1; column < 4; ++column)
            std::swap(m.Get(row, column), m.Get(column, row));
}

void MultiplyMatrix4x4InPlace(Matrix4x4f& m, const Matrix4x4f& other)
{
    // The product kernel forbids aliasing, so it writes to a temporary; this also lets other be m
    // itself.
    Matrix4x4f result;
    MultiplyMatrices4x4(m.m_Data, other.m_Data, result.m_Data);
    m = result;
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = a.Get(row, 0) * b.Get(0, column) + a.Get(row, 1) * b.Get(1, column) + a.Get(row, 2) * b.Get(2, column);
            // The last row of b is never read but taken as 0 0 0 1, so a's translation enters only
            // through column 3.
            result.Get(row, column) = column == 3 ? sum + a.Get(row, 3) : sum;
        }
        result.Get(3, column) = column == 3 ? 1.0F : 0.0F;
    }
    out = result;
}

static void SetZero(Matrix4x4f& m)
{
    for (float& e : m.m_Data)
        e = 0.0F;
}

// Inverts the upper 3x3 by cofactors, then derives the translation from it. The last row of the
// input is ignored.
bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Summing the determinant's terms by sign keeps the singularity test meaningful for large entries.
    const Matrix4x4f& m = in;
    float positive = 0.0F, negative = 0.0F;
    const float terms[6] = {
        m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2),
        m.Get(1, 0) * m.Get(2, 1) * m.Get(0, 2),
        m.Get(2, 0) * m.Get(0, 1) * m.Get(1, 2),
        -m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2),
        -m.Get(1, 0) * m.Get(0, 1) * m.Get(2, 2),
        -m.Get(0, 0) * m.Get(2, 1) * m.Get(1, 2)};
    for (float term : terms)
    {
        if (term >= 0.0F)
            positive += term;
        else
            negative += term;
    }
    float det = positive + negative;
    // The square makes the test independent of sign; the limit is |det| of about 3.2e-13. A
    // uniform scale of 1e-4 (det 1e-12) still inverts, while 1e-5 (det 1e-15) counts as singular.
    if (double(det * det) < 1e-25)
    {
        SetZero(out);
        return false;
    }

    det = 1.0F / det;
    Matrix4x4f r;
    // Transposed cofactors times 1 / det, collected in r because out may be the matrix still being
    // read.
    r.Get(0, 0) = (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) * det;
    r.Get(0, 1) = -(m.Get(0, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(0, 2)) * det;
    r.Get(0, 2) = (m.Get(0, 1) * m.Get(1, 2) - m.Get(1, 1) * m.Get(0, 2)) * det;
    r.Get(1, 0) = -(m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) * det;
    r.Get(1, 1) = (m.Get(0, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(0, 2)) * det;
    r.Get(1, 2) = -(m.Get(0, 0) * m.Get(1, 2) - m.Get(1, 0) * m.Get(0, 2)) * det;
    r.Get(2, 0) = (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1)) * det;
    r.Get(2, 1) = -(m.Get(0, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(0, 1)) * det;
    r.Get(2, 2) = (m.Get(0, 0) * m.Get(1, 1) - m.Get(1, 0) * m.Get(0, 1)) * det;

    // The inverse translation is -inverse(A) x t, so it needs the finished 3x3 block of r.
    for (int row = 0; row < 3; ++row)
        r.Get(row, 3) = -(m.Get(0, 3) * r.Get(row, 0) + m.Get(1, 3) * r.Get(row, 1) + m.Get(2, 3) * r.Get(row, 2));
    r.Get(3, 0) = 0.0F;
    r.Get(3, 1) = 0.0F;
    r.Get(3, 2) = 0.0F;
    r.Get(3, 3) = 1.0F;
    out = r;
    return true;
}

bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // Gauss-Jordan elimination with partial pivoting on [M | I].
    float rows[4][8];
    // Pivoting swaps these pointers, not the rows themselves, so everything after the setup must
    // go through r.
    float* r[4] = {rows[0], rows[1], rows[2], rows[3]};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
        {
            rows[k][c] = in.Get(k, c);
            rows[k][c + 4] = k == c ? 1.0F : 0.0F;
        }

    for (int c = 0; c < 3; ++c)
    {
        // Bubble the largest remaining entry of column c up; a row moves only when strictly larger.
        for (int k = 3; k > c; --k)
            if (Abs(r[k][c]) > Abs(r[k - 1][c]))
                std::swap(r[k], r[k - 1]);
        if (r[c][c] == 0.0F)
        {
            SetZero(out);
            return false;
        }
        for (int k = c + 1; k < 4; ++k)
        {
            float multiplier = r[k][c] / r[c][c];
            // Starts at c + 1 because the entries below the pivot are never read again; they keep
            // stale values instead of zeros.
            for (int j = c + 1; j < 8; ++j)
                r[k][j] -= multiplier * r[c][j];
        }
    }
    // The loop above stops after three columns, so the last pivot gets its own zero test.
    if (r[3][3] == 0.0F)
    {
        SetZero(out);
        return false;
    }

    // Back substitution from the bottom row up. Only the right half is updated, since the left
    // half is needed just for its pivots and the factors above them.
    for (int k = 3; k >= 0; --k)
    {
        float s = 1.0F / r[k][k];
        for (int j = 4; j < 8; ++j)
            r[k][j] *= s;
        for (int above = 0; above < k; ++above)
        {
            float factor = r[above][k];
            for (int j = 4; j < 8; ++j)
                r[above][j] -= r[k][j] * factor;
        }
    }

    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            out.Get(row, c) = r[row][c + 4];
    return true;
}

// Maps each range onto -1 to 1, so no pair of bounds may be equal. With left 0 and right 800 the x
// scale is 0.0025 and the offset -1, which takes 800 to 1.
void Matrix4x4SetOrtho(Matrix4x4f& m, float left, float right, float bottom, float top, float zNear, float zFar)
{
    m = Matrix4x4f::identity;
    m.Get(0, 0) = 2.0F / (right - left);
    m.Get(0, 3) = -(right + left) / (right - left);
    m.Get(1, 1) = 2.0F / (top - bottom);
    m.Get(1, 3) = -(top + bottom) / (top - bottom);
    m.Get(2, 2) = -2.0F / (zFar - zNear);
    m.Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
}

void Matrix4x4SetPerspective(Matrix4x4f& m, float fovyDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 90 degrees gives pi / 4 and a cotangent of 1.
    float halfAngle = fovyDegrees * 0.5F / 360.0F * 2.0F * kPI;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    Matrix4x4SetPerspectiveCotan(m, cotangent, zNear, zFar);
    // Must follow the call, which writes the plain cotangent here; an aspect of 2 halves the x
    // scale.
    m.Get(0, 0) = cotangent / aspect;
}

// The -1 in row 3 makes clip w equal to -z. With near 1 and far 3 the z row is -2, -3: z = -1
// gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
void Matrix4x4SetPerspectiveCotan(Matrix4x4f& m, float cotangent, float zNear, float zFar)
{
    SetZero(m);
    m.Get(0, 0) = cotangent;
    m.Get(1, 1) = cotangent;
    m.Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    m.Get(2, 3) = 2.0F * zNear * zFar / (zNear - zFar);
    m.Get(3, 2) = -1.0F;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!CompareApproximately(a[i], b[i], epsilon))
            return false;
    return true;
}

// Strides are in bytes, and bytes between the vectors stay untouched. Each vector is read whole
// before it is written, so working in place is fine with equal strides.
template<class Transform>
static void TransformStrided(const void* in, size_t inStride, void* out, size_t outStride, size_t count, Transform transform)
{
    // Byte copies: vertex layouts promise no float alignment.
    const unsigned char* source = static_cast<const unsigned char*>(in);
    unsigned char* destination = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < count; ++i, source += inStride, destination += outStride)
    {
        Vector3f v;
        std::memcpy(&v, source, sizeof(v));
        v = transform(v);
        std::memcpy(destination, &v, sizeof(v));
    }
}

void TransformPointsStrided3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    TransformStrided(in, inStride, out, outStride, count, [&m](const Vector3f& p) { return m.MultiplyPoint3(p); });
}

void TransformDirectionsStrided3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    TransformStrided(in, inStride, out, outStride, count, [&m](const Vector3f& v) { return m.MultiplyVector3(v); });
}

void TransformDirections3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    TransformDirectionsStrided3x3(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

// Row 3 supplies w, which MultiplyPoint3 leaves out. The test uses the magnitude, so a negative w,
// as behind a perspective view, still divides and returns true.
bool Matrix4x4TransformPointProjective(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
{
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (std::fabs(w) <= 1.0e-7F)
    {
        out = Vector3f(0.0F, 0.0F, 0.0F);
        return false;
    }
    const float inverseW = 1.0F / w;
    out = m.MultiplyPoint3(p) * inverseW;
    return true;
}
