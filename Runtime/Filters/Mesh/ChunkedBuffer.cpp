/*
 * Gathers 32-bit values by filling the last chunk and opening one twice as large when it is full,
 * then copies the chunks in order into one array.
 */
#include "Runtime/Filters/Mesh/ChunkedBuffer.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
const size_t kFirstChunkValues = 4096 / sizeof(uint32_t);
}

ChunkedBuffer::~ChunkedBuffer()
{
    for (Chunk& chunk : m_Chunks)
        CORVID_FREE(kMemGeometry, chunk.values);
    CORVID_FREE(kMemGeometry, m_Flat);
}

void ChunkedBuffer::Append(uint32_t value)
{
    if (m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity)
    {
        // Capacities run 1024, 2048, 4096 values and so on.
        const size_t capacity = m_Chunks.empty() ? kFirstChunkValues : m_Chunks.back().capacity * 2;
        m_Chunks.push_back(Chunk{static_cast<uint32_t*>(CORVID_MALLOC(kMemGeometry, capacity * sizeof(uint32_t))), capacity, 0});
    }
    Chunk& chunk = m_Chunks.back();
    chunk.values[chunk.used++] = value;
    ++m_Count;
}

void ChunkedBuffer::Append(const uint32_t* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        Append(values[i]);
}

const uint32_t* ChunkedBuffer::Flatten()
{
    // The previous array goes here, so pointers from an earlier call end; the chunks stay.
    CORVID_FREE(kMemGeometry, m_Flat);
    // The extra element keeps the size above zero for an empty buffer.
    m_Flat = static_cast<uint32_t*>(CORVID_MALLOC(kMemGeometry, (m_Count + 1) * sizeof(uint32_t)));
    uint32_t* out = m_Flat;
    for (const Chunk& chunk : m_Chunks)
    {
        memcpy(out, chunk.values, chunk.used * sizeof(uint32_t));
        out += chunk.used;
    }
    return m_Flat;
}
