#pragma once
#include <cstddef>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/Utilities/dynamic_array.h"

// Fixed-size records carved from bubbles that are only returned to the heap
// all at once. A free block holds the link to the next free block, so blocks
// smaller than a pointer keep their links in a side stack instead.
// Not locked: one thread at a time, or under the owner's lock.
class MemoryPool
{
public:
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label = kMemPoolAllocIndex);
    ~MemoryPool();

    // A block of the pool's block size, or null (requests larger than a block are refused).
    void* Allocate(size_t amount);
    void* Allocate() { return Allocate(m_BlockSize); }
    void Deallocate(void* block);
    void DeallocateAll();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    bool UsesSideStack() const { return size_t(m_BlockSize) < sizeof(void*); }
    bool HasFreeBlock() const { return UsesSideStack() ? !m_SmallFreeBlocks.empty() : m_HeadOfFreeList != nullptr; }
    void AllocNewBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    void* m_HeadOfFreeList;
    dynamic_array<void*> m_SmallFreeBlocks;
    bool m_AllocateMemoryAutomatically;
    MemoryLabel m_Label;
};
