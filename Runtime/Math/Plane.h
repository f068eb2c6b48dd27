#pragma once
#include "Runtime/Math/Vector3f.h"

// A point p lies on the inner side when Dot(normal, p) + distance >= 0.
struct Plane
{
    Vector3f normal;
    float distance;

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
