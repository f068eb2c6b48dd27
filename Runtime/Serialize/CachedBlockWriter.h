#pragma once
#include <cstring>
#include "Runtime/Serialize/FileCache.h"

// Write cursor over a block sink. The cursor never rests on a block's end:
// a write that reaches it moves on to the next block.
class CachedBlockWriter
{
public:
    CachedBlockWriter() = default;
    CachedBlockWriter(const CachedBlockWriter&) = delete;
    CachedBlockWriter& operator=(const CachedBlockWriter&) = delete;

    void InitWrite(CacheWriterBase& sink);
    // Unpins the block and tells the sink the total size written.
    void CompleteWriting();

    template<class T>
    void Write(const T& data)
    {
        if (m_Current + sizeof(T) < m_BlockEnd)
        {
            memcpy(m_Current, &data, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            UpdateWriteCache(&data, sizeof(T));
    }

    void WriteBytes(const void* source, size_t size);
    void Align();

    size_t GetPosition() const { return (m_Current - m_BlockStart) + m_Block * m_Sink->BlockSize(); }

private:
    void UpdateWriteCache(const void* source, size_t size);

    uint8_t* m_Current = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    size_t m_Block = 0;
    CacheWriterBase* m_Sink = nullptr;
};
