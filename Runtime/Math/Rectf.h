#pragma once

// Rectangle by corner and size; the default constructor zeroes all four.
struct Rectf
{
    float x, y, width, height;

    constexpr Rectf() : x(0.0F), y(0.0F), width(0.0F), height(0.0F) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }

    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }

    static const char* GetTypeString() { return "Rectf"; }
    // Streamed in memory order, so arrays of it move with one block copy.
    static constexpr bool kSerializedPlainRecord = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// rect becomes its overlap with other; no overlap leaves zero width or height.
void IntersectRects(Rectf& rect, const Rectf& other);
