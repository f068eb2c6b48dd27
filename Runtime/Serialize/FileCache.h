#pragma once
#include <cstddef>
#include <cstdint>

// A source of serialized bytes divided into fixed-size blocks; readers only
// ever see the block that holds their position.
class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;
    virtual void ReadRange(void* destination, size_t position, size_t size) = 0;
    // The last block may be short: end - start is what the block holds.
    virtual void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnpinBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* SourceName() const = 0;
    virtual size_t TotalLength() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};

// A sink of serialized bytes divided into fixed-size blocks.
class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;
    virtual void FinishWrite(size_t totalSize) = 0;
    virtual void PinBlock(size_t block, uint8_t*& start, uint8_t*& end) = 0;
    virtual void UnpinBlock(size_t block) = 0;
    virtual size_t BlockSize() const = 0;
    virtual const char* SourceName() const = 0;
    virtual size_t TotalLength() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};

// Copies [position, position + size) block by block through pin and unpin.
void ReadFileCache(CacheReaderBase& source, void* destination, size_t position, size_t size);
