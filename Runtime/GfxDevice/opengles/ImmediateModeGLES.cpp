/*
 * Gathers immediate-mode vertices in one growing array. The setters change a single current vertex
 * and AddVertex appends a copy of it, so a normal, colour or texture coordinate carries over to
 * later vertices until it is set again. Begin empties the array but leaves those current values
 * alone.
 */
#include "Runtime/GfxDevice/opengles/ImmediateModeGLES.h"
#include <algorithm>
#include <cstring>

namespace
{
uint8_t ToByte(float value)
{
    // Adding 0.5 rounds to the nearest step instead of cutting off: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(std::min(std::max(value, 0.0F), 1.0F) * 255.0F + 0.5F);
}
}

ImmediateModeGLES::ImmediateModeGLES()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    std::fill(m_Current.color, m_Current.color + 4, uint8_t(255));
    for (int quad = 0; quad < kImmediateQuadIndexCountGLES / 6; ++quad)
    {
        const uint16_t b = uint16_t(quad * 4);
        // Both triangles end on the quad's first corner: quad 1 gives 5, 6, 4 and 6, 7, 4.
        const uint16_t indices[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
        std::copy(indices, indices + 6, m_QuadIndices + quad * 6);
    }
}

void ImmediateModeGLES::Begin(int kind)
{
    m_Kind = kind;
    Clear();
}

void ImmediateModeGLES::SetNormal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void ImmediateModeGLES::SetColor(float r, float g, float b, float a)
{
    m_Current.color[0] = ToByte(r);
    m_Current.color[1] = ToByte(g);
    m_Current.color[2] = ToByte(b);
    m_Current.color[3] = ToByte(a);
}

void ImmediateModeGLES::SetTexCoordAll(float s, float t)
{
    for (float* coords : m_Current.texCoords)
    {
        coords[0] = s;
        coords[1] = t;
    }
}

bool ImmediateModeGLES::SetTexCoord(int unit, float s, float t)
{
    if (unit < 0 || unit >= kImmediateTexCoordUnitsGLES)
        return false;
    m_Current.texCoords[unit][0] = s;
    m_Current.texCoords[unit][1] = t;
    return true;
}

bool ImmediateModeGLES::NeedsFlush() const
{
    const size_t count = m_Vertices.size();
    // 252 divides by both 3 and 4, so vertices added one at a time reach the limit on a whole
    // primitive.
    return count >= kImmediateBatchVerticesGLES && count % (m_Kind == kPrimitiveTriangles ? 3 : 4) == 0;
}

void ImmediateModeGLES::AddVertex(float x, float y, float z)
{
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    m_Vertices.push_back(m_Current);
}
