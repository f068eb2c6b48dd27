/*
 * Gives callers memory to fill and then moves the bytes into a GL buffer. An unmapped ring writes
 * to one staging block and uploads it to its buffers in turn, so a buffer used by a recent draw
 * isn't overwritten at once; a mapped ring keeps one buffer and replaces its storage on every
 * write. Each BeginWrite is to be followed by CommitWrite, after which GetCurrentBuffer names the
 * buffer holding the data.
 */
#include "Runtime/GfxDevice/opengles20/GLES2BufferRing.h"
#include <cstring>
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

GLES2BufferRing::GLES2BufferRing(GLenum target, int bufferCount, int32_t bufferSize, bool mapped)
    : m_Target(target), m_Buffers(kMemVertexData), m_BufferSizes(kMemVertexData), m_Mapped(mapped)
{
    const int count = mapped ? 1 : bufferCount;
    m_Buffers.resize_initialized(size_t(count), 0);
    // Sizes are rounded up to 8 bytes: 100 becomes 104.
    m_BufferSizes.resize_initialized(size_t(count), RoundUpToMultiple(bufferSize, 8));
    // A mapped ring writes straight into the buffer when the driver can map.
    if (!mapped || !GetGraphicsCaps().gles20.hasMapBuffer)
        ReserveStaging(m_BufferSizes[0]);
    // Must follow ReserveStaging, since an unmapped ring uploads its initial contents from the
    // staging block.
    CreateBuffers();
}

GLES2BufferRing::~GLES2BufferRing()
{
    gGL.DeleteBuffers(GLsizei(m_Buffers.size()), m_Buffers.data());
    if (m_Staging != nullptr)
        CORVID_FREE(kMemVertexData, m_Staging);
}

// Growing frees the old block without copying it, so a pointer from an earlier BeginWrite is dead
// afterwards. The block never shrinks, which keeps it at least as large as any buffer
// CreateBuffers refills from it.
void GLES2BufferRing::ReserveStaging(int32_t bytes)
{
    if (m_StagingCapacity >= bytes)
        return;
    if (m_Staging != nullptr)
        CORVID_FREE(kMemVertexData, m_Staging);
    m_StagingCapacity = RoundUpToMultiple(bytes, 8);
    m_Staging = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemVertexData, size_t(m_StagingCapacity), 32));
    memset(m_Staging, 0, size_t(m_StagingCapacity));
}

void GLES2BufferRing::CreateBuffers()
{
    gGL.GenBuffers(GLsizei(m_Buffers.size()), m_Buffers.data());
    if (m_Mapped)
        return;
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        gGL.BindBuffer(m_Target, m_Buffers[i]);
        gGL.BufferData(m_Target, m_BufferSizes[i], m_Staging, GL_DYNAMIC_DRAW);
    }
    gGL.BindBuffer(m_Target, 0);
}

void GLES2BufferRing::Recreate()
{
    // The old names died with the context.
    CreateBuffers();
    // The contents are lost too, so GetCurrentBuffer returns 0 until the next commit.
    m_NextBuffer = 0;
    m_CurrentBuffer = -1;
}

void* GLES2BufferRing::BeginWrite(int32_t bytes)
{
    m_RequestedBytes = bytes;
    const bool canMap = GetGraphicsCaps().gles20.hasMapBuffer;
    if (!m_Mapped || !canMap)
        ReserveStaging(bytes);
    if (!m_Mapped)
        return m_Staging;
    gGL.BindBuffer(m_Target, m_Buffers[0]);
    if (!canMap)
    {
        gGL.BufferData(m_Target, 0, nullptr, GL_STREAM_DRAW);
        return m_Staging;
    }
    // Fresh storage lets the driver keep the old one for draws still reading it, instead of
    // stalling the map.
    gGL.BufferData(m_Target, bytes, nullptr, GL_STREAM_DRAW);
    void* mapped = gGLExt.MapBufferOES != nullptr ? gGLExt.MapBufferOES(m_Target, GL_WRITE_ONLY_OES) : nullptr;
    m_WriteMapped = mapped != nullptr;
    return mapped;
}

void GLES2BufferRing::CommitWrite(int32_t bytes)
{
    // After BeginWrite(256), a commit of 100 sends 100 bytes, while 0 or 300 sends 256.
    if (bytes == 0 || bytes > m_RequestedBytes)
        bytes = m_RequestedBytes;
    if (m_Mapped)
    {
        gGL.BindBuffer(m_Target, m_Buffers[0]);
        if (m_WriteMapped)
            gGLExt.UnmapBufferOES(m_Target);
        else
            gGL.BufferData(m_Target, bytes, m_Staging, GL_STREAM_DRAW);
        m_WriteMapped = false;
        m_NextBuffer = 0;
        m_CurrentBuffer = 0;
        return;
    }
    const int index = m_NextBuffer;
    // With 3 buffers, commits go to 0, 1, 2, then 0 again.
    m_NextBuffer = (m_NextBuffer + 1) % int(m_Buffers.size());
    m_CurrentBuffer = index;
    gGL.BindBuffer(m_Target, m_Buffers[size_t(index)]);
    // A buffer that is too small is reallocated at the committed size; otherwise only its front is
    // overwritten and its size stays.
    if (m_BufferSizes[size_t(index)] < bytes)
    {
        gGL.BufferData(m_Target, bytes, m_Staging, GL_DYNAMIC_DRAW);
        m_BufferSizes[size_t(index)] = bytes;
    }
    else
        gGL.BufferSubData(m_Target, 0, bytes, m_Staging);
}

GLuint GLES2BufferRing::GetCurrentBuffer() const
{
    return m_CurrentBuffer < 0 ? 0 : m_Buffers[size_t(m_CurrentBuffer)];
}

// In an unmapped ring, a commit up to this size reuses the next buffer's storage.
int32_t GLES2BufferRing::GetNextBufferSize() const
{
    return m_BufferSizes[size_t(m_NextBuffer)];
}
