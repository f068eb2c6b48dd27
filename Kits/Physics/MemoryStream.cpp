#include "Kits/Physics/MemoryStream.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace Physics
{
namespace
{
const uint32_t kSmallGrowth = 4096;

uint8_t* AllocateBuffer(uint32_t byteCount)
{
    return byteCount == 0 ? nullptr : static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemFile, byteCount, 16));
}
}

MemoryStream::MemoryStream(const void* buffer, uint32_t byteCount)
    : m_Owned(buffer == nullptr), m_Capacity(byteCount),
      m_Data(buffer == nullptr ? AllocateBuffer(byteCount) : static_cast<uint8_t*>(const_cast<void*>(buffer)))
{
}

MemoryStream::~MemoryStream()
{
    if (m_Owned && m_Data != nullptr)
        CORVID_FREE(kMemFile, m_Data);
}

uint8_t MemoryStream::ReadByte()
{
    return ReadValue<uint8_t>();
}

uint16_t MemoryStream::ReadWord()
{
    return ReadValue<uint16_t>();
}

uint32_t MemoryStream::ReadDword()
{
    return ReadValue<uint32_t>();
}

float MemoryStream::ReadFloat()
{
    return ReadValue<float>();
}

double MemoryStream::ReadDouble()
{
    return ReadValue<double>();
}

bool MemoryStream::Read(void* bytes, size_t size)
{
    // An owned buffer holds unwritten bytes past its size; a caller's is read whole.
    if (size > GetBytesLeft())
        return false;
    if (size != 0)
        memcpy(bytes, m_Data + m_ReadPosition, size);
    m_ReadPosition += uint32_t(size);
    return true;
}

MemoryStream& MemoryStream::Write(const void* bytes, size_t size)
{
    const uint64_t end = uint64_t(m_Size) + size;
    // A caller's buffer is only read: the first write moves the stream to a buffer of its own.
    if (!m_Owned || end >= m_Capacity)
    {
        const uint64_t increment = size <= kSmallGrowth ? kSmallGrowth : 2 * uint64_t(size);
        const uint64_t capacity = uint64_t(m_Capacity) + increment;
        if (capacity > UINT32_MAX)
        {
            GetMemoryManagerInstance().ReportOutOfMemory(nullptr, size_t(capacity), 16, kMemFile, __FILE__, __LINE__);
            return *this;
        }
        // Growth always moves into a buffer of the stream's own; only an owned one is freed.
        uint8_t* grown = AllocateBuffer(uint32_t(capacity));
        if (m_Size != 0)
            memcpy(grown, m_Data, m_Size);
        if (m_Owned && m_Data != nullptr)
            CORVID_FREE(kMemFile, m_Data);
        m_Data = grown;
        m_Capacity = uint32_t(capacity);
        m_Owned = true;
    }
    if (size != 0)
        memcpy(m_Data + m_Size, bytes, size);
    m_Size = uint32_t(end);
    return *this;
}
}
