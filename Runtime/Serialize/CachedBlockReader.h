#pragma once
#include <cstring>
#include <type_traits>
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

    // The value goes through a local and a typed store, and the cursor moves before
    // it: a byte-wise store into the destination could alias the cursor and force
    // the next read to fetch it from memory again.
    template<class T>
    void Read(T& data)
    {
        uint8_t* const current = m_Current;
        if (__builtin_expect(current + sizeof(T) <= m_BlockEnd, 1))
        {
            m_Current = current + sizeof(T);
            if constexpr (std::is_array_v<T>)
                memcpy(&data, current, sizeof(T));
            else
            {
                T value;
                memcpy(&value, current, sizeof(T));
                data = value;
            }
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

    // The cursor when size bytes follow it in the current block, else null.
    const uint8_t* ReserveInBlock(size_t size) const { return m_Current + size <= m_BlockEnd ? m_Current : nullptr; }
    const uint8_t* GetBlockStart() const { return m_BlockStart; }
    // After a run read from ReserveInBlock's pointer: the cursor moves to its end.
    void EndRun(const uint8_t* cursor) { m_Current = const_cast<uint8_t*>(cursor); }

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
