/*
 * Moves a read cursor through a source's blocks, keeping one pinned at a time. InitRead sets the
 * object's range and pins its first block; the header's inline reads then advance inside it, and
 * reads that do not fit go to UpdateReadCache or ReadBytesAcrossBlocks, which check the range
 * before copying. Once the out-of-range flag is set, these slow paths return zeros until the next
 * InitRead. EndRead must come before the cursor is given another source, since PinBlockAt skips
 * pinning when the block index is unchanged.
 */
#include "Runtime/Serialize/CachedBlockReader.h"
#include <algorithm>
#include <string>
#include "Runtime/Utilities/LogAssert.h"

void CachedBlockReader::InitRead(CacheReaderBase& source, size_t position, size_t size)
{
    m_Source = &source;
    m_BlockSize = source.BlockSize();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    m_OutOfRange = false;
    PinBlockAt(position);
    // Within the first block the range end is enforced by the inline reads themselves.
    const size_t blockPosition = m_Block * m_BlockSize;
    // With 256-byte blocks, position 300 and size 50, block 1 starts at 256 and its usable end
    // becomes 350 - 256 = 94 bytes in.
    if (m_RangeEnd < blockPosition + static_cast<size_t>(m_BlockEnd - m_BlockStart))
        m_BlockEnd = m_BlockStart + (m_RangeEnd - blockPosition);
}

size_t CachedBlockReader::EndRead()
{
    // Taken first, because it is computed from the block index and pointers cleared below.
    const size_t position = GetPosition();
    CheckRange(position, 0);
    m_Source->UnpinBlock(m_Block);
    m_Block = kNoBlock;
    m_Current = m_BlockStart = m_BlockEnd = nullptr;
    return position;
}

// Pins the block holding position and places the cursor there. A position at
// the very end of the source stays at the end of the last block, since no
// block follows it.
void CachedBlockReader::PinBlockAt(size_t position)
{
    size_t block = position / m_BlockSize;
    // With 256-byte blocks and a 512-byte source, position 512 gives block 2, which becomes block
    // 1 with the cursor 256 bytes in.
    if (block > 0 && position % m_BlockSize == 0 && position >= m_Source->TotalLength())
        block--;
    if (block != m_Block)
    {
        if (m_Block != kNoBlock)
            m_Source->UnpinBlock(m_Block);
        m_Block = block;
        m_Source->PinBlock(block, m_BlockStart, m_BlockEnd);
    }
    m_Current = m_BlockStart + (position - block * m_BlockSize);
}

size_t CachedBlockReader::BytesLeftInRange() const
{
    const size_t position = GetPosition();
    const size_t end = std::min(m_RangeEnd, m_Source->TotalLength());
    return position < end ? end - position : 0;
}

void CachedBlockReader::ReportCorrupted()
{
    ReportLogMessageString(std::string("The file '") + m_Source->SourceName() + "' is corrupted! Remove it and launch corvid again!\n[Position out of bounds!]",
        0, "Runtime/Serialize/CacheWrap", __LINE__, kLogModeFatal, 0);
    m_OutOfRange = true;
}

void CachedBlockReader::ReportCorruption()
{
    if (!m_OutOfRange)
        ReportCorrupted();
}

void CachedBlockReader::CheckRange(size_t position, size_t size)
{
    if (m_OutOfRange)
        return;
    const size_t end = position + size;
    // The size test comes first so that the subtraction cannot underflow. If position + size
    // wraps, the end < position test below catches it.
    const bool pastSource = size > m_Source->TotalLength() || position > m_Source->TotalLength() - size;
    if (pastSource)
        ReportCorrupted();
    if (end > m_RangeEnd || end < position)
        ReportCorrupted();
    if (position < m_RangeStart)
        ReportCorrupted();
}

void CachedBlockReader::Seek(size_t position)
{
    CheckRange(position, 0);
    if (m_OutOfRange)
        return;
    PinBlockAt(position);
}

void CachedBlockReader::Skip(size_t size)
{
    if (m_Current + size <= m_BlockEnd)
        m_Current += size;
    else
        Seek(GetPosition() + size);
}

void CachedBlockReader::UpdateReadCache(void* destination, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfRange)
    {
        memset(out, 0, size);
        return;
    }
    // A cursor resting on a block's end is moved to the start of the next block here, before the
    // bytes left are counted.
    Seek(position);
    const size_t inBlock = std::min(size, static_cast<size_t>(m_BlockEnd - m_Current));
    memcpy(out, m_Current, inBlock);
    if (inBlock < size)
    {
        // The cursor jumps to the end of the value and the tail is copied from just behind it: 8
        // bytes at 252 take 4 from block 0, then the 4 before position 260. This needs a size of
        // at most one block.
        Seek(position + size);
        const size_t rest = size - inBlock;
        memcpy(out + inBlock, m_Current - rest, rest);
    }
    else
        m_Current += size;
}

void CachedBlockReader::ReadBytesAcrossBlocks(uint8_t* destination, size_t size)
{
    size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfRange)
    {
        memset(destination, 0, size);
        return;
    }
    if (position % m_BlockSize != 0)
    {
        // Reads up to the next block boundary: at position 300 with 256-byte blocks, 256 - 44 =
        // 212 bytes lead to 512.
        const size_t head = std::min(size, m_BlockSize - position % m_BlockSize);
        UpdateReadCache(destination, head);
        destination += head;
        position += head;
        size -= head;
    }
    // Whole blocks go straight from the source, bypassing the cache.
    const size_t wholeBlocks = std::min(size, m_Source->TotalLength() - position) / m_BlockSize;
    if (wholeBlocks > 0)
    {
        const size_t bytes = wholeBlocks * m_BlockSize;
        m_Source->ReadRange(destination, position, bytes);
        destination += bytes;
        position += bytes;
        size -= bytes;
        // ReadRange knows nothing of the cursor, so it is moved past the copied blocks here.
        Seek(position);
    }
    while (size > 0)
    {
        const size_t piece = std::min(size, m_BlockSize);
        UpdateReadCache(destination, piece);
        destination += piece;
        size -= piece;
    }
}
