/*
 * Reads the file directory at the front of a decoded body: a big-endian count, then for each file
 * a NUL-ended name, an offset and a size. ParseDirectory checks the records and passes them to the
 * stream's AddFile. ParseMemoryDirectory can be run repeatedly while the body grows, since each
 * parse rebuilds the list from nothing.
 */
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include <algorithm>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/DecodedBlocks.h"

const char* const kCantReadDirectoryError = "Invalid Corvid Web File (Can't read Directory).";

void FileStream::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    // In memory only complete files are listed; the disk cache lists every record.
    uint8_t** blocks = GetBlocks();
    // A file whose last byte has not been decoded is left out for now; a later parse picks it up.
    if (blocks != nullptr && end > GetProcessedSize())
        return;
    m_Files.push_back({name, end, blocks, start});
}

FileStream::~FileStream() = default;

bool IsValidArchiveFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name == "__info" || name == "__lock")
        return false;
    // The explicit length 3 makes the NUL part of the searched set; without it the string would
    // end after the backslash.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

DirectoryResult ParseDirectory(FileStream& stream, const uint8_t* bytes, uint32_t count, bool quiet)
{
    stream.ClearFiles();
    const uint8_t* position = bytes;
    const uint8_t* end = bytes + count;
    auto readWord = [&](uint32_t& value) {
        if (end - position < 4)
            return false;
        value = uint32_t(position[0]) << 24 | uint32_t(position[1]) << 16 | uint32_t(position[2]) << 8 | position[3];
        position += 4;
        return true;
    };
    auto fail = [&](DirectoryResult result) {
        stream.ClearFiles();
        if (!quiet)
            stream.SetError(kCantReadDirectoryError);
        return result;
    };

    uint32_t fileCount = 0;
    if (!readWord(fileCount))
        return fail(kDirectoryIncomplete);
    const uint64_t total = stream.GetTotalSize();
    // The count is not used to reserve memory, and a count that is too high ends at the first
    // record the bytes do not hold.
    for (uint32_t i = 0; i < fileCount; ++i)
    {
        const void* terminator = memchr(position, 0, size_t(end - position));
        if (terminator == nullptr)
            return fail(kDirectoryIncomplete);
        std::string name(reinterpret_cast<const char*>(position), static_cast<const uint8_t*>(terminator) - position);
        position = static_cast<const uint8_t*>(terminator) + 1;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!readWord(offset) || !readWord(size))
            return fail(kDirectoryIncomplete);
        // The sum is taken in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits
        // and pass. After this test the end also fits in 32 bits.
        if (!IsValidArchiveFileName(name) || uint64_t(offset) + size > total)
            return fail(kDirectoryInvalid);
        stream.AddFile(name, offset, offset + size);
    }
    return kDirectoryRead;
}

DirectoryResult ParseMemoryDirectory(FileStream& stream)
{
    uint8_t** blocks = stream.GetBlocks();
    if (blocks == nullptr)
        return kDirectoryRead;
    const uint32_t processed = stream.GetProcessedSize();
    // Tested before blocks[0] is used, because that block may still be null. With a total of 0 no
    // directory can ever arrive.
    if (processed == 0)
        return stream.GetTotalSize() == 0 ? kDirectoryInvalid : kDirectoryIncomplete;
    // Blocks are not contiguous, so the directory has to fit in the first one.
    const uint32_t available = std::min<uint32_t>(processed, kDecodedBlockSize);
    const DirectoryResult result = ParseDirectory(stream, blocks[0], available, true);
    if (result == kDirectoryIncomplete && (available == kDecodedBlockSize || processed >= stream.GetTotalSize()))
        return kDirectoryInvalid;
    return result;
}
