/*
 * Serves a file's bytes in fixed-size blocks kept in memory, or directly by position. PinBlock
 * finds or loads a block, locks it and hands out pointers into its buffer; UnpinBlock gives the
 * lock back, after which the buffer may be reused or freed. ReadRange bypasses the blocks and goes
 * straight to the descriptor. Lock counts, the use counter and the block map change without a
 * mutex here, so pins and unpins must not run at the same time.
 */
#include "Runtime/Serialize/FileCacherRead.h"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

static const char* const kFileCacheSource = "Runtime/Serialize/FileCache";

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize, size_t maxCachedBlocks)
    : m_Path(MakeAbsolutePath(path)), m_Descriptor(-1), m_FileSize(0), m_BlockSize(blockSize), m_MaxCachedBlocks(maxCachedBlocks), m_UseCounter(0)
{
    // The size comes from the open file itself: no second open to ask for it.
    m_Descriptor = open(m_Path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // Anything but a non-empty regular file keeps length 0: its blocks are empty, and a ReadRange
    // of one byte or more is fatal.
    if (m_Descriptor >= 0 && fstat(m_Descriptor, &status) == 0)
        m_FileSize = S_ISREG(status.st_mode) && status.st_size > 0 ? static_cast<size_t>(status.st_size) : 0;
    else
        ReportLogMessageString("Could not open file " + m_Path + " for read", 0, kFileCacheSource, __LINE__, kLogModeError, 0);
}

FileCacherRead::~FileCacherRead()
{
    // Locked blocks are freed too, so pointers from PinBlock end with this object.
    for (auto& entry : m_Blocks)
        CORVID_FREE(kMemFile, entry.second.data);
    if (m_Descriptor >= 0)
        close(m_Descriptor);
}

size_t FileCacherRead::BytesInBlock(size_t block) const
{
    // With 4096-byte blocks and a 10000-byte file, block 2 starts at 8192 and holds 1808 bytes;
    // block 3 starts at 12288 and holds none.
    const size_t blockPosition = block * m_BlockSize;
    if (blockPosition >= m_FileSize)
        return 0;
    return std::min(m_BlockSize, m_FileSize - blockPosition);
}

void FileCacherRead::ReadFromFile(void* destination, size_t position, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    // One pread may return fewer bytes than asked for, so the loop moves on by what arrived.
    while (m_Descriptor >= 0 && size > 0)
    {
        const ssize_t read = pread(m_Descriptor, out, size, static_cast<off_t>(position));
        if (read < 0 && errno == EINTR)
            continue;
        // The end of the file or an error: the rest stays as it was.
        if (read <= 0)
            return;
        out += read;
        position += static_cast<size_t>(read);
        size -= static_cast<size_t>(read);
    }
}

void FileCacherRead::ReadRange(void* destination, size_t position, size_t size)
{
    // Subtracting avoids the overflow that position + size could have; the first test keeps the
    // subtraction from wrapping.
    if (position > m_FileSize || m_FileSize - position < size)
        ReportLogMessage("m_FileSize - position < size", 0, kFileCacheSource, __LINE__, kLogModeFatal, 0);
    ReadFromFile(destination, position, size);
}

void FileCacherRead::PinBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
    {
        // A full cache lends the evicted block's memory to the new one.
        uint8_t* data = m_Blocks.size() >= m_MaxCachedBlocks ? TakeLeastRecentlyUsed() : nullptr;
        CacheBlock entry;
        entry.data = data != nullptr ? data : static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        entry.lockCount = 0;
        entry.lastUse = 0;
        ReadFromFile(entry.data, block * m_BlockSize, BytesInBlock(block));
        found = m_Blocks.emplace(block, entry).first;
    }
    // Hits and misses are both stamped, so eviction follows the order of pins, not of unpins.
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
    // Above the maximum every other block is locked, so the one just released is the one dropped.
    if (--found->second.lockCount == 0 && m_Blocks.size() > m_MaxCachedBlocks)
    {
        if (uint8_t* data = TakeLeastRecentlyUsed())
            CORVID_FREE(kMemFile, data);
    }
}

uint8_t* FileCacherRead::TakeLeastRecentlyUsed()
{
    // Locked blocks stay; when every block is locked the cache grows past its maximum.
    auto victim = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->second.lockCount == 0 && (victim == m_Blocks.end() || it->second.lastUse < victim->second.lastUse))
            victim = it;
    }
    if (victim == m_Blocks.end())
        return nullptr;
    // Saved before the erase destroys the entry; the caller now owns the buffer.
    uint8_t* data = victim->second.data;
    m_Blocks.erase(victim);
    return data;
}
