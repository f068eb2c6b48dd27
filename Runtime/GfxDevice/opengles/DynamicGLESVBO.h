#pragma once
#include "Runtime/Shaders/VBO.h"

class GfxDeviceGLES;

// The ES 1.1 device's buffer for geometry written anew for each draw: vertex and
// index blocks in CPU memory, drawn through the client arrays. The blocks grow to
// the largest chunk asked for and never shrink while the buffer lives.
class DynamicGLESVBO : public DynamicVBO
{
public:
    enum
    {
        kInitialVertexBytes = 32768,
        kInitialIndexBytes = 8096,
        // Quads drawn through the shared quad indices.
        kMaxQuads = 16380
    };

    explicit DynamicGLESVBO(GfxDeviceGLES& device);
    ~DynamicGLESVBO() override;

    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels, int triangleCount) override;

    int32_t GetVertexCapacity() const { return m_VertexCapacity; }
    int32_t GetIndexCapacity() const { return m_IndexCapacity; }

private:
    static bool Grow(uint8_t*& block, int32_t& capacity, int32_t bytes, int align);

    GfxDeviceGLES& m_Device;
    uintptr_t m_ChannelAddresses[kShaderChannelCount] = {};
    uint16_t* m_QuadIndices = nullptr;
    uint8_t* m_Vertices = nullptr;
    int32_t m_VertexCapacity = 0;
    uint8_t* m_Indices = nullptr;
    int32_t m_IndexCapacity = 0;
};
