/*
 * Allocates, grows and frees the storage of a GrowableBuffer under the renderer's memory label.
 */
#include "Runtime/Utilities/GrowableBuffer.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"

GrowableBuffer::GrowableBuffer(size_t capacity)
    : m_Data(capacity != 0 ? static_cast<uint8_t*>(CORVID_MALLOC(kMemRenderer, capacity)) : nullptr)
    , m_Size(0)
    , m_Capacity(capacity)
{
}

GrowableBuffer::~GrowableBuffer()
{
    if (m_Data != nullptr)
        CORVID_FREE(kMemRenderer, m_Data);
}

void GrowableBuffer::Grow(size_t needed)
{
    // A capacity of 64 with 72 bytes needed becomes 144. Pointers taken from At before this are no
    // longer valid.
    const size_t capacity = std::max(2 * m_Capacity, 2 * needed);
    m_Data = static_cast<uint8_t*>(m_Data != nullptr ? CORVID_REALLOC(kMemRenderer, m_Data, capacity) : CORVID_MALLOC(kMemRenderer, capacity));
    m_Capacity = capacity;
}
