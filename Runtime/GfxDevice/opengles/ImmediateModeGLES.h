#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kImmediateTexCoordUnitsGLES = 8,
    // A batch holds at most this many vertices.
    kImmediateBatchVerticesGLES = 252,
    // 256 quads: more than a batch can hold.
    kImmediateQuadIndexCountGLES = 1536
};

// One immediate-mode vertex as the client arrays read it, packed without gaps
// (92 bytes): position, normal, RGBA8 colour, s and t of each of the 8 units.
#pragma pack(push, 1)
struct ImmediateVertexRecord
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float texCoords[kImmediateTexCoordUnitsGLES][2];
};
#pragma pack(pop)

// The vertices gathered between ImmediateBegin and ImmediateEnd, the current vertex
// each new one copies, and the indices that draw the quads as triangles.
class ImmediateModeGLES
{
public:
    ImmediateModeGLES();

    void Begin(int kind);
    void SetNormal(float x, float y, float z);
    // Clamped to 0..1.
    void SetColor(float r, float g, float b, float a);
    void SetTexCoordAll(float s, float t);
    // False for a unit outside 0 to 7.
    bool SetTexCoord(int unit, float s, float t);
    // Whether the stored vertices must be drawn before the next one: a full batch
    // that ends on a whole primitive.
    bool NeedsFlush() const;
    void AddVertex(float x, float y, float z);
    void AddVertexRecord(const ImmediateVertexRecord& vertex) { m_Vertices.push_back(vertex); }
    void Clear() { m_Vertices.resize_uninitialized(0); }

    int GetKind() const { return m_Kind; }
    const dynamic_array<ImmediateVertexRecord>& GetVertices() const { return m_Vertices; }
    const uint16_t* GetQuadIndices() const { return m_QuadIndices; }

private:
    int m_Kind = kPrimitiveTriangles;
    ImmediateVertexRecord m_Current;
    dynamic_array<ImmediateVertexRecord> m_Vertices;
    uint16_t m_QuadIndices[kImmediateQuadIndexCountGLES];
};
