#pragma once
#include <cmath>
#include "Runtime/Math/Vector3f.h"

struct Matrix3x3f;
struct Matrix4x4f;

// Rotation as (x, y, z, w); combined with the Hamilton product, q rotates v as q v q*.
struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static const char* GetTypeString() { return "Quaternionf"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;
    static constexpr bool kSerializedVectorLike = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity{0.0F, 0.0F, 0.0F, 1.0F};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator-(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

// Hamilton product: w = a.w b.w - a.v . b.v, v = a.w b.v + b.w a.v + a.v x b.v.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(
        a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),
        a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
        a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x),
        a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t) { return a * (1.0F - t) + b * t; }

// Rotates v by the unit quaternion q (q v q*).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Quaternionf r = q * Quaternionf(v.x, v.y, v.z, 0.0F) * Conjugate(q);
    return Vector3f(r.x, r.y, r.z);
}

// The columns of the rotation matrix of a unit quaternion, for the matrix builders.
struct RotationColumns
{
    Vector3f x;
    Vector3f y;
    Vector3f z;
};

inline RotationColumns QuaternionRotationColumns(const Quaternionf& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return RotationColumns{Vector3f(1.0F - 2.0F * (y * y + z * z), 2.0F * (x * y + z * w), 2.0F * (x * z - y * w)),
        Vector3f(2.0F * (x * y - z * w), 1.0F - 2.0F * (x * x + z * z), 2.0F * (y * z + x * w)),
        Vector3f(2.0F * (x * z + y * w), 2.0F * (y * z - x * w), 1.0F - 2.0F * (x * x + y * y))};
}

inline Quaternionf NormalizeQuaternion(const Quaternionf& q)
{
    return q / Magnitude(q);
}

inline Quaternionf NormalizeQuaternionOrIdentity(const Quaternionf& q)
{
    float length = Magnitude(q);
    if (length < Vector3f::epsilon)
        return Quaternionf::identity;
    return q / length;
}

// Normalised linear blend along the shorter arc: b is negated when it lies in the other hemisphere from a.
inline Quaternionf LerpQuaternion(const Quaternionf& a, const Quaternionf& b, float t)
{
    const Quaternionf target = Dot(a, b) < 0.0F ? -b : b;
    return NormalizeQuaternion(a + (target - a) * t);
}

inline Quaternionf AxisAngleToQuaternion(const Vector3f& axis, float angle)
{
    float halfAngle = angle * 0.5F;
    float s = std::sin(halfAngle);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
}

// Rotation matrices of a unit quaternion; no normalisation inside.
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& m);

// Euler angles in radians, applied z first, then x, then y.
Vector3f QuaternionToEuler(const Quaternionf& q);
Quaternionf EulerToQuaternion(const Vector3f& euler);

Quaternionf RotationMatrixToQuaternion(const Matrix3x3f& m);

// Rotation taking from onto to; either may have any length (identity when one is near zero).
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);

// Leaves out untouched and returns false when view is near zero or parallel to up.
bool QuaternionFromLookRotation(const Vector3f& view, const Vector3f& up, Quaternionf& out);
// Without a basis (view along up) the rotation that turns +Z onto view serves; false,
// with out untouched, only when view is near zero.
bool LookRotationOrFromTo(const Vector3f& view, const Vector3f& up, Quaternionf& out);

// Interpolates along the shorter arc.
Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t);
