#pragma once
#include <cstddef>
#include "Runtime/Math/Vector3f.h"

struct Matrix3x3f;
struct Quaternionf;

// 4x4 float matrix, column-major: row r, column c at index r + 4c; translation at 12, 13, 14.
// Acts on column vectors, so A x B applies B first.
struct Matrix4x4f
{
    float m_Data[16];

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(
            m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
            m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
            m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
            m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
            m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }

    static const char* GetTypeString() { return "Matrix4x4f"; }

    // Serialised row by row as "e00", "e01" ... "e33" ("eRC" is row R, column C), so unlike the
    // column-major memory it is no plain record and arrays of it are never block-copied.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{{1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F,
                                                  0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F}};

// out = a x b (full 4x4 product); out may not alias a or b. Vector kernels are checked against this one.
inline void MultiplyMatrices4x4(const float* a, const float* b, float* out)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out[row + column * 4] = a[row] * b[column * 4] + a[row + 4] * b[column * 4 + 1]
                + a[row + 8] * b[column * 4 + 2] + a[row + 12] * b[column * 4 + 3];
}

void Matrix4x4SetIdentity(Matrix4x4f& m);
void Matrix4x4Copy(Matrix4x4f& m, const Matrix4x4f& source);
// Upper-left block from the 3x3, zero translation, last row 0 0 0 1.
void Matrix4x4FromMatrix3x3(Matrix4x4f& m, const Matrix3x3f& source);
void Matrix4x4SetTranslate(Matrix4x4f& m, const Vector3f& translation);
void Matrix4x4SetScale(Matrix4x4f& m, const Vector3f& scale);
// T x R and T x R x S.
void Matrix4x4SetTR(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation);
void Matrix4x4SetTRS(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation, const Vector3f& scale);
// Inverse of T x R for a unit rotation.
void Matrix4x4SetTRInverse(Matrix4x4f& m, const Vector3f& translation, const Quaternionf& rotation);
// m = m x T(v) and m = m x S(v).
void Matrix4x4Translate(Matrix4x4f& m, const Vector3f& v);
void Matrix4x4Scale(Matrix4x4f& m, const Vector3f& v);
void Matrix4x4Transpose(Matrix4x4f& m);
// m = m x other
void MultiplyMatrix4x4InPlace(Matrix4x4f& m, const Matrix4x4f& other);
// out = a x b with both taken as affine (3x4); the last row of out is 0 0 0 1.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// Both leave out all zeros and return false when the matrix cannot be inverted; out may alias in.
bool InvertMatrix4x4Affine(const Matrix4x4f& in, Matrix4x4f& out);
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);

// Projections in the OpenGL clip convention: view along -z, clip z from -1 (near) to +1 (far).
void Matrix4x4SetOrtho(Matrix4x4f& m, float left, float right, float bottom, float top, float zNear, float zFar);
void Matrix4x4SetPerspective(Matrix4x4f& m, float fovyDegrees, float aspect, float zNear, float zFar);
void Matrix4x4SetPerspectiveCotan(Matrix4x4f& m, float cotangent, float zNear, float zFar);

// The point transformed and divided by w; at |w| <= 1e-7 it is the origin and the answer false.
bool Matrix4x4TransformPointProjective(const Matrix4x4f& m, const Vector3f& p, Vector3f& out);

// True when every element differs by less than epsilon.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon);

// Strided transforms of Vector3f arrays of any vertex layout; input and output may be the same memory.
void TransformPointsStrided3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count);
void TransformDirectionsStrided3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count);
void TransformDirections3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count);
