#pragma once
#include <atomic>
#include <lzma/LzmaDec.h>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"

// A body that is one LZMA stream: 5 property bytes, the decoded size as 8 bytes
// little-endian (the low 32 bits are used), then the compressed data. Decodes in
// pieces of 262144 bytes and hands each to WriteDecompressed.
class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;

    void Finish() override;
    void ProcessData(const uint8_t* bytes, uint32_t count) override;
    uint32_t GetTotalSize() const override { return m_DecodedTotal; }
    uint32_t GetProcessedSize() const override { return m_DecodedCount.load(std::memory_order_acquire); }

    static constexpr uint32_t kDecodeBufferSize = 262144;

protected:
    const uint8_t* GetDecodeBuffer() const { return m_DecodeBuffer; }

private:
    bool Initialise(const uint8_t*& bytes, uint32_t& count);
    void FreeDecoder();

    CLzmaDec m_Decoder;
    uint32_t m_DecodedTotal = 0;
    std::atomic<uint32_t> m_DecodedCount{0};
    uint8_t* m_DecodeBuffer = nullptr;
    bool m_Initialised = false;
};
