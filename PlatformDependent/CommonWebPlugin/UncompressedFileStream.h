/*
 * Collects a plain body in memory. SetTotalSize must come before the first ProcessData, which
 * sizes the block array from it. The processed count is stored with release after the bytes are
 * copied and loaded here with acquire, so another thread that sees a count can read the bytes
 * below it.
 */
#pragma once
#include <atomic>
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"
#include "PlatformDependent/CommonWebPlugin/FileStream.h"

// A plain body kept in memory blocks; its total comes from the archive's header.
class UncompressedFileStream : public FileStream
{
public:
    UncompressedFileStream();

    void Finish() override {}
    void ProcessData(const uint8_t* bytes, uint32_t count) override;
    int GetStreamType() const override { return kUncompressedMemoryStream; }
    uint32_t GetTotalSize() const override { return m_TotalSize; }
    uint32_t GetProcessedSize() const override { return m_ProcessedCount.load(std::memory_order_acquire); }
    uint8_t** GetBlocks() const override { return m_Blocks.GetBlocks(); }

    void SetTotalSize(uint32_t total) { m_TotalSize = total; }

protected:
    uint32_t m_TotalSize = 0;
    std::atomic<uint32_t> m_ProcessedCount{0};

private:
    DecodedBlocks m_Blocks;
};
