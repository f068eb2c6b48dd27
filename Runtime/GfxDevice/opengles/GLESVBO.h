#pragma once
#include <map>
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/Shaders/VBO.h"

class GfxDeviceGLES;

// The ES 1.1 device's mesh buffer: the vertices interleaved in one GL buffer (in CPU
// memory only for a buffer streamed often, stream mode 1), drawn through the client
// arrays; the indices stay in the caller's memory. The CPU copy of the vertices
// stays for re-creation after a context loss. Vertex array objects are kept per
// source-channel mask for directly wired passes.
class GLESVBO : public VBO
{
public:
    explicit GLESVBO(GfxDeviceGLES& device);
    ~GLESVBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) override;
    void Recreate() override;
    bool MapVertexStream(VertexBufferData& out) override;
    void UnmapVertexStream() override;
    bool IsVertexBufferLost() const override;
    int32_t GetRuntimeMemorySize() const override { return m_VertexDataSize; }
    // Deletes the GL buffer, the CPU copy and the vertex array objects.
    void ReleaseBuffers();

    int GetVertexArrayObjectCount() const { return int(m_VAOs.size()); }
    GLuint GetBufferName() const { return m_VertexBuffer; }

private:
    typedef std::map<uint32_t, GLuint> VAOCache;

    bool IsDynamic() const { return m_StreamMode == 1; }
    void Upload();
    void ClearVAOCache();
    void Draw(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t vertexCount, uint32_t missingChannels);

    GfxDeviceGLES& m_Device;
    // The data as last given, its channel pointers turned into offsets in the GL
    // buffer (addresses in the CPU copy for a dynamic buffer).
    VertexBufferData m_Layout;
    uint32_t m_LayoutChannels = 0;
    IndexBufferData m_Indices = {nullptr, 0, 0};
    GLuint m_VertexBuffer = 0;
    int32_t m_VertexDataSize = 0;
    uint8_t* m_VertexData = nullptr;
    VAOCache m_VAOs;
};
