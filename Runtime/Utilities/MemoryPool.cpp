/*
 * Hands out fixed-size blocks cut from larger bubbles, keeping free blocks on a last-in, first-out
 * list. Allocate takes the newest free block and adds a bubble only when none is left; Deallocate
 * puts a block back without freeing its bubble. UsesSideStack depends only on the block size, so a
 * pool stays with either the linked list or the side stack for life.
 */
#include "Runtime/Utilities/MemoryPool.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Blocks need not be pointer aligned, so links are copied in and out.
inline void* NextFreeBlock(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

inline void SetNextFreeBlock(void* block, void* next)
{
    memcpy(block, &next, sizeof(next));
}
}

// Block sizes below 4 are raised to 4. The division rounds down: 32,768-byte bubbles of 40-byte
// blocks give 819 blocks and 8 unused bytes.
MemoryPool::MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label)
    : m_BlockSize(std::max(blockSize, 4))
    , m_BubbleSize(bubbleSize)
    , m_BlocksPerBubble(bubbleSize / std::max(blockSize, 4))
    , m_Bubbles(label)
    , m_HeadOfFreeList(nullptr)
    , m_SmallFreeBlocks(label)
    , m_AllocateMemoryAutomatically(true)
    , m_Label(label)
{
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate(size_t amount)
{
    if (amount > size_t(m_BlockSize))
    {
        ReportLogMessageString(FormatString("requested larger amount than block size! requested: %d, blocksize: %d", int(amount), m_BlockSize),
            0, "Runtime/Utilities/MemoryPool", 123, kLogModeError, 0);
        return nullptr;
    }
    if (!HasFreeBlock())
    {
        AllocNewBubble();
        // Still empty when the heap gave nothing or a bubble is too small for one block.
        if (!HasFreeBlock())
            return nullptr;
    }
    if (UsesSideStack())
    {
        void* block = m_SmallFreeBlocks.back();
        m_SmallFreeBlocks.pop_back();
        return block;
    }
    void* block = m_HeadOfFreeList;
    m_HeadOfFreeList = NextFreeBlock(block);
    return block;
}

// The block must come from this pool and be given back once; a second push would list it twice and
// hand it to two owners. With the linked list, its first pointer-sized bytes are overwritten by
// the link.
void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    if (UsesSideStack())
    {
        // Room for every block was reserved when its bubble came.
        m_SmallFreeBlocks.push_back(block);
        return;
    }
    SetNextFreeBlock(block, m_HeadOfFreeList);
    m_HeadOfFreeList = block;
}

// Every block handed out becomes invalid here. The pool can be used again, as the next Allocate
// makes a new bubble.
void MemoryPool::DeallocateAll()
{
    for (void* bubble : m_Bubbles)
        LabeledFree(bubble, m_Label);
    m_Bubbles.clear();
    m_SmallFreeBlocks.clear();
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically || m_BlocksPerBubble <= 0)
        return;
    char* bubble = static_cast<char*>(LabeledAlloc(m_BubbleSize, 16, m_Label, 0, "Runtime/Utilities/MemoryPool", 81));
    if (bubble == nullptr)
    {
        CORVID_ERROR_AT("Runtime/Utilities/MemoryPool", 104, "out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    if (UsesSideStack())
    {
        // Handed out in address order, like the linked blocks below.
        m_SmallFreeBlocks.reserve(m_Bubbles.size() * m_BlocksPerBubble);
        for (int i = m_BlocksPerBubble - 1; i >= 0; --i)
            m_SmallFreeBlocks.push_back(bubble + i * m_BlockSize);
        return;
    }
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        SetNextFreeBlock(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    // The last block links to the old head, so blocks already free would stay reachable behind the
    // new ones.
    SetNextFreeBlock(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_HeadOfFreeList);
    m_HeadOfFreeList = bubble;
}
