#pragma once
#include "Runtime/Math/Vector3f.h"

struct Matrix4x4f;

// 3x3 float matrix, column-major: row r, column c at index r + 3c. Acts on column vectors.
struct Matrix3x3f
{
    float m_Data[9];

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(
            m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
            m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
            m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};

void Matrix3x3SetIdentity(Matrix3x3f& m);
void Matrix3x3FromMatrix4x4(Matrix3x3f& m, const Matrix4x4f& source);
// Columns 0, 1, 2 become the x, y and z axes.
void Matrix3x3SetAxes(Matrix3x3f& m, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
void Matrix3x3SetScale(Matrix3x3f& m, const Vector3f& scale);
void Matrix3x3Transpose(Matrix3x3f& m);
// m = m x other
void Matrix3x3MultiplyInPlace(Matrix3x3f& m, const Matrix3x3f& other);

// Inverts in place; a singular matrix becomes all zeros and the result is false.
bool InvertMatrix3x3(Matrix3x3f& m);
// The normal matrix: inverse, then transpose (the transpose runs even when the inverse failed).
bool InvertTransposeMatrix3x3(Matrix3x3f& m);

// Rotation taking the unit vector from onto the unit vector to.
void Matrix3x3SetFromToRotation(Matrix3x3f& m, const Vector3f& from, const Vector3f& to);

// Basis with z along view and x perpendicular to up; m is untouched when false.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& m);

// Euler angles (radians, z then x then y) wrapped into [-0.0001, 2 pi - 0.0001]; false at the poles.
bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler);
