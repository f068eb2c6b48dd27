/*
 * Keeps a mesh's vertices interleaved in CPU memory, mirrors them in a GL buffer unless the mesh
 * is streamed, and draws them with indices from the caller's memory. An update rebuilds the CPU
 * copy, the channel offsets and the upload, then drops the vertex array objects, which recorded
 * the old layout. Both draw entry points end in Draw, which sets up the client arrays or binds a
 * stored vertex array object. After a context loss, Recreate fills a new GL buffer from the CPU
 * copy.
 */
#include "Runtime/GfxDevice/opengles/GLESVBO.h"
#include <cstring>
#include "Platform/PlatformClock.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

GLESVBO::GLESVBO(GfxDeviceGLES& device) : m_Device(device)
{
    // Null channel pointers mark absent channels until the first update fills the layout.
    std::memset(&m_Layout, 0, sizeof(m_Layout));
}

GLESVBO::~GLESVBO()
{
    ReleaseBuffers();
}

void GLESVBO::UpdateVertexData(const VertexBufferData& data)
{
    const int32_t size = GetVertexDataSize(data);
    // The block is kept while the size stays the same, so repeated updates of one mesh do not
    // reallocate.
    if (size != m_VertexDataSize || m_VertexData == nullptr)
    {
        if (m_VertexData != nullptr)
            CORVID_FREE(kMemVertexData, m_VertexData);
        // An empty mesh still gets one byte, so m_VertexData is set and keeps meaning that data
        // was given.
        m_VertexData = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemVertexData, size_t(size > 0 ? size : 1), 32));
        m_VertexDataSize = size;
    }
    m_Layout = data;
    m_VertexStride = InterleaveVertexChannels(data, m_VertexData);
    m_LayoutChannels = GetVertexChannelMask(data);
    // With a GL buffer bound, array pointers count from its start, so the base is 0; without one
    // they are real addresses in the CPU copy.
    const uintptr_t base = IsDynamic() ? reinterpret_cast<uintptr_t>(m_VertexData) : 0;
    uintptr_t offset = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (data.channels[channel] == nullptr)
        {
            m_Layout.channels[channel] = nullptr;
            continue;
        }
        m_Layout.channels[channel] = reinterpret_cast<void*>(base + offset);
        // Channels are packed in index order, which must match the interleaving. If the first two
        // present channels take 12 and 4 bytes, the third starts at 16.
        offset += uintptr_t(GetChannelByteSize(channel));
    }
    m_Layout.stride = m_VertexStride;

    if (m_VertexBuffer == 0)
    {
        if (IsDynamic())
        {
            ClearVAOCache();
            return;
        }
        gGL.GenBuffers(1, &m_VertexBuffer);
        // The CPU copy survives a failed creation. IsVertexBufferLost then reports true and Draw
        // returns early.
        if (m_VertexBuffer == 0)
        {
            ClearVAOCache();
            return;
        }
    }
    Upload();
    ClearVAOCache();
}

void GLESVBO::Upload()
{
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    gGL.BufferData(GL_ARRAY_BUFFER, m_VertexDataSize, m_VertexData, GL_STATIC_DRAW);
    // Unbound again so that later array pointers into client memory are not taken as offsets into
    // this buffer.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    FrameDrawStats& stats = m_Device.GetFrameStats();
    stats.vertexBufferUploads += 1;
    stats.vertexBufferUploadBytes += m_VertexDataSize;
}

void GLESVBO::UpdateIndexData(const IndexBufferData& data)
{
    // The struct is copied but not the indices it points to: that memory has to stay valid for as
    // long as DrawVBO may be called.
    m_Indices = data;
}

void GLESVBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
    uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels)
{
    if (m_Indices.indices == nullptr)
        return;
    // Indices past the stored ones would be read from the caller's neighbouring memory.
    const uint32_t storedBytes = m_Indices.count * 2;
    // The offset is tested first so the subtraction cannot wrap. With 6 stored indices (12 bytes)
    // and an offset of 6, three indices remain and a request for 4 draws nothing.
    if (firstIndexByte > storedBytes || indexCount > (storedBytes - firstIndexByte) / 2)
        return;
    Draw(channels, static_cast<const uint8_t*>(m_Indices.indices) + firstIndexByte, indexCount, topology, triangleCount, vertexCount, missingChannels);
}

void GLESVBO::DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
    uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels)
{
    if (indices == nullptr)
        return;
    Draw(channels, indices, indexCount, topology, triangleCount, vertexCount, missingChannels);
}

void GLESVBO::Draw(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
    uint32_t vertexCount, uint32_t missingChannels)
{
    // A lost static buffer's offsets would be read as client addresses.
    if (indexCount == 0 || m_VertexData == nullptr || (m_VertexBuffer == 0 && !IsDynamic()))
        return;
    // Each vertex array object has its own enabled arrays, while ClientArrayMask describes the
    // default ones. The mask is saved here and put back after the draw.
    const uint32_t maskBefore = ClientArrayMask;
    bool vaoUsed = false;
    bool arraysSet = false;
    if (GetGraphicsCaps().gles11.hasVertexArrayObject && gGLExt.GenVertexArraysOES != nullptr && m_VertexBuffer != 0)
    {
        if (channels.IsDirectlyWired() && !m_Device.IsPositionRequiredForAnyTexGen() && !m_Device.IsNormalRequiredForAnyTexGen())
        {
            const uint32_t key = channels.GetSourceMap();
            vaoUsed = true;
            VAOCache::const_iterator found = m_VAOs.find(key);
            if (found != m_VAOs.end())
            {
                gGLExt.BindVertexArrayOES(found->second);
                arraysSet = true;
            }
            else
            {
                gGLExt.BindVertexArrayOES(0);
                GLuint vao = 0;
                gGLExt.GenVertexArraysOES(1, &vao);
                m_VAOs[key] = vao;
                // A new object starts with no array enabled, so the mask must say the same or
                // SetupClientArrays could skip enabling one.
                ClientArrayMask = 0;
                gGLExt.BindVertexArrayOES(vao);
            }
        }
        else
            gGLExt.BindVertexArrayOES(0);
    }
    if (!arraysSet)
    {
        gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
        uintptr_t addresses[kShaderChannelCount];
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            addresses[channel] = reinterpret_cast<uintptr_t>(m_Layout.channels[channel]);
        SetupClientArrays(m_Device, channels, addresses, m_VertexStride, missingChannels, m_LayoutChannels);
    }

    m_Device.BeforeDrawCall(false);
    const uint64_t start = PlatformGetTickCount();
    gGL.DrawElements(topology != 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, indices);
    const int64_t drawTime = int64_t(PlatformGetTickCount() - start);
    // Six indices make four triangles as a strip and two as a list.
    const int primitives = topology != 0 ? int(indexCount) - 2 : int(indexCount) / 3;
    AddDrawCallStats(m_Device.GetFrameStats(), int(triangleCount), int(vertexCount), drawTime, primitives);

    if (vaoUsed)
    {
        gGLExt.BindVertexArrayOES(0);
        ClientArrayMask = maskBefore;
    }
}

void GLESVBO::Recreate()
{
    if (!IsDynamic() && m_VertexData != nullptr)
    {
        // The old name belonged to the lost context, so it is forgotten without a delete call.
        m_VertexBuffer = 0;
        gGL.GenBuffers(1, &m_VertexBuffer);
        if (m_VertexBuffer != 0)
            Upload();
    }
    // The lost context took the vertex array objects with it.
    m_VAOs.clear();
}

bool GLESVBO::MapVertexStream(VertexBufferData& out)
{
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffer);
    out = m_Layout;
    if (!IsDynamic())
    {
        // Offsets become writable addresses in the CPU copy. The channel mask is tested instead of
        // the pointer, because the first present channel has offset 0, which looks like null.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if ((m_LayoutChannels & (1u << channel)) != 0)
                out.channels[channel] = m_VertexData + reinterpret_cast<uintptr_t>(m_Layout.channels[channel]);
    }
    m_IsMapped = true;
    return true;
}

void GLESVBO::UnmapVertexStream()
{
    m_IsMapped = false;
    // The whole CPU copy is sent again, whichever part was written. Buffer name and layout stay
    // the same, so stored vertex array objects remain usable.
    if (m_VertexBuffer != 0)
        Upload();
    else
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool GLESVBO::IsVertexBufferLost() const
{
    return m_VertexBuffer == 0 && !IsDynamic();
}

void GLESVBO::ReleaseBuffers()
{
    if (m_VertexBuffer != 0)
        gGL.DeleteBuffers(1, &m_VertexBuffer);
    if (m_VertexData != nullptr)
        CORVID_FREE(kMemVertexData, m_VertexData);
    // Clearing the fields lets the destructor run after an explicit release without freeing
    // anything twice.
    m_VertexData = nullptr;
    m_VertexDataSize = 0;
    m_VertexBuffer = 0;
    ClearVAOCache();
}

void GLESVBO::ClearVAOCache()
{
    if (m_VAOs.empty())
        return;
    // Binding 0 first means no object is deleted while it is current.
    if (gGLExt.BindVertexArrayOES != nullptr)
        gGLExt.BindVertexArrayOES(0);
    for (const auto& entry : m_VAOs)
        gGLExt.DeleteVertexArraysOES(1, &entry.second);
    m_VAOs.clear();
}
