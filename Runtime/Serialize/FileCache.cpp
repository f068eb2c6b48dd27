/*
 * Copies byte ranges out of a block reader, and gives both cache base classes a default
 * GetAddressOfMemory that logs an error and returns null.
 */
#include "Runtime/Serialize/FileCache.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

uint8_t* CacheReaderBase::GetAddressOfMemory()
{
    CORVID_ERROR_AT("Runtime/Serialize/FileCache", __LINE__, "GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

uint8_t* CacheWriterBase::GetAddressOfMemory()
{
    CORVID_ERROR_AT("Runtime/Serialize/FileCache", 65, "GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

void ReadFileCache(CacheReaderBase& source, void* destination, size_t position, size_t size)
{
    // This also keeps end - 1 from wrapping when position is 0.
    if (size == 0)
        return;
    const size_t blockSize = source.BlockSize();
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t end = position + size;
    // The last byte picks the last block: 256 bytes from 0 with 256-byte blocks pin block 0 alone.
    for (size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        uint8_t* start;
        uint8_t* blockEnd;
        source.PinBlock(block, start, blockEnd);
        const size_t blockPosition = block * blockSize;
        const size_t from = std::max(position, blockPosition);
        // A short block limits the copy to the bytes it holds.
        const size_t to = std::min(end, blockPosition + static_cast<size_t>(blockEnd - start));
        if (to > from)
            memcpy(out + (from - position), start + (from - blockPosition), to - from);
        source.UnpinBlock(block);
    }
}
