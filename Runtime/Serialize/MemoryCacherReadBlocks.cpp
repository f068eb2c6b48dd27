/*
 * Presents memory blocks supplied by the caller as a cache: a pin only computes pointers into
 * them.
 */
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include <algorithm>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, size_t totalSize, size_t blockSize)
    : m_Blocks(blocks), m_TotalSize(totalSize), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::ReadRange(void* destination, size_t position, size_t size)
{
    ReadFileCache(*this, destination, position, size);
}

void MemoryCacherReadBlocks::PinBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    const size_t blockPosition = block * m_BlockSize;
    start = m_Blocks[block];
    // With 100 bytes in blocks of 64, block 1 ends after 36 bytes; a block starting at or past the
    // total is empty.
    end = start + (blockPosition < m_TotalSize ? std::min(m_BlockSize, m_TotalSize - blockPosition) : 0);
}
