/*
 * Draws short-lived geometry straight from client memory. GetChunk hands out the vertex and index
 * blocks for the caller to fill, ReleaseChunk fixes the final counts and works out where each
 * channel starts, and DrawChunk points the client arrays there and issues the draw for the chunk's
 * mode. The calls must come in that order. The blocks are reused, so a chunk can be drawn
 * repeatedly, but only until the next GetChunk.
 */
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include <cstdlib>
#include "Platform/PlatformClock.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

DynamicGLESVBO::DynamicGLESVBO(GfxDeviceGLES& device) : m_Device(device)
{
    Grow(m_Vertices, m_VertexCapacity, kInitialVertexBytes, 32);
    Grow(m_Indices, m_IndexCapacity, kInitialIndexBytes, 4);
}

DynamicGLESVBO::~DynamicGLESVBO()
{
    if (m_Vertices != nullptr)
        CORVID_FREE(kMemDynamicGeometry, m_Vertices);
    if (m_Indices != nullptr)
        CORVID_FREE(kMemDynamicGeometry, m_Indices);
    if (m_QuadIndices != nullptr)
        CORVID_FREE(kMemDynamicGeometry, m_QuadIndices);
}

// The old contents are not copied, and pointers handed out earlier die when the block grows. The
// new block is obtained before the old one is freed, so a failure leaves block and capacity as
// they were.
bool DynamicGLESVBO::Grow(uint8_t*& block, int32_t& capacity, int32_t bytes, int align)
{
    if (bytes <= capacity)
        return true;
    // Options bit 0: a failed allocation answers null instead of stopping.
    void* grown = LabeledAlloc(size_t(bytes), align, kMemDynamicGeometry, 1, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    if (block != nullptr)
        CORVID_FREE(kMemDynamicGeometry, block);
    block = static_cast<uint8_t*>(grown);
    capacity = bytes;
    return true;
}

bool DynamicGLESVBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode, void** outVertices,
    void** outIndices)
{
    // Refused before any member changes, so the previous chunk stays as it was.
    if (renderMode == kDrawQuads && maxVertices / 4 > kMaxQuads)
        return false;
    m_ChunkOpen = true;
    m_LastRenderMode = renderMode;
    m_LastChunkChannels = channelMask;
    m_LastChunkStride = GetChannelMaskStride(channelMask);
    // A request for zero vertices still reserves room for 8.
    const uint64_t vertices = maxVertices != 0 ? maxVertices : 8;
    uint64_t vertexBytes = vertices * uint64_t(m_LastChunkStride);
    // Rounds a size that is a multiple of 4 up to a multiple of 8: three vertices of 12 bytes take
    // 36, which becomes 40.
    if (vertexBytes % 8 != 0)
        vertexBytes += 4;
    // The size is computed in 64 bits so that a huge count fails this test and does not wrap to a
    // small allocation.
    if (vertexBytes > uint64_t(INT32_MAX) || !Grow(m_Vertices, m_VertexCapacity, int32_t(vertexBytes), 32))
    {
        m_ChunkOpen = false;
        return false;
    }
    *outVertices = m_Vertices;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    // Strips and quads use no caller indices, so they succeed with a null index pointer.
    if (maxIndices == 0 || renderMode == kDrawTriangleStrip || renderMode == kDrawQuads)
        return true;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2;
    if (indexBytes > uint64_t(INT32_MAX) || !Grow(m_Indices, m_IndexCapacity, int32_t(indexBytes), 4))
    {
        m_ChunkOpen = false;
        return false;
    }
    if (outIndices != nullptr)
        *outIndices = m_Indices;
    return true;
}

void DynamicGLESVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    m_ChunkOpen = false;
    // Counts beyond the chunk's storage would make the draw read past it.
    if (m_LastChunkStride > 0 && actualVertices > uint32_t(m_VertexCapacity / m_LastChunkStride))
        actualVertices = uint32_t(m_VertexCapacity / m_LastChunkStride);
    if (m_LastRenderMode == kDrawQuads && actualVertices > 4 * kMaxQuads)
        actualVertices = 4 * kMaxQuads;
    if (actualIndices > uint32_t(m_IndexCapacity / 2))
        actualIndices = uint32_t(m_IndexCapacity / 2);
    m_LastChunkVertices = int32_t(actualVertices);
    m_LastChunkIndices = int32_t(actualIndices);
    const bool indexed = m_LastRenderMode == kDrawIndexedTriangles || m_LastRenderMode == kDrawIndexedTriangleStrip;
    if (actualVertices == 0 || (indexed && actualIndices == 0))
    {
        // An empty channel mask marks the chunk as having nothing to draw; DrawChunk tests for it.
        m_LastChunkChannels = 0;
        return;
    }
    // Channels are interleaved in channel order without gaps. With only channels 0 (three floats)
    // and 2 (four bytes) present, channel 0 starts at the block and channel 2 at 12 bytes past it.
    uintptr_t address = reinterpret_cast<uintptr_t>(m_Vertices);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((m_LastChunkChannels & (1u << channel)) == 0)
        {
            m_ChannelAddresses[channel] = 0;
            continue;
        }
        m_ChannelAddresses[channel] = address;
        address += uintptr_t(GetChannelByteSize(channel));
    }
}

// The triangle count feeds only the statistics; the size of the draw comes from the released
// chunk.
void DynamicGLESVBO::DrawChunk(const ChannelAssigns& channels, int triangleCount)
{
    if (m_LastChunkChannels == 0 || m_ChunkOpen)
        return;
    // With buffer 0 bound, GL reads the channel addresses as memory and not as offsets, so this
    // must precede the array setup.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    // Sources the pass reads but the chunk lacks: a source map of 0b101 with chunk channels 0b001
    // leaves 0b100.
    const uint32_t missing = channels.GetSourceMap() & ~m_LastChunkChannels;
    SetupClientArrays(m_Device, channels, m_ChannelAddresses, m_LastChunkStride, missing, m_LastChunkChannels);
    m_Device.BeforeDrawCall(false);
    // The measured span covers the GL call on the CPU and, on the first quad draw, the filling of
    // the index list.
    const uint64_t start = PlatformGetTickCount();
    switch (m_LastRenderMode)
    {
        case kDrawIndexedTriangles:
            gGL.DrawElements(GL_TRIANGLES, m_LastChunkIndices, GL_UNSIGNED_SHORT, m_Indices);
            break;
        case kDrawTriangleStrip:
            gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, m_LastChunkVertices);
            break;
        case kDrawQuads:
            // Built on the first quad draw and kept until destruction, since the pattern is the
            // same for each chunk. Quad 1 starts at vertex 4 and gets 5, 6, 4 and 6, 7, 4.
            if (m_QuadIndices == nullptr)
            {
                m_QuadIndices = static_cast<uint16_t*>(CORVID_MALLOC(kMemDynamicGeometry, sizeof(uint16_t) * 6 * kMaxQuads));
                for (uint32_t quad = 0; quad < kMaxQuads; ++quad)
                {
                    const uint16_t v = uint16_t(quad * 4);
                    uint16_t* out = m_QuadIndices + quad * 6;
                    out[0] = uint16_t(v + 1);
                    out[1] = uint16_t(v + 2);
                    out[2] = v;
                    out[3] = uint16_t(v + 2);
                    out[4] = uint16_t(v + 3);
                    out[5] = v;
                }
            }
            // Whole quads only: a part quad's indices would reach past the vertices.
            gGL.DrawElements(GL_TRIANGLES, m_LastChunkVertices / 4 * 6, GL_UNSIGNED_SHORT, m_QuadIndices);
            break;
        case kDrawIndexedTriangleStrip:
            gGL.DrawElements(GL_TRIANGLE_STRIP, m_LastChunkIndices, GL_UNSIGNED_SHORT, m_Indices);
            break;
    }
    const int64_t drawTime = int64_t(PlatformGetTickCount() - start);
    AddDrawCallStats(m_Device.GetFrameStats(), triangleCount, m_LastChunkVertices, drawTime, -1);
}
