#pragma once
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3f.h"

// A box grown point by point; empty until the first point, with min above max.
struct MinMaxBox
{
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxBox() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    MinMaxBox(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    // Valid once anything has been added: only the exact empty box is invalid.
    bool IsValid() const { return !(m_Min == Vector3f::infinityVec && m_Max == -Vector3f::infinityVec); }

    void Expand(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    void Encapsulate(const AABB& box)
    {
        Expand(box.m_Center - box.m_Extent);
        Expand(box.m_Center + box.m_Extent);
    }

    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5F; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5F; }
    AABB ToAABB() const { return AABB(GetCenter(), GetExtent()); }
};
