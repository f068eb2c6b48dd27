/*
 * Reads a whole file into one 16-byte aligned buffer and keeps a single image per path for the
 * process. Shared builds an image on the first request while holding its mutex, so other callers
 * wait until that read is done. A streamed image skips the read and stays at null data and size 0.
 */
#include "Runtime/Serialize/ResourceImage.h"
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

ResourceImage::ResourceImage(const std::string& path, bool streamed)
    : m_Data(nullptr), m_Size(0), m_Path(path)
{
    if (streamed)
        return;
    const int64_t size = GetFileSize(path);
    m_Size = size > 0 ? static_cast<size_t>(size) : 0;
    m_Data = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemResource, m_Size, 16));
    if ((m_Data == nullptr && m_Size != 0) || !ReadFileIntoBuffer(path, m_Data, static_cast<int>(m_Size)))
        CORVID_ERROR_AT("Runtime/Serialize/CacheWrap", __LINE__, "Resource image couldn't be loaded completely");
}

ResourceImage* ResourceImage::Shared(const std::string& path, bool streamed)
{
    // Never destroyed, like the images: arrays point into them until the process ends.
    static Mutex* mutex = new Mutex();
    static std::map<std::string, ResourceImage*>* images = new std::map<std::string, ResourceImage*>();
    Mutex::AutoLock lock(*mutex);
    // A new path gets a null slot here, filled through the reference; `streamed` counts only on
    // that first call.
    ResourceImage*& image = (*images)[path];
    if (image == nullptr)
        image = CORVID_NEW(ResourceImage, kMemResource)(path, streamed);
    return image;
}
