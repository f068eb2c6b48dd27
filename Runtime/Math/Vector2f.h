/*
 * Provides two-component float arithmetic, comparison and serialization. The member operators
 * change a vector in place, while the free functions build new ones. The length helpers rest on
 * one another: Normalize uses Magnitude, which takes the root of SqrMagnitude, itself a Dot of the
 * vector with itself.
 */
#pragma once
#include <cmath>

// Plain two-float vector; default construction leaves it unset.
struct Vector2f
{
    float x, y;

    Vector2f() = default;
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Counts on from x, so i must be 0 or 1 and y must stay declared directly after x.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }

    // Exact comparison without tolerance: 0 equals -0, and a vector holding NaN is unequal even to
    // itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector2f"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;

    // The order here must match the member order, because kSerializedPlainRecord lets arrays be
    // copied as raw memory.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    // Only declared here, as the type is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const Vector2f zero;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
    static const Vector2f infinityVec;
};

inline constexpr Vector2f Vector2f::zero{0.0F, 0.0F};
inline constexpr Vector2f Vector2f::xAxis{1.0F, 0.0F};
inline constexpr Vector2f Vector2f::yAxis{0.0F, 1.0F};
inline constexpr Vector2f Vector2f::infinityVec{INFINITY, INFINITY};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator-(const Vector2f& v) { return Vector2f(-v.x, -v.y); }
inline Vector2f operator*(const Vector2f& v, float s) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator*(float s, const Vector2f& v) { return Vector2f(v.x * s, v.y * s); }
inline Vector2f operator/(const Vector2f& v, float s) { return Vector2f(v.x / s, v.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(SqrMagnitude(v)); }
// Needs a non-zero length, since a zero vector divides 0 by 0 and gives NaN. (3, 4) has length 5
// and becomes (0.6, 0.8).
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// Works per component, so the result can mix a and b: (1, 5) and (3, 2) give (1, 2). A comparison
// with NaN is false and picks b.
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
