#pragma once
#include <cstring>
#include "Runtime/Serialize/FileCache.h"

// Read cursor over a block source, checked against the byte range of the one
// object being read: a read that leaves the range reports the file as
// corrupted once and yields zeros.
class CachedBlockReader
{
public:
    CachedBlockReader() = default;
    CachedBlockReader(const CachedBlockReader&) = delete;
    CachedBlockReader& operator=(const CachedBlockReader&) = delete;

    void InitRead(CacheReaderBase& source, size_t position, size_t size);
    // Returns the position reached; the caller compares it with the object's end.
    size_t EndRead();

    template<class T>
    void Read(T& data)
    {
        if (__builtin_expect(m_Current + sizeof(T) <= m_BlockEnd, 1))
        {
            memcpy(&data, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            UpdateReadCache(&data, sizeof(T));
    }

    void ReadBytes(void* destination, size_t size)
    {
        if (size == 0)
            return;
        if (__builtin_expect(m_Current + size <= m_BlockEnd, 1))
        {
            memcpy(destination, m_Current, size);
            m_Current += size;
        }
        else
            ReadBytesAcrossBlocks(static_cast<uint8_t*>(destination), size);
    }

    void Skip(size_t size);
    void Align()
    {
        m_Current = m_BlockStart + ((m_Current - m_BlockStart + 3) & ~size_t(3));
    }

    size_t GetPosition() const { return (m_Current - m_BlockStart) + m_Block * m_BlockSize; }
    void SetPosition(size_t position) { Seek(position); }
    // Bytes between the cursor and the end of the object's range.
    size_t BytesLeftInRange() const;
    // Reports and sets the out-of-range flag when [position, position + size)
    // leaves the source or the object's range.
    void CheckRange(size_t position, size_t size);
    bool IsOutOfRange() const { return m_OutOfRange; }
    // Reports the source as corrupted unless that was done already; later slow reads yield zeros.
    void ReportCorruption();

private:
    // Block crossings are rare: kept out of line so the inline reads stay short.
    __attribute__((noinline, cold)) void UpdateReadCache(void* destination, size_t size);
    __attribute__((noinline, cold)) void ReadBytesAcrossBlocks(uint8_t* destination, size_t size);
    void Seek(size_t position);
    void PinBlockAt(size_t position);
    void ReportCorrupted();

    uint8_t* m_Current = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    size_t m_Block = kNoBlock;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_OutOfRange = false;

    static constexpr size_t kNoBlock = ~size_t(0);
};
