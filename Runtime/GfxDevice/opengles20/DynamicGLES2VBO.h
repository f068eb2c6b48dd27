#pragma once
#include <GLES2/gl2.h>
#include <memory>
#include "Runtime/GfxDevice/opengles20/GLES2BufferRing.h"
#include "Runtime/Shaders/VBO.h"

class GfxDeviceGLES20;

// The ES 2.0 device's dynamic buffer. Its storage depends on the GPU family: client
// memory where dynamic data draws best from client arrays, one mapped ring on PowerVR,
// and small and large rings of buffers elsewhere.
class DynamicGLES2VBO : public DynamicVBO
{
public:
    enum
    {
        // Quads drawn through the shared quad indices: 196,560 bytes of indices.
        kMaxQuads = 16380
    };

    explicit DynamicGLES2VBO(GfxDeviceGLES20& device);
    ~DynamicGLES2VBO() override;

    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
        void** outIndices) override;
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels, int triangleCount) override;
    // Forgets the quad index buffer and makes the rings' buffers again.
    void Recreate() override;

    // One-off geometry: storage for bytes of the target (array or element array
    // buffer), then the GL buffer holding them (0 when they stay in client memory).
    void* BeginDynamicWrite(GLenum target, int32_t bytes);
    GLuint EndDynamicWrite(int32_t bytes);

    bool UsesClientMemory() const { return m_UseClientMemory; }
    const GLES2BufferRing* GetVertexRing() const { return m_VertexRing; }
    const GLES2BufferRing* GetIndexRing() const { return m_IndexRing; }
    const GLES2BufferRing* GetSmallVertexRing() const { return m_SmallVertexRing.get(); }
    const GLES2BufferRing* GetLargeVertexRing() const { return m_LargeVertexRing.get(); }

private:
    static GLES2BufferRing* ChooseRing(GLES2BufferRing* small, GLES2BufferRing* large, int32_t bytes);
    void* GrowClientBlock(uint8_t*& block, int32_t& capacity, int32_t bytes);
    GLuint GetQuadIndexBuffer();

    GfxDeviceGLES20& m_Device;
    bool m_UseClientMemory;
    std::unique_ptr<GLES2BufferRing> m_SmallVertexRing;
    std::unique_ptr<GLES2BufferRing> m_LargeVertexRing;
    GLES2BufferRing* m_VertexRing = nullptr;
    std::unique_ptr<GLES2BufferRing> m_SmallIndexRing;
    std::unique_ptr<GLES2BufferRing> m_LargeIndexRing;
    GLES2BufferRing* m_IndexRing = nullptr;
    // The ring of the one-off write in progress.
    GLES2BufferRing* m_WriteRing = nullptr;
    uint16_t* m_QuadIndices = nullptr;
    GLuint m_QuadIndexBuffer = 0;
    uint8_t* m_ClientVertices = nullptr;
    int32_t m_ClientVertexCapacity = 0;
    uint8_t* m_ClientIndices = nullptr;
    int32_t m_ClientIndexCapacity = 0;
    // Whether the released chunk's storage still holds it: any later write may reuse it.
    bool m_ChunkDrawable = false;
    // Offsets in the ring buffer, or client addresses, of the released chunk's channels.
    uintptr_t m_ChannelAddresses[kShaderChannelCount] = {};
};
