#include "Runtime/Serialize/FileCacherRead.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

static const char* const kFileCacheSource = "Runtime/Serialize/FileCache";

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize, size_t maxCachedBlocks)
    : m_Path(MakeAbsolutePath(path)), m_FileSize(0), m_BlockSize(blockSize), m_MaxCachedBlocks(maxCachedBlocks), m_UseCounter(0)
{
    const int64_t size = GetFileSize(m_Path);
    m_FileSize = size > 0 ? static_cast<size_t>(size) : 0;
    if (!m_File.Open(m_Path, kFileModeRead, kFileFlagSilent))
    {
        m_FileSize = 0;
        ReportLogMessageString("Could not open file " + m_Path + " for read", 0, kFileCacheSource, __LINE__, kLogModeError, 0);
    }
}

FileCacherRead::~FileCacherRead()
{
    for (auto& entry : m_Blocks)
        CORVID_FREE(kMemFile, entry.second.data);
}

size_t FileCacherRead::BytesInBlock(size_t block) const
{
    const size_t blockPosition = block * m_BlockSize;
    if (blockPosition >= m_FileSize)
        return 0;
    return std::min(m_BlockSize, m_FileSize - blockPosition);
}

void FileCacherRead::ReadFromFile(void* destination, size_t position, size_t size)
{
    if (!m_File.IsOpen() || size == 0)
        return;
    m_File.Read(static_cast<int32_t>(position), destination, static_cast<int>(size));
}

void FileCacherRead::ReadRange(void* destination, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        ReportLogMessage("m_FileSize - position < size", 0, kFileCacheSource, __LINE__, kLogModeFatal, 0);
    ReadFromFile(destination, position, size);
}

void FileCacherRead::PinBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
    {
        if (m_Blocks.size() >= m_MaxCachedBlocks)
            EvictLeastRecentlyUsed();
        CacheBlock entry;
        entry.data = static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        entry.lockCount = 0;
        entry.lastUse = 0;
        ReadFromFile(entry.data, block * m_BlockSize, BytesInBlock(block));
        found = m_Blocks.emplace(block, entry).first;
    }
    found->second.lastUse = ++m_UseCounter;
    found->second.lockCount++;
    start = found->second.data;
    end = start + BytesInBlock(block);
}

void FileCacherRead::UnpinBlock(size_t block)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
        return;
    if (--found->second.lockCount == 0 && m_Blocks.size() > m_MaxCachedBlocks)
        EvictLeastRecentlyUsed();
}

void FileCacherRead::EvictLeastRecentlyUsed()
{
    // Locked blocks stay; when every block is locked the cache grows past its maximum.
    auto victim = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->second.lockCount == 0 && (victim == m_Blocks.end() || it->second.lastUse < victim->second.lastUse))
            victim = it;
    }
    if (victim == m_Blocks.end())
        return;
    CORVID_FREE(kMemFile, victim->second.data);
    m_Blocks.erase(victim);
}
