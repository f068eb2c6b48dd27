/*
 * Holds a written stream in separately allocated blocks: pinning allocates up to the requested
 * block, finishing fits the list to the size written, and the destructor frees everything by
 * resizing to zero.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Allocator/MemoryMacros.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label)
    : m_TotalLength(0), m_PinCount(0), m_Label(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        CORVID_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
}

void BlockMemoryCacheWriter::FinishWrite(size_t totalSize)
{
    m_TotalLength = totalSize;
    // The extra block covers a cursor resting on a block start: 512 bytes give 512 / 256 + 1 = 3
    // blocks.
    ResizeBlocks(totalSize / kBlockSize + 1);
}

void BlockMemoryCacheWriter::PinBlock(size_t block, uint8_t*& start, uint8_t*& end)
{
    if (m_Blocks.size() < block + 1)
        ResizeBlocks(block + 1);
    start = m_Blocks[block];
    end = start + kBlockSize;
    m_PinCount++;
}
