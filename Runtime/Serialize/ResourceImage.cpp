#include "Runtime/Serialize/ResourceImage.h"
#include <cstdio>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

ResourceImage::ResourceImage(const std::string& path, bool streamed)
    : m_Data(nullptr), m_Size(0), m_Path(path)
{
    if (streamed)
        return;
    FILE* file = fopen(path.c_str(), "rb");
    if (file != nullptr && fseeko(file, 0, SEEK_END) == 0)
    {
        const off_t size = ftello(file);
        m_Size = size > 0 ? static_cast<size_t>(size) : 0;
        fseeko(file, 0, SEEK_SET);
    }
    m_Data = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemResource, m_Size, 16));
    const size_t read = (file != nullptr && m_Data != nullptr) ? fread(m_Data, 1, m_Size, file) : 0;
    if (file == nullptr || read != m_Size)
        CORVID_ERROR_AT("Runtime/Serialize/CacheWrap", __LINE__, "Resource image couldn't be loaded completely");
    if (file != nullptr)
        fclose(file);
}
