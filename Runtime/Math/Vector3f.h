#pragma once
#include <cmath>

// Plain three-float vector; default construction leaves it unset.
struct Vector3f
{
    float x, y, z;

    Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector3f"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;
    static constexpr bool kSerializedVectorLike = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    // Length below which a vector counts as zero in the look and from-to rotations.
    static constexpr float epsilon = 0.00001F;

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const Vector3f infinityVec;
};

inline constexpr Vector3f Vector3f::zero{0.0F, 0.0F, 0.0F};
inline constexpr Vector3f Vector3f::one{1.0F, 1.0F, 1.0F};
inline constexpr Vector3f Vector3f::xAxis{1.0F, 0.0F, 0.0F};
inline constexpr Vector3f Vector3f::yAxis{0.0F, 1.0F, 0.0F};
inline constexpr Vector3f Vector3f::zAxis{0.0F, 0.0F, 1.0F};
inline constexpr Vector3f Vector3f::infinityVec{INFINITY, INFINITY, INFINITY};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator-(const Vector3f& v) { return Vector3f(-v.x, -v.y, -v.z); }
inline Vector3f operator*(const Vector3f& v, float s) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator*(float s, const Vector3f& v) { return Vector3f(v.x * s, v.y * s, v.z * s); }
inline Vector3f operator/(const Vector3f& v, float s) { return Vector3f(v.x / s, v.y / s, v.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVectorFast(const Vector3f& n);

// Makes normal unit length and tangent a unit vector perpendicular to it.
void OrthoNormalize(Vector3f* normal, Vector3f* tangent);

// Unit vector of v that survives tiny and huge components; invLength receives 1 / |v| (0 for a zero vector).
Vector3f NormalizeRobust(const Vector3f& v, float& invLength);
