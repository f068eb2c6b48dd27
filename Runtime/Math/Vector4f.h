/*
 * Provides a four-component float vector with exact comparison, serialization and a few free
 * operators that return new values.
 */
#pragma once

// Plain four-float vector; default construction leaves it unset.
struct Vector4f
{
    float x, y, z, w;

    Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // Counts on from x, so i must be 0 to 3 and the four members must stay adjacent in this order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // No tolerance is applied, and a NaN component makes a vector unequal even to itself.
    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector4f"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;
    static constexpr bool kSerializedVectorLike = true;

    // Keep this order equal to the member order: arrays are copied as raw memory, and both routes
    // must give the same layout.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& v, float s) { return Vector4f(v.x * s, v.y * s, v.z * s, v.w * s); }
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
