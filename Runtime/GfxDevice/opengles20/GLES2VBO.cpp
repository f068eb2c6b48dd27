/*
 * Keeps a mesh's interleaved vertices and 16-bit indices in GL buffers and draws them as triangle
 * lists or strips. New vertex data goes into a CPU copy, is uploaded from there, and makes the
 * cached vertex array objects void. Both public draw calls meet in Draw, which binds either a
 * cached vertex array object or the attributes one by one. Mapping moves on to the next vertex
 * buffer and ends the use of vertex array objects for this mesh. After a context loss, Recreate
 * builds everything again from the kept sizes and pointers.
 */
#include "Runtime/GfxDevice/opengles20/GLES2VBO.h"
#include <cstring>
#include "Platform/PlatformClock.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/VertexAttribsGLES20.h"

GLES2VBO::GLES2VBO(GfxDeviceGLES20& device) : m_Device(device)
{
}

GLES2VBO::~GLES2VBO()
{
    ReleaseBuffers();
    if (m_VertexData != nullptr)
        CORVID_FREE(kMemVertexData, m_VertexData);
}

void GLES2VBO::UpdateVertexData(const VertexBufferData& data)
{
    m_Usage = m_StreamMode == 1 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const int32_t newSize = GetVertexDataSize(data) + kDataOffset;
    // The old copy is freed before the new data is read, so the channels passed in must not point
    // into it, as pointers from a mapping of the CPU copy would.
    if (m_VertexData != nullptr)
        CORVID_FREE(kMemVertexData, m_VertexData);
    m_VertexData = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemVertexData, size_t(newSize), 32));
    memset(m_VertexData, 0, kDataOffset);
    m_VertexStride = InterleaveVertexChannels(data, m_VertexData + kDataOffset);

    m_Layout = data;
    m_LayoutChannels = GetVertexChannelMask(data);
    // Offsets count from the start of the buffer, past the 32 zeroed bytes. If the first channel
    // present takes 12 bytes, it gets offset 32 and the next one 44. No present channel gets
    // offset 0, so a null pointer in m_Layout still means an absent channel.
    uintptr_t offset = kDataOffset;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (data.channels[channel] == nullptr)
            continue;
        m_Layout.channels[channel] = reinterpret_cast<void*>(offset);
        offset += uintptr_t(GetChannelByteSize(channel));
    }
    m_Layout.stride = m_VertexStride;

    // BufferSubData can only refill storage that already has the right size. A changed size or
    // newly generated names therefore need BufferData.
    bool fullUpload = newSize != m_VertexDataSize;
    const int wanted = VertexBufferCount();
    if (m_VertexBuffers[0] == 0)
    {
        gGL.GenBuffers(wanted, m_VertexBuffers);
        fullUpload = true;
    }
    else if (wanted == kMaxVertexBuffers && m_VertexBuffers[1] == 0)
    {
        // The stream mode was switched on after the first upload: the first name stays and only
        // the two others are generated.
        gGL.GenBuffers(2, m_VertexBuffers + 1);
        fullUpload = true;
    }
    else if (wanted == 1 && m_VertexBuffers[1] != 0)
    {
        gGL.DeleteBuffers(2, m_VertexBuffers + 1);
        m_VertexBuffers[1] = m_VertexBuffers[2] = 0;
    }
    m_VertexDataSize = newSize;
    UploadVertexData(fullUpload);
    m_CurrentBuffer = 0;
    // Cached vertex array objects have recorded the old offsets, stride and buffer names, so the
    // next draw must build them anew.
    ClearVAOCaches();
}

void GLES2VBO::UploadVertexData(bool fullUpload)
{
    FrameDrawStats& stats = m_Device.GetFrameStats();
    // Each buffer of the ring gets the same contents, so a draw is right whichever one is current.
    // Three buffers of 1000 bytes count as 3 uploads and 3000 bytes.
    for (int i = 0; i < VertexBufferCount(); ++i)
    {
        gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[i]);
        // Without a CPU copy (given up for mapping) the buffer is only sized.
        if (fullUpload || m_VertexData == nullptr)
            gGL.BufferData(GL_ARRAY_BUFFER, m_VertexDataSize, m_VertexData, m_Usage);
        else
            gGL.BufferSubData(GL_ARRAY_BUFFER, 0, m_VertexDataSize, m_VertexData);
        stats.vertexBufferUploads += 1;
        stats.vertexBufferUploadBytes += m_VertexDataSize;
    }
}

void GLES2VBO::UpdateIndexData(const IndexBufferData& data)
{
    if (m_IndexBuffer == 0)
        gGL.GenBuffers(1, &m_IndexBuffer);
    m_IndexDataSize = GetIndexDataSize(data);
    // Only the pointer is kept. Recreate uploads from it again, so the indices must stay valid
    // until the next update or the end of this object.
    m_IndexData = data.indices;
    m_IndexCount = data.count;
    UploadIndexData();
}

void GLES2VBO::UploadIndexData()
{
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, m_IndexDataSize, m_IndexData, GL_STATIC_DRAW);
    FrameDrawStats& stats = m_Device.GetFrameStats();
    stats.indexBufferUploads += 1;
    stats.indexBufferUploadBytes += m_IndexDataSize;
}

// Deletes the vertex array objects after unbinding their buffers. Draw adds entries only once it
// has found the extension, so without it the loops are empty and no extension function is called.
void GLES2VBO::ClearVAOCaches()
{
    VAOCache* caches[] = {&m_IndexedVAOs, &m_CustomIndexedVAOs};
    for (VAOCache* cache : caches)
    {
        for (const auto& entry : *cache)
        {
            gGLExt.BindVertexArrayOES(entry.second);
            gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
            gGLExt.BindVertexArrayOES(0);
            gGLExt.DeleteVertexArraysOES(1, &entry.second);
        }
        cache->clear();
    }
}

int GLES2VBO::GetVertexArrayObjectCount() const
{
    return int(m_IndexedVAOs.size() + m_CustomIndexedVAOs.size());
}

void GLES2VBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
    uint32_t firstVertex, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels)
{
    // Without an index buffer the offset would be read as a client address.
    if (m_IndexBuffer == 0)
        return;
    // With an element buffer bound, GL takes the pointer as a byte offset: the seventh 16-bit
    // index is at byte 12.
    Draw(channels, m_IndexBuffer, reinterpret_cast<const void*>(uintptr_t(firstIndexByte)), indexCount, topology, triangleCount, vertexCount,
        missingChannels, &m_IndexedVAOs);
}

void GLES2VBO::DrawCustomIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexCount, uint32_t topology, uint32_t triangleCount,
    uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t vertexCount, uint32_t missingChannels, uint32_t bufferChannels)
{
    if (GetGraphicsCaps().gles20.useClientArraysForDynamicData)
    {
        // Client indices draw only with no vertex array object bound.
        Draw(channels, 0, indices, indexCount, topology, triangleCount, vertexCount, missingChannels, nullptr);
        return;
    }
    // The indices are copied into the device's dynamic buffer, two bytes each. EndDynamicWrite
    // must come before the draw, as it gives the name of the buffer to bind; the draw then starts
    // at offset 0.
    DynamicGLES2VBO& dynamic = m_Device.GetDynamicGLES2VBO();
    const int32_t bytes = int32_t(indexCount) * 2;
    void* destination = dynamic.BeginDynamicWrite(GL_ELEMENT_ARRAY_BUFFER, bytes);
    if (destination == nullptr)
        return;
    memcpy(destination, indices, size_t(bytes));
    const GLuint indexBuffer = dynamic.EndDynamicWrite(bytes);
    Draw(channels, indexBuffer, nullptr, indexCount, topology, triangleCount, vertexCount, missingChannels, &m_CustomIndexedVAOs);
}

void GLES2VBO::Draw(const ChannelAssigns& channels, GLuint indexBuffer, const void* indexPointer, uint32_t indexCount, uint32_t topology,
    uint32_t triangleCount, uint32_t vertexCount, uint32_t missingChannels, VAOCache* cache)
{
    const GLuint vertexBuffer = m_VertexBuffers[m_CurrentBuffer];
    // A lost buffer's offsets would be read as client addresses.
    if (vertexBuffer == 0 || indexCount == 0)
        return;
    const bool colorPresent = AssignsVertexColor(channels, m_LayoutChannels, missingChannels);
    const uint32_t enabledBefore = m_Device.GetEnabledVertexAttribs();
    bool vaoBound = false;
    bool attributesBound = false;
    // The cache key holds only the source channels. Generated texture coordinates may need
    // position or normal beyond those, so such draws set their attributes directly, as do draws
    // without a cache.
    if (GetGraphicsCaps().gles20.hasVertexArrayObject && gGLExt.GenVertexArraysOES != nullptr && cache != nullptr && m_UseVAO
        && channels.IsDirectlyWired() && !m_Device.IsPositionRequiredForAnyTexGen() && !m_Device.IsNormalRequiredForAnyTexGen())
    {
        const uint32_t key = channels.GetSourceMap();
        VAOCache::const_iterator found = cache->find(key);
        vaoBound = true;
        if (found != cache->end())
        {
            gGLExt.BindVertexArrayOES(found->second);
            m_Device.SetVertexColorPresent(colorPresent);
            // The index buffer is bound even on a hit, because custom indices may sit in another
            // dynamic buffer than when the object was made.
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            attributesBound = true;
        }
        else
        {
            GLuint vao = 0;
            gGLExt.GenVertexArraysOES(1, &vao);
            (*cache)[key] = vao;
            // A new vertex array object starts with all arrays disabled, so the device's mask is
            // set to match before the attributes are bound into it.
            m_Device.SetEnabledVertexAttribs(0);
            gGLExt.BindVertexArrayOES(vao);
        }
    }
    if (!attributesBound)
    {
        m_Device.SetVertexColorPresent(colorPresent);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        uintptr_t addresses[kShaderChannelCount];
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            addresses[channel] = reinterpret_cast<uintptr_t>(m_Layout.channels[channel]);
        BindVertexAttribsGLES20(m_Device, channels, addresses, m_LayoutChannels, m_VertexStride, missingChannels);
    }

    m_Device.BeforeDrawCall(false);
    const uint64_t start = PlatformGetTickCount();
    gGL.DrawElements(topology != 0 ? GL_TRIANGLE_STRIP : GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_SHORT, indexPointer);
    const int64_t drawTime = int64_t(PlatformGetTickCount() - start);
    // A strip of 10 indices makes 8 triangles, a list of 12 makes 4.
    const int primitives = topology != 0 ? int(indexCount) - 2 : int(indexCount) / 3;
    AddDrawCallStats(m_Device.GetFrameStats(), primitives, int(vertexCount), drawTime, int(triangleCount));

    if (vaoBound)
    {
        gGLExt.BindVertexArrayOES(0);
        // The default vertex array state was not touched while the object was bound, so the mask
        // from before describes it again.
        m_Device.SetEnabledVertexAttribs(enabledBefore);
    }
}

// Here base is the address of the first vertex, while the stored offsets include the 32 leading
// bytes. A channel stored at offset 44 thus lands at base + 12.
void GLES2VBO::FillChannelPointers(uint8_t* base, VertexBufferData& out) const
{
    out = m_Layout;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (m_Layout.channels[channel] != nullptr)
            out.channels[channel] = base + (reinterpret_cast<uintptr_t>(m_Layout.channels[channel]) - kDataOffset);
    }
    out.stride = m_VertexStride;
}

bool GLES2VBO::MapVertexStream(VertexBufferData& out)
{
    // Nothing to map before the first data or after the buffers were released.
    if (m_VertexBuffers[0] == 0 || m_IsMapped)
        return false;
    // With three buffers the write goes to one that the latest draws did not use, so GL need not
    // wait for them. With one buffer the index stays 0.
    m_CurrentBuffer = (m_CurrentBuffer + 1) % VertexBufferCount();
    // A cached object would go on reading the buffer that was current when it was made, not the
    // one written now.
    m_UseVAO = false;
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
    if (GetGraphicsCaps().gles20.hasMapBuffer && gGLExt.MapBufferOES != nullptr)
    {
        uint8_t* mapped = static_cast<uint8_t*>(gGLExt.MapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES));
        if (mapped == nullptr)
            return false;
        FillChannelPointers(mapped + kDataOffset, out);
        // The caller writes straight into GL memory, which leaves the CPU copy out of date. From
        // here on, UploadVertexData only sizes the buffers until new vertex data arrives.
        if (m_VertexData != nullptr)
        {
            CORVID_FREE(kMemVertexData, m_VertexData);
            m_VertexData = nullptr;
        }
        m_MappedInGL = true;
    }
    else
    {
        if (m_VertexData == nullptr)
            return false;
        FillChannelPointers(m_VertexData + kDataOffset, out);
        m_MappedInGL = false;
    }
    m_IsMapped = true;
    return true;
}

void GLES2VBO::UnmapVertexStream()
{
    if (!m_IsMapped)
        return;
    m_IsMapped = false;
    // Unmapping and BufferSubData act on the bound buffer, and another one may have been bound
    // since the mapping.
    gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[m_CurrentBuffer]);
    if (m_MappedInGL)
        gGLExt.UnmapBufferOES(GL_ARRAY_BUFFER);
    else
        gGL.BufferSubData(GL_ARRAY_BUFFER, 0, m_VertexDataSize, m_VertexData);
}

bool GLES2VBO::IsVertexBufferLost() const
{
    return m_VertexBuffers[m_CurrentBuffer] == 0;
}

int32_t GLES2VBO::GetRuntimeMemorySize() const
{
    return m_VertexDataSize + m_IndexDataSize;
}

void GLES2VBO::Recreate()
{
    // The old names and vertex array objects died with the context.
    m_IndexedVAOs.clear();
    m_CustomIndexedVAOs.clear();
    for (GLuint& name : m_VertexBuffers)
        name = 0;
    m_IndexBuffer = 0;
    m_CurrentBuffer = 0;
    m_IsMapped = false;
    if (m_VertexDataSize > 0)
    {
        gGL.GenBuffers(VertexBufferCount(), m_VertexBuffers);
        // With a CPU copy the contents come back as well. After a mapping gave it up, only the
        // storage returns and its contents are undefined until they are written again.
        UploadVertexData(true);
    }
    if (m_IndexDataSize > 0)
    {
        gGL.GenBuffers(1, &m_IndexBuffer);
        UploadIndexData();
    }
}

// Sizes and the CPU copy are left alone, so Recreate can build the buffers again later. Until then
// Draw returns early, as the current vertex buffer has no name.
void GLES2VBO::ReleaseBuffers()
{
    ClearVAOCaches();
    // Zero names are skipped; a changed stream mode may have left extra ones.
    gGL.DeleteBuffers(kMaxVertexBuffers, m_VertexBuffers);
    if (m_IndexBuffer != 0)
        gGL.DeleteBuffers(1, &m_IndexBuffer);
    for (GLuint& name : m_VertexBuffers)
        name = 0;
    m_IndexBuffer = 0;
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
