#pragma once
#include <map>
#include <string>
#include "Runtime/Serialize/FileCache.h"

// Reads a file through a small cache of blocks; unlocked blocks beyond the
// maximum are dropped least recently pinned first. Each block is one positioned
// read of the file, so a block costs one system call and the stream holds no
// buffer of its own.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const std::string& path, size_t blockSize, size_t maxCachedBlocks);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadRange(void* destination, size_t position, size_t size) override;
    void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnpinBlock(size_t block) override;
    size_t BlockSize() const override { return m_BlockSize; }
    const char* SourceName() const override { return m_Path.c_str(); }
    size_t TotalLength() const override { return m_FileSize; }

    size_t CachedBlockCount() const { return m_Blocks.size(); }
    bool IsBlockCached(size_t block) const { return m_Blocks.count(block) != 0; }

private:
    struct CacheBlock
    {
        uint8_t* data;
        int lockCount;
        uint32_t lastUse;
    };

    size_t BytesInBlock(size_t block) const;
    void ReadFromFile(void* destination, size_t position, size_t size);
    // Drops the least recently pinned unlocked block and hands back its memory;
    // null when every block is locked.
    uint8_t* TakeLeastRecentlyUsed();

    std::string m_Path;
    int m_Descriptor;
    size_t m_FileSize;
    size_t m_BlockSize;
    size_t m_MaxCachedBlocks;
    std::map<size_t, CacheBlock> m_Blocks;
    uint32_t m_UseCounter;
};
