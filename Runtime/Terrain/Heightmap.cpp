/*
 * Stores terrain heights as 16-bit samples and turns them into world heights on reading.
 * GetInterpolatedHeight builds on GetHeight, whose clamping supplies the neighbours past the last
 * row or column.
 */
#include "Runtime/Terrain/Heightmap.h"
#include <algorithm>

namespace
{
const float kMaxSample = 32766.0F;
}

Heightmap::Heightmap(int width, int depth, const Vector3f& scale)
    : m_Heights(kMemTerrain), m_Width(std::max(width, 0)), m_Depth(std::max(depth, 0)), m_Scale(scale)
{
    m_Heights.resize_initialized(size_t(m_Width) * size_t(m_Depth), 0);
}

Vector3f Heightmap::GetSize() const
{
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Depth - 1) * m_Scale.z);
}

float Heightmap::GetHeight(int x, int z) const
{
    // Without samples an upper bound below would be -1, which std::clamp does not allow.
    if (m_Heights.empty())
        return 0.0F;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Depth - 1);
    return float(m_Heights[size_t(x) * size_t(m_Depth) + size_t(z)]) * (m_Scale.y / kMaxSample);
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    float fx = u * float(m_Width - 1);
    const int ix = int(fx);
    fx -= float(ix);
    float fz = v * float(m_Depth - 1);
    const int iz = int(fz);
    fz -= float(iz);
    const float h00 = GetHeight(ix, iz);
    const float h11 = GetHeight(ix + 1, iz + 1);
    // The larger fraction picks the triangle: h00, h10, h11 here, h00, h01, h11 below. Where fx
    // equals fz both formulas give h00 + fx * (h11 - h00), so the surface has no crack.
    if (fx > fz)
    {
        const float h10 = GetHeight(ix + 1, iz);
        return h00 + fx * (h10 - h00) + fz * (h11 - h10);
    }
    const float h01 = GetHeight(ix, iz + 1);
    return h00 + fx * (h11 - h01) + fz * (h01 - h00);
}
