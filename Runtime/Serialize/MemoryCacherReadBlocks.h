/*
 * Declares a cache reader over a borrowed table of memory blocks, where pinning needs no loading
 * and no bookkeeping.
 */
#pragma once
#include "Runtime/Serialize/FileCache.h"

// Reads memory that is already split into blocks, in place; owns nothing.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t totalSize, size_t blockSize);

    void ReadRange(void* destination, size_t position, size_t size) override;
    void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    // PinBlock takes no lock, so there is nothing to release.
    void UnpinBlock(size_t block) override {}
    size_t BlockSize() const override { return m_BlockSize; }
    const char* SourceName() const override { return "none"; }
    size_t TotalLength() const override { return m_TotalSize; }
    // Only the first block's address: later blocks may lie elsewhere.
    uint8_t* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    // Borrowed: the table and its blocks must outlive this reader.
    uint8_t** m_Blocks;
    size_t m_TotalSize;
    size_t m_BlockSize;
};
