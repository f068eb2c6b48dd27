#pragma once
#include "Runtime/Math/Vector3f.h"

// A half line from an origin along a unit direction.
class Ray
{
public:
    Ray() = default;
    Ray(const Vector3f& origin, const Vector3f& direction) : m_Origin(origin), m_Direction(direction) {}

    const Vector3f& GetOrigin() const { return m_Origin; }
    const Vector3f& GetDirection() const { return m_Direction; }
    Vector3f GetPoint(float distance) const { return m_Origin + m_Direction * distance; }

private:
    Vector3f m_Origin;
    Vector3f m_Direction;
};
