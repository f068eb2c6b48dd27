#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "Runtime/Utilities/File.h"

// Writes an archive's files into a fresh temporary folder of the download cache,
// held by a locked "__lock" file, and moves the folder into place as the entry
// for the URL and version once the archive is complete. Decoder thread only.
class CacheEntryWriter
{
public:
    CacheEntryWriter(const std::string& url, int version);
    // Deletes the temporary folder unless it became the entry.
    ~CacheEntryWriter();
    CacheEntryWriter(const CacheEntryWriter&) = delete;
    CacheEntryWriter& operator=(const CacheEntryWriter&) = delete;

    // Makes room for the decoded total; false with the error set when the cache cannot.
    bool MakeRoom(uint32_t total, std::string& error);
    // Writes the decoded bytes [chunkStart, chunkStart + count) into the files they belong to.
    void WriteChunk(const std::vector<WebArchiveFile>& files, uint32_t chunkStart, const uint8_t* bytes, uint32_t count, std::string& error);
    void Finish(const std::vector<WebArchiveFile>& files, std::string& error);

private:
    File m_Output;
    File m_Lock;
    std::string m_OpenName;
    std::string m_TempFolder;
    std::string m_URL;
    int32_t m_Version;
    uint32_t m_BytesWritten = 0;
};
