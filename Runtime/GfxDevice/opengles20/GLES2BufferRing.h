#pragma once
#include <GLES2/gl2.h>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

// GL buffers for data written anew every draw. An unmapped ring cycles through its
// buffers so that a buffer is written again only after the whole ring was used; a
// mapped ring has one buffer that is orphaned before each write.
class GLES2BufferRing
{
public:
    // Sizes are raised to a multiple of 8; an unmapped ring creates all its buffers at once.
    GLES2BufferRing(GLenum target, int bufferCount, int32_t bufferSize, bool mapped);
    ~GLES2BufferRing();
    GLES2BufferRing(const GLES2BufferRing&) = delete;
    GLES2BufferRing& operator=(const GLES2BufferRing&) = delete;

    // Writable storage for bytes; null when the buffer cannot be mapped.
    void* BeginWrite(int32_t bytes);
    // Makes the written bytes (0: all requested) the current buffer's contents.
    void CommitWrite(int32_t bytes);
    // 0 before the first write.
    GLuint GetCurrentBuffer() const;
    int32_t GetNextBufferSize() const;
    // New names after a context loss; unmapped buffers are made again at their sizes.
    void Recreate();

    bool IsMapped() const { return m_Mapped; }
    int GetBufferCount() const { return int(m_Buffers.size()); }

private:
    void CreateBuffers();
    void ReserveStaging(int32_t bytes);

    GLenum m_Target;
    dynamic_array<GLuint> m_Buffers;
    dynamic_array<int32_t> m_BufferSizes;
    bool m_Mapped;
    int m_NextBuffer = 0;
    int m_CurrentBuffer = -1;
    uint8_t* m_Staging = nullptr;
    int32_t m_StagingCapacity = 0;
    int32_t m_RequestedBytes = 0;
    // The write in progress goes straight into mapped buffer memory.
    bool m_WriteMapped = false;
};

// Byte counts of GL buffers and staging memory.
inline int32_t RoundUpToMultiple(int32_t value, int32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
