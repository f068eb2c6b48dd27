/*
 * Gathers immediate-mode vertices: the setters change the current attributes, and AddVertex
 * appends a copy of them with the new position. The attributes carry over from vertex to vertex
 * and through Begin, which empties just the stored list.
 */
#include "Runtime/GfxDevice/opengles20/ImmediateModeGLES20.h"
#include <algorithm>

// 12 + 12 + 4 + 8 * 12 = 124, which leaves no room for padding.
static_assert(sizeof(ImmediateVertexGLES20) == 124, "GL reads immediate vertices with a stride of 124");

ImmediateModeGLES20::ImmediateModeGLES20() : m_Vertices(kMemImmediateGeometry)
{
    m_Current.position = Vector3f(0.0F, 0.0F, 0.0F);
    m_Current.normal = Vector3f(0.0F, 0.0F, 0.0F);
    for (uint8_t& channel : m_Current.color)
        channel = 255;
    for (Vector3f& coord : m_Current.texCoords)
        coord = Vector3f(0.0F, 0.0F, 0.0F);
}

void ImmediateModeGLES20::Begin(GfxPrimitiveType primitive)
{
    m_Primitive = primitive;
    Clear();
}

void ImmediateModeGLES20::SetColor(float r, float g, float b, float a)
{
    const float channels[4] = {r, g, b, a};
    // Truncates rather than rounds: 0.5 gives 127.5 and is stored as 127.
    for (int i = 0; i < 4; ++i)
        m_Current.color[i] = uint8_t(std::min(std::max(channels[i], 0.0F), 1.0F) * 255.0F);
}

bool ImmediateModeGLES20::SetTexCoord(int unit, float s, float t, float r)
{
    if (unit < 0 || unit >= kImmediateTexCoordUnits)
        return false;
    m_Current.texCoords[unit] = Vector3f(s, t, r);
    return true;
}

void ImmediateModeGLES20::SetTexCoordUnits(int units, float s, float t, float r)
{
    for (int unit = 0; unit < std::min(units, int(kImmediateTexCoordUnits)); ++unit)
        m_Current.texCoords[unit] = Vector3f(s, t, r);
}

bool ImmediateModeGLES20::NeedsFlush() const
{
    const size_t count = m_Vertices.size();
    if (count <= kImmediateFlushThreshold)
        return false;
    // Triangles first flush at 2046 vertices, other primitives at 2044; an even count keeps a
    // resumed strip's winding.
    return count % (m_Primitive == kPrimitiveTriangles ? 3 : 4) == 0;
}

void ImmediateModeGLES20::AddVertex(float x, float y, float z)
{
    m_Current.position = Vector3f(x, y, z);
    m_Vertices.push_back(m_Current);
}

// Needs at least two stored vertices, and has to run before Clear.
void ImmediateModeGLES20::CopyStripTail(ImmediateVertexGLES20 tail[2]) const
{
    const size_t count = m_Vertices.size();
    tail[0] = m_Vertices[count - 2];
    tail[1] = m_Vertices[count - 1];
}
