#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kImmediateTexCoordUnits = 8,
    // Beyond this many stored vertices a vertex first draws what is stored.
    kImmediateFlushThreshold = 2043
};

// One immediate-mode vertex in the layout handed to GL (124 bytes): position,
// normal, RGBA8 colour, then s, t, r of each of the 8 texture units.
struct ImmediateVertexGLES20
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    Vector3f texCoords[kImmediateTexCoordUnits];
};

// The vertices gathered between ImmediateBegin and ImmediateEnd and the current
// normal, colour and texture coordinates that each new vertex takes.
class ImmediateModeGLES20
{
public:
    ImmediateModeGLES20();

    void Begin(GfxPrimitiveType primitive);
    void SetNormal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void SetColor(float r, float g, float b, float a);
    // False for a unit of 8 or more.
    bool SetTexCoord(int unit, float s, float t, float r);
    void SetTexCoordUnits(int units, float s, float t, float r);
    // Whether the stored vertices must be drawn before the next one: beyond the
    // threshold, at a whole number of primitives.
    bool NeedsFlush() const;
    void AddVertex(float x, float y, float z);
    // The last two vertices, which a strip cut by a flush starts again with.
    void CopyStripTail(ImmediateVertexGLES20 tail[2]) const;
    void AddVertexRecord(const ImmediateVertexGLES20& vertex) { m_Vertices.push_back(vertex); }
    void Clear() { m_Vertices.resize_uninitialized(0); }

    GfxPrimitiveType GetPrimitive() const { return m_Primitive; }
    const dynamic_array<ImmediateVertexGLES20>& GetVertices() const { return m_Vertices; }
    const uint8_t* GetColor() const { return m_Current.color; }

private:
    GfxPrimitiveType m_Primitive = kPrimitiveTriangles;
    ImmediateVertexGLES20 m_Current;
    dynamic_array<ImmediateVertexGLES20> m_Vertices;
};
