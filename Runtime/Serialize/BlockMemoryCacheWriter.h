#pragma once
#include <vector>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/Serialize/FileCache.h"

// Keeps a written stream in memory in 256-byte blocks; finishing a write cuts
// or grows the block list to the size written, so one writer can be reused.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    void FinishWrite(size_t totalSize) override;
    void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) override;
    void UnpinBlock(size_t block) override { m_PinCount--; }
    size_t BlockSize() const override { return kBlockSize; }
    const char* SourceName() const override { return "MemoryStream"; }
    size_t TotalLength() const override { return m_TotalLength; }

    // The block addresses, for reading the stream back in place.
    uint8_t** GetCacheBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    void ResizeBlocks(size_t count);

    size_t m_TotalLength;
    int32_t m_PinCount;
    MemoryLabel m_Label;
    std::vector<uint8_t*> m_Blocks;
};
