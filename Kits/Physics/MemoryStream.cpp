#include "Kits/Physics/MemoryStream.h"
#include <cstring>

namespace Physics
{
void MemoryStream::Write(const void* bytes, size_t size)
{
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    m_Bytes.insert(m_Bytes.end(), first, first + size);
}

bool MemoryStream::Read(void* bytes, size_t size)
{
    if (size > m_Bytes.size() - m_ReadPosition)
        return false;
    if (size != 0)
        memcpy(bytes, m_Bytes.data() + m_ReadPosition, size);
    m_ReadPosition += size;
    return true;
}
}
