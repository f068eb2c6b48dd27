/*
 * Hands out storage for geometry that is rebuilt on the CPU, then draws it. The order for a chunk
 * is GetChunk, writing, ReleaseChunk, DrawChunk; the release works out the channel addresses that
 * the draw binds. One-off geometry goes through BeginDynamicWrite and EndDynamicWrite over the
 * same storage, so a later write makes a released chunk undrawable. Client memory and GL buffers
 * share the drawing path: a channel address is a real pointer in the first case and an offset into
 * the bound buffer in the second.
 */
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include <cstdint>
#include "Platform/PlatformClock.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VertexAttribsGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GfxDevice/opengles20/DynamicGLES2VBO";

bool IsIndexedMode(DynamicVBORenderMode mode)
{
    return mode == kDrawIndexedTriangles || mode == kDrawIndexedTriangleStrip;
}

// Bytes for count elements of the given size, raised to a multiple of 1024; -1 when
// that does not fit the 32-bit sizes GL buffers take.
int32_t ChunkBytes(uint32_t count, int32_t elementSize)
{
    // Computed in 64 bits so that a large count cannot wrap before the range check. 100 elements
    // of 24 bytes are 2400 bytes and become 3072.
    const int64_t bytes = (int64_t(count) * elementSize + 1023) / 1024 * 1024;
    return bytes <= INT32_MAX ? int32_t(bytes) : -1;
}
}

DynamicGLES2VBO::DynamicGLES2VBO(GfxDeviceGLES20& device) : m_Device(device)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Fixed for the object's lifetime. With client memory no ring is created, so the ring pointers
    // may be followed only when this is false.
    m_UseClientMemory = caps.gles20.useClientArraysForDynamicData;
    if (m_UseClientMemory)
    {
        GrowClientBlock(m_ClientVertices, m_ClientVertexCapacity, 8096);
        GrowClientBlock(m_ClientIndices, m_ClientIndexCapacity, 4096);
    }
    else if (caps.gles20.isPowerVR)
    {
        // The large rings stay null here, which makes ChooseRing return the small ring for any
        // size.
        m_SmallVertexRing.reset(new GLES2BufferRing(GL_ARRAY_BUFFER, 1, 32768, true));
        m_SmallIndexRing.reset(new GLES2BufferRing(GL_ELEMENT_ARRAY_BUFFER, 1, 8096, true));
    }
    else
    {
        m_SmallVertexRing.reset(new GLES2BufferRing(GL_ARRAY_BUFFER, 32, 8096, false));
        m_LargeVertexRing.reset(new GLES2BufferRing(GL_ARRAY_BUFFER, 32, 32768, false));
        m_SmallIndexRing.reset(new GLES2BufferRing(GL_ELEMENT_ARRAY_BUFFER, 16, 4096, false));
        m_LargeIndexRing.reset(new GLES2BufferRing(GL_ELEMENT_ARRAY_BUFFER, 32, 16384, false));
    }
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    // Deleting the buffer needs the GL context to be current.
    if (m_QuadIndexBuffer != 0)
        gGL.DeleteBuffers(1, &m_QuadIndexBuffer);
    if (m_QuadIndices != nullptr)
        CORVID_FREE(kMemVertexData, m_QuadIndices);
    if (m_ClientVertices != nullptr)
        CORVID_FREE(kMemVertexData, m_ClientVertices);
    if (m_ClientIndices != nullptr)
        CORVID_FREE(kMemVertexData, m_ClientIndices);
}

// Returns a block of at least the given size and never shrinks it. Growing replaces the block, so
// pointers handed out earlier become invalid.
void* DynamicGLES2VBO::GrowClientBlock(uint8_t*& block, int32_t& capacity, int32_t bytes)
{
    if (capacity < bytes)
    {
        // The contents need not survive.
        if (block != nullptr)
            CORVID_FREE(kMemVertexData, block);
        block = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemVertexData, size_t(bytes), 32));
        capacity = bytes;
    }
    return block;
}

// Takes the small ring while the data is at most twice its next buffer and that doubled size is
// below half the large ring's next buffer. With next sizes 8096 and 32768, 16192 is below 16384,
// so 16000 bytes go to the small ring and 20000 to the large one.
GLES2BufferRing* DynamicGLES2VBO::ChooseRing(GLES2BufferRing* small, GLES2BufferRing* large, int32_t bytes)
{
    if (large == nullptr)
        return small;
    const int32_t smallSize = small->GetNextBufferSize();
    return bytes <= 2 * smallSize && 2 * smallSize < large->GetNextBufferSize() / 2 ? small : large;
}

bool DynamicGLES2VBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode renderMode,
    void** outVertices, void** outIndices)
{
    *outVertices = nullptr;
    *outIndices = nullptr;
    // The shared quad indices end there.
    if (renderMode == kDrawQuads && maxVertices > 4u * kMaxQuads)
        return false;
    // The storage of the chunk released last may be reused from here on.
    m_ChunkDrawable = false;
    const int32_t stride = GetChannelMaskStride(channelMask);
    // A request for no vertices still gets room for 8, so the storage is not asked for zero bytes.
    const int32_t vertexBytes = ChunkBytes(maxVertices != 0 ? maxVertices : 8, stride);
    const bool indexed = maxIndices > 0 && IsIndexedMode(renderMode);
    // Both sizes are checked before a ring is touched, so a refusal here leaves no new buffer
    // mapped.
    if (vertexBytes < 0 || (indexed && ChunkBytes(maxIndices, 2) < 0))
        return false;
    m_LastRenderMode = renderMode;
    m_LastChunkChannels = channelMask;
    m_LastChunkStride = stride;

    if (m_UseClientMemory)
        *outVertices = GrowClientBlock(m_ClientVertices, m_ClientVertexCapacity, vertexBytes);
    else
    {
        m_VertexRing = ChooseRing(m_SmallVertexRing.get(), m_LargeVertexRing.get(), vertexBytes);
        *outVertices = m_VertexRing->BeginWrite(vertexBytes);
        if (*outVertices == nullptr)
            return false;
    }

    // Cleared first, because a null ring tells ReleaseChunk that there are no indices to commit.
    m_IndexRing = nullptr;
    if (indexed)
    {
        const int32_t indexBytes = ChunkBytes(maxIndices, 2);
        if (m_UseClientMemory)
            *outIndices = GrowClientBlock(m_ClientIndices, m_ClientIndexCapacity, indexBytes);
        else
        {
            m_IndexRing = ChooseRing(m_SmallIndexRing.get(), m_LargeIndexRing.get(), indexBytes);
            *outIndices = m_IndexRing->BeginWrite(indexBytes);
            if (*outIndices == nullptr)
            {
                // The vertex buffer must not stay mapped.
                m_VertexRing->CommitWrite(0);
                m_IndexRing = nullptr;
                *outVertices = nullptr;
                return false;
            }
        }
    }
    // Set only when all requested storage is there; ReleaseChunk does nothing without it.
    m_ChunkOpen = true;
    return true;
}

// Takes the counts really written, which must fit what GetChunk was asked for.
void DynamicGLES2VBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_ChunkOpen)
        return;
    m_ChunkOpen = false;
    m_LastChunkVertices = int32_t(actualVertices);
    m_LastChunkIndices = int32_t(actualIndices);
    if (!m_UseClientMemory)
    {
        // Committed even for zero vertices, so the buffer does not stay mapped.
        m_VertexRing->CommitWrite(int32_t(actualVertices) * m_LastChunkStride);
        if (m_IndexRing != nullptr)
            m_IndexRing->CommitWrite(int32_t(actualIndices) * 2);
    }
    // A channel mask of 0 marks an empty chunk and lets DrawChunk return without reporting an
    // error.
    if (actualVertices == 0 || (IsIndexedMode(m_LastRenderMode) && actualIndices == 0))
    {
        m_LastChunkChannels = 0;
        return;
    }
    m_ChunkDrawable = true;
    // Channels lie interleaved in ascending order. If the first two present take 12 bytes each,
    // the third starts at 24.
    uintptr_t address = m_UseClientMemory ? reinterpret_cast<uintptr_t>(m_ClientVertices) : 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        m_ChannelAddresses[channel] = 0;
        if ((m_LastChunkChannels & (1u << channel)) == 0)
            continue;
        m_ChannelAddresses[channel] = address;
        address += uintptr_t(GetChannelByteSize(channel));
    }
}

// Builds the indices once and uploads them whenever no buffer exists. The CPU copy is kept for
// uploads after Recreate.
GLuint DynamicGLES2VBO::GetQuadIndexBuffer()
{
    if (m_QuadIndices == nullptr)
    {
        m_QuadIndices = static_cast<uint16_t*>(CORVID_MALLOC(kMemVertexData, kMaxQuads * 6 * sizeof(uint16_t)));
        uint16_t* out = m_QuadIndices;
        for (uint32_t quad = 0; quad < kMaxQuads; ++quad)
        {
            // Quad 1 starts at vertex 4 and gives the triangles 5, 6, 4 and 6, 7, 4. The largest
            // index is 65519, which still fits 16 bits.
            const uint16_t first = uint16_t(quad * 4);
            *out++ = uint16_t(first + 1);
            *out++ = uint16_t(first + 2);
            *out++ = first;
            *out++ = uint16_t(first + 2);
            *out++ = uint16_t(first + 3);
            *out++ = first;
        }
    }
    if (m_QuadIndexBuffer == 0)
    {
        gGL.GenBuffers(1, &m_QuadIndexBuffer);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
        gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, kMaxQuads * 6 * sizeof(uint16_t), m_QuadIndices, GL_STATIC_DRAW);
    }
    return m_QuadIndexBuffer;
}

void DynamicGLES2VBO::DrawChunk(const ChannelAssigns& channels, int triangleCount)
{
    if (m_LastChunkChannels == 0)
        return;
    // Another write went into the storage since the release: drawing would show its
    // data, or read a client block that was freed.
    if (!m_ChunkDrawable)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "The dynamic chunk was written over after it was released and is not drawn");
        return;
    }
    const GLuint vertexBuffer = m_UseClientMemory ? 0 : m_VertexRing->GetCurrentBuffer();
    GLuint indexBuffer = 0;
    const void* indexPointer = nullptr;
    // Quads take their indices from a GL buffer even when the vertices are in client memory, so
    // their index pointer stays null and means offset 0.
    if (m_LastRenderMode == kDrawQuads)
        indexBuffer = GetQuadIndexBuffer();
    else if (m_UseClientMemory)
        indexPointer = m_ClientIndices;
    else if (m_IndexRing != nullptr)
        indexBuffer = m_IndexRing->GetCurrentBuffer();

    // Has to come before the attributes are bound, since an attribute pointer keeps the array
    // buffer bound at that moment. Buffer 0 makes GL read the addresses as client pointers.
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // Has to precede BeforeDrawCall, which builds the fixed-function key from it.
    m_Device.SetVertexColorPresent((m_LastChunkChannels & kChannelMaskColor) != 0);
    m_Device.BeforeDrawCall(false);
    const uint32_t missing = channels.GetSourceMap() & ~m_LastChunkChannels;
    BindVertexAttribsGLES20(m_Device, channels, m_ChannelAddresses, m_LastChunkChannels, m_LastChunkStride, missing);

    const uint64_t start = PlatformGetTickCount();
    switch (m_LastRenderMode)
    {
        case kDrawIndexedTriangles:
            gGL.DrawElements(GL_TRIANGLES, m_LastChunkIndices, GL_UNSIGNED_SHORT, indexPointer);
            break;
        case kDrawTriangleStrip:
            gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, m_LastChunkVertices);
            break;
        case kDrawQuads:
            // Four vertices make six indices, so 8 vertices give 12. The vertex count is expected
            // to be a multiple of four.
            gGL.DrawElements(GL_TRIANGLES, m_LastChunkVertices / 2 * 3, GL_UNSIGNED_SHORT, nullptr);
            break;
        case kDrawIndexedTriangleStrip:
            gGL.DrawElements(GL_TRIANGLE_STRIP, m_LastChunkIndices, GL_UNSIGNED_SHORT, indexPointer);
            break;
    }
    const int64_t drawTime = int64_t(PlatformGetTickCount() - start);
    AddDrawCallStats(m_Device.GetFrameStats(), triangleCount, m_LastChunkVertices, drawTime, triangleCount);
}

void DynamicGLES2VBO::Recreate()
{
    m_ChunkDrawable = false;
    // The name is dropped without a delete; the next quad draw uploads the indices to a new
    // buffer.
    m_QuadIndexBuffer = 0;
    GLES2BufferRing* rings[] = {m_SmallVertexRing.get(), m_LargeVertexRing.get(), m_SmallIndexRing.get(), m_LargeIndexRing.get()};
    for (GLES2BufferRing* ring : rings)
        if (ring != nullptr)
            ring->Recreate();
}

void* DynamicGLES2VBO::BeginDynamicWrite(GLenum target, int32_t bytes)
{
    m_ChunkDrawable = false;
    const bool vertices = target == GL_ARRAY_BUFFER;
    if (m_UseClientMemory)
        return vertices ? GrowClientBlock(m_ClientVertices, m_ClientVertexCapacity, bytes) : GrowClientBlock(m_ClientIndices, m_ClientIndexCapacity, bytes);
    // One pointer holds the write in progress, so a write must be ended before the next begins,
    // even for the other target.
    m_WriteRing = vertices ? ChooseRing(m_SmallVertexRing.get(), m_LargeVertexRing.get(), bytes)
                           : ChooseRing(m_SmallIndexRing.get(), m_LargeIndexRing.get(), bytes);
    return m_WriteRing->BeginWrite(bytes);
}

GLuint DynamicGLES2VBO::EndDynamicWrite(int32_t bytes)
{
    // With client memory, 0 means that the pointer from BeginDynamicWrite is itself the data's
    // address.
    if (m_UseClientMemory || m_WriteRing == nullptr)
        return 0;
    m_WriteRing->CommitWrite(bytes);
    const GLuint buffer = m_WriteRing->GetCurrentBuffer();
    m_WriteRing = nullptr;
    return buffer;
}
