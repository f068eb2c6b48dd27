/*
 * Writes a byte stream into a sink, one pinned block at a time. InitWrite pins block 0, short
 * writes advance inside the block, and a write that reaches its end goes through UpdateWriteCache.
 * CompleteWriting comes last, since it drops the block pointers.
 */
#include "Runtime/Serialize/CachedBlockWriter.h"
#include <algorithm>

void CachedBlockWriter::InitWrite(CacheWriterBase& sink)
{
    m_Sink = &sink;
    m_Block = 0;
    m_Sink->PinBlock(0, m_BlockStart, m_BlockEnd);
    m_Current = m_BlockStart;
}

void CachedBlockWriter::CompleteWriting()
{
    const size_t position = GetPosition();
    m_Sink->UnpinBlock(m_Block);
    m_Sink->FinishWrite(position);
    m_Current = m_BlockStart = m_BlockEnd = nullptr;
}

void CachedBlockWriter::UpdateWriteCache(const void* source, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Sink->BlockSize();
    const size_t position = GetPosition();
    const size_t head = std::min(size, static_cast<size_t>(m_BlockEnd - m_Current));
    memcpy(m_Current, in, head);

    const size_t end = position + size;
    m_Sink->UnpinBlock(m_Block);
    // A write that exactly fills the block moves on too: 4 bytes at 252 end at 256, so block 1 is
    // pinned and no tail is left to copy.
    m_Block = end / blockSize;
    m_Sink->PinBlock(m_Block, m_BlockStart, m_BlockEnd);
    m_Current = m_BlockStart + (end - m_Block * blockSize);
    memcpy(m_BlockStart, in + head, size - head);
}

void CachedBlockWriter::WriteBytes(const void* source, size_t size)
{
    if (size == 0)
        return;
    if (m_Current + size < m_BlockEnd)
    {
        memcpy(m_Current, source, size);
        m_Current += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const size_t blockSize = m_Sink->BlockSize();
    while (size > 0)
    {
        // UpdateWriteCache spreads its data over two blocks at most, so a piece may not exceed one
        // block.
        const size_t piece = std::min(size, blockSize);
        UpdateWriteCache(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedBlockWriter::Align()
{
    const uint8_t zero = 0;
    while ((m_Current - m_BlockStart) % 4 != 0)
        Write(zero);
}
