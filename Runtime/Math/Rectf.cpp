/*
 * Clips one rectangle in place to another.
 */
#include "Runtime/Math/Rectf.h"
#include <algorithm>

void IntersectRects(Rectf& rect, const Rectf& other)
{
    // The far edges are taken before x and y change, since GetXMax and GetYMax derive them from
    // the corner.
    const float xMax = std::min(rect.GetXMax(), other.GetXMax());
    const float yMax = std::min(rect.GetYMax(), other.GetYMax());
    rect.x = std::max(rect.x, other.x);
    rect.y = std::max(rect.y, other.y);
    rect.width = std::max(xMax - rect.x, 0.0F);
    rect.height = std::max(yMax - rect.y, 0.0F);
}
