/*
 * Joins the LZMA decoder to a cache writer: the base class decodes, each piece goes through
 * WriteDecompressed to m_Writer, and Finish turns the written files into the entry.
 */
#pragma once
#include "PlatformDependent/CommonWebPlugin/CacheEntryWriter.h"
#include "PlatformDependent/CommonWebPlugin/CompressedFileStream.h"

// An LZMA body decoded straight into a download cache entry.
class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int version) : m_Writer(url, version) {}

    int GetStreamType() const override { return kCompressedDiskCacheStream; }
    void WriteDecompressed(uint32_t count) override;
    void Finish() override;

private:
    CacheEntryWriter m_Writer;
};
