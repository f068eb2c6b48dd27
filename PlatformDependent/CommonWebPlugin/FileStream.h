#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One file of a web archive: its bytes are [start, end) of the decoded body.
struct WebArchiveFile
{
    std::string name;
    uint32_t end;
    uint8_t** blocks;  // the decoded body's blocks; null when the file went to the disk cache
    uint32_t start;
};

enum WebStreamType
{
    kCompressedMemoryStream = 0,
    kCompressedDiskCacheStream = 1,
    kUncompressedMemoryStream = 2,
    kUncompressedDiskCacheStream = 3
};

// Turns the bytes after a web archive's header into its decoded body and knows
// its file directory. Fed and finished on the stream's decoder thread; the size
// queries are read by the main thread too.
class FileStream
{
public:
    virtual void AddFile(const std::string& name, uint32_t start, uint32_t end);
    virtual ~FileStream();
    // Once, after all data was processed.
    virtual void Finish() = 0;
    virtual void ProcessData(const uint8_t* bytes, uint32_t count) = 0;
    virtual int GetStreamType() const = 0;
    virtual uint32_t GetTotalSize() const = 0;
    virtual uint32_t GetProcessedSize() const = 0;
    // Compressed streams: stores count decoded bytes from the decode buffer.
    virtual void WriteDecompressed(uint32_t count) {}
    // The in-memory streams' body blocks; null before the first bytes and for the disk cache.
    virtual uint8_t** GetBlocks() const { return nullptr; }

    const std::vector<WebArchiveFile>& GetFiles() const { return m_Files; }
    void ClearFiles() { m_Files.clear(); }
    const std::string& GetError() const { return m_Error; }
    bool HasError() const { return !m_Error.empty(); }
    void SetError(const std::string& error) { m_Error = error; }

protected:
    std::vector<WebArchiveFile> m_Files;
    std::string m_Error;
};

enum DirectoryResult
{
    kDirectoryRead = 0,
    kDirectoryIncomplete = 1,  // a record passes the bytes given
    kDirectoryInvalid = 2      // a record names a file the archive may not hold or lies outside the decoded total
};

// Reads the directory at the start of the decoded bytes and adds every record. A failure
// sets the directory error unless quiet (the main thread leaves the error to the decoder).
DirectoryResult ParseDirectory(FileStream& stream, const uint8_t* bytes, uint32_t count, bool quiet = false);
// Over the first in-memory block, quietly. Incomplete while more of that block may come;
// once the block or the body is whole, a directory that still does not fit is invalid.
DirectoryResult ParseMemoryDirectory(FileStream& stream);
// A plain name inside the archive's folder: not empty, no path, no "." or "..",
// none of the download cache's own files.
bool IsValidArchiveFileName(const std::string& name);

extern const char* const kCantReadDirectoryError;
