/*
 * Sends a plain body to a cache entry writer and keeps none of it in memory: the overriding
 * ProcessData does not use the base's blocks. The writer reports through the stream's own error
 * string.
 */
#pragma once
#include "PlatformDependent/CommonWebPlugin/CacheEntryWriter.h"
#include "PlatformDependent/CommonWebPlugin/UncompressedFileStream.h"

// A plain body written straight into a download cache entry, in pieces of 262144 bytes.
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& url, int version) : m_Writer(url, version) {}

    int GetStreamType() const override { return kUncompressedDiskCacheStream; }
    void ProcessData(const uint8_t* bytes, uint32_t count) override;
    void Finish() override { m_Writer.Finish(m_Files, m_Error); }
    // Null makes AddFile list each record at once, without waiting for its bytes.
    uint8_t** GetBlocks() const override { return nullptr; }

    static constexpr uint32_t kPieceSize = 262144;

private:
    CacheEntryWriter m_Writer;
    bool m_DirectoryRead = false;
};
