#pragma once
#include <GLES2/gl2.h>
#include <map>
#include "Runtime/Shaders/VBO.h"

class GfxDeviceGLES20;

// Mesh data that changes rarely: interleaved vertices and 16-bit indices in GL buffer
// objects, with vertex array objects cached per source-channel mask. Buffers streamed
// often (stream mode 1) cycle through three vertex buffers. A CPU copy of the vertices
// stays for re-creation after a context loss unless mapping gave it up.
class GLES2VBO : public VBO
{
public:
    explicit GLES2VBO(GfxDeviceGLES20& device);
    ~GLES2VBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
        uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels) override;
    void Recreate() override;
    bool MapVertexStream(VertexBufferData& out) override;
    void UnmapVertexStream() override;
    // True when the current vertex buffer has no GL name.
    bool IsVertexBufferLost() const override;
    int32_t GetRuntimeMemorySize() const override;
    // Deletes the GL buffers and vertex array objects.
    void ReleaseBuffers();

    // For tests and statistics.
    int GetVertexArrayObjectCount() const;
    bool HasCPUCopy() const { return m_VertexData != nullptr; }

private:
    typedef std::map<uint32_t, GLuint> VAOCache;
    enum
    {
        kDataOffset = 32,
        kMaxVertexBuffers = 3
    };

    int VertexBufferCount() const { return m_StreamMode == 1 ? kMaxVertexBuffers : 1; }
    void UploadVertexData(bool fullUpload);
    void UploadIndexData();
    void ClearVAOCaches();
    void FillChannelPointers(uint8_t* base, VertexBufferData& out) const;
    void Draw(const ChannelAssigns& channels, GLuint indexBuffer, const void* indexPointer, uint32_t indexCount, uint32_t topology,
        uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels, VAOCache* cache);

    GfxDeviceGLES20& m_Device;
    // The data as last given, with channel pointers turned into offsets in the GL buffer.
    VertexBufferData m_Layout = {};
    uint32_t m_LayoutChannels = 0;
    uint32_t m_IndexCount = 0;
    GLuint m_VertexBuffers[kMaxVertexBuffers] = {0, 0, 0};
    int m_CurrentBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLenum m_Usage = GL_STATIC_DRAW;
    uint8_t* m_VertexData = nullptr;
    int32_t m_VertexDataSize = 0;
    int32_t m_IndexDataSize = 0;
    const void* m_IndexData = nullptr;
    VAOCache m_IndexedVAOs;
    VAOCache m_CustomIndexedVAOs;
    // The mapping went to GL's memory, not to the CPU copy.
    bool m_MappedInGL = false;
    // Cleared for good once the buffer is mapped for writing.
    bool m_UseVAO = true;
};
