/*
 * Records the geometry that GUI code sends to a graphics device, so that tests can check it vertex
 * by vertex. Dynamic quads go through GUIChunks and meshes through MeshBuffer, and both append to
 * the device's one draws list, which keeps their order relative to each other. A chunk is opened
 * by GetChunk, filled by the caller, trimmed by ReleaseChunk and copied into the list by
 * DrawChunk.
 */
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/VBO.h"
#include "Tests/Support/RecordingGfxDevice.h"

// One vertex of a GUI quad chunk: position, colour, first texture coordinates.
struct GUIQuadVertex
{
    // The caller fills chunks through untyped pointers and tests read them through this struct, so
    // the field order and sizes must match the layout being written.
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// What reached the device, in order: dynamic chunks with their vertices and indices,
// and mesh draws, each with the view matrix and the texture on unit 0 at the time.
struct GUIDraw
{
    // True for draws made through MeshBuffer, which leave vertices and indices empty and give only
    // the counts.
    bool mesh;
    std::vector<GUIQuadVertex> vertices;
    std::vector<uint16_t> indices;
    int triangles;
    uint32_t indexCount;
    Matrix4x4f view;
    int texture;
};

// A bordered quad's 16 vertices: the grid of the given columns and rows, row by row.
inline void ExpectBorderedGrid(const GUIDraw& draw, const float (&xs)[4], const float (&ys)[4], const float (&us)[4], const float (&vs)[4])
{
    ASSERT_EQ(draw.vertices.size(), 16U);
    // Three by three cells of two triangles each.
    EXPECT_EQ(draw.triangles, 18);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            // Row by row: row 2, column 1 is vertex 4 * 2 + 1 = 9.
            const GUIQuadVertex& v = draw.vertices[size_t(4 * row + column)];
            EXPECT_EQ(v.position, Vector3f(xs[column], ys[row], 0.0F)) << row << ", " << column;
            EXPECT_FLOAT_EQ(v.uv.x, us[column]);
            EXPECT_FLOAT_EQ(v.uv.y, vs[row]);
        }
}

class GUIDrawingDevice;

class GUIChunks : public DynamicVBO
{
public:
    explicit GUIChunks(GUIDrawingDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override
    {
        // Lets a test play a device that has no chunk to give. The output pointers are left
        // untouched, so the caller must check the result.
        if (refuse)
            return false;
        mask = channelMask;
        // Sized for the most the caller may write. The pointers handed out hold until ReleaseChunk
        // and the next GetChunk.
        m_Vertices.assign(maxVertices, GUIQuadVertex{});
        m_Indices.assign(maxIndices, 0);
        *outVertices = m_Vertices.data();
        *outIndices = m_Indices.data();
        m_ChunkOpen = true;
        return true;
    }
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override
    {
        m_ChunkOpen = false;
        // Cuts off the unused tail, so that a recorded draw holds only what was really written.
        m_Vertices.resize(actualVertices);
        m_Indices.resize(actualIndices);
    }
    // Defined after GUIDrawingDevice, because it needs that class to be complete.
    void DrawChunk(const ChannelAssigns& channels, int triangleCount) override;

    bool refuse = false;
    uint32_t mask = 0;

private:
    GUIDrawingDevice& m_Device;
    std::vector<GUIQuadVertex> m_Vertices;
    std::vector<uint16_t> m_Indices;
};

class GUIDrawingDevice : public RecordingGfxDevice
{
public:
    explicit GUIDrawingDevice(std::vector<std::string>& trace) : RecordingGfxDevice(trace), chunks(*this) {}

    class MeshBuffer : public VBO
    {
    public:
        explicit MeshBuffer(GUIDrawingDevice& device) : m_Device(device) {}
        void UpdateVertexData(const VertexBufferData&) override {}
        void UpdateIndexData(const IndexBufferData&) override {}
        void DrawVBO(const ChannelAssigns&, uint32_t, uint32_t indexCount, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
        {
            // Assumes triangle lists: 48 indices count as 16 triangles.
            m_Device.draws.push_back(GUIDraw{true, {}, {}, int(indexCount / 3), indexCount, m_Device.view, m_Device.BoundTexture()});
        }
        void DrawCustomIndexed(const ChannelAssigns&, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
        bool MapVertexStream(VertexBufferData&) override { return false; }
        void UnmapVertexStream() override {}
        bool IsVertexBufferLost() const override { return false; }
        int32_t GetRuntimeMemorySize() const override { return 0; }

    private:
        GUIDrawingDevice& m_Device;
    };

    VBO* CreateVBO() override { return new MeshBuffer(*this); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
    DynamicVBO* GetDynamicVBO() override { return &chunks; }
    void SetTexture(int unit, int textureID, int dimension) override
    {
        // Only unit 0 is remembered for the draws; every call still goes on to the base class.
        if (unit == 0)
            m_Unit0 = textureID;
        RecordingGfxDevice::SetTexture(unit, textureID, dimension);
    }
    int BoundTexture() const { return m_Unit0; }

    GUIChunks chunks;
    std::vector<GUIDraw> draws;

private:
    int m_Unit0 = 0;
};

inline void GUIChunks::DrawChunk(const ChannelAssigns&, int triangleCount)
{
    // The vertices and indices are copied, so the next chunk can't overwrite a recorded draw.
    m_Device.draws.push_back(GUIDraw{false, m_Vertices, m_Indices, triangleCount, uint32_t(m_Indices.size()), m_Device.view, m_Device.BoundTexture()});
}
