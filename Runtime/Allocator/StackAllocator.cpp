/*
 * Stacks temporary blocks in one preallocated arena and sends requests that do not fit to the heap
 * under kMemTempOverflow. Both kinds carry the same header and form one chain, newest first, from
 * m_LastAlloc through m_Previous. While the newest block is an overflow block, Top lies outside
 * the arena and further requests overflow too. Overflow blocks therefore sit above the arena
 * blocks in the chain, and the searches stop at the first arena block.
 */
#include "Runtime/Allocator/StackAllocator.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kStackAllocatorFile = "Runtime/Allocator/StackAllocator";
}

// If the arena cannot be allocated, its size becomes 0, InArena is false for every pointer and all
// requests overflow. The size is derived from m_Block, which must stay declared before it.
StackAllocator::StackAllocator(size_t capacity, const char* name)
    : BaseAllocator(name)
    , m_Block(static_cast<char*>(LowLevelAllocator::Malloc(capacity)))
    , m_BlockSize(m_Block != nullptr ? capacity : 0)
    , m_LastAlloc(nullptr)
{
    m_TotalReservedMemory = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

void* StackAllocator::Allocate(size_t size, int align)
{
    if (void* block = AllocateInArena(size, align))
        return block;
    // AllocateInArena returns null both for a full arena and for an excessive size, so the limit
    // is tested again before TotalSpace adds to it.
    if (size > kMaxSize)
        return nullptr;
    align = HeaderAlignment(align);
    char* raw = static_cast<char*>(LabeledAlloc(TotalSpace(size, align), align, kMemTempOverflow, 0, kStackAllocatorFile, 54));
    if (raw == nullptr)
        return nullptr;
    m_LastAlloc = PlaceBlock(raw, HeaderSpace(align), size, m_LastAlloc);
    RegisterAllocationStats(size, sizeof(Header));
    return m_LastAlloc;
}

void StackAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (!IsFreed(ptr))
        RegisterDeallocationStats(SizeOf(ptr), sizeof(Header));
    if (ptr != m_LastAlloc)
    {
        // With A, B and C stacked, freeing B only flags it; freeing C then pops C and B and stops
        // at A.
        HeaderOf(ptr)->m_SizeWord |= 1;
        return;
    }
    PopFreedBlocks();
}

void StackAllocator::PopFreedBlocks()
{
    do
    {
        Header* header = HeaderOf(m_LastAlloc);
        bool overflowed = !InArena(m_LastAlloc);
        // The link is read before the free below, because the header lies inside the memory being
        // released.
        m_LastAlloc = header->m_Previous;
        if (overflowed)
            LabeledFree(header->m_RawStart, kMemTempOverflow);
    }
    while (m_LastAlloc != nullptr && IsFreed(m_LastAlloc));
}

// The new block is stacked above ptr, so Deallocate only flags the old one; its space comes back
// once the new block is popped. On failure ptr is left untouched.
void* StackAllocator::MoveBlock(void* ptr, size_t size, int align)
{
    void* moved = Allocate(size, align);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, ptr, std::min(SizeOf(ptr), size));
    Deallocate(ptr);
    return moved;
}

void* StackAllocator::Reallocate(void* ptr, size_t size, int align)
{
    if (ptr == nullptr)
        return Allocate(size, align);
    if (size > kMaxSize)
        return nullptr;
    align = HeaderAlignment(align);
    Header* header = HeaderOf(ptr);
    size_t oldSize = SizeOf(ptr);
    if (ptr == m_LastAlloc && InArena(ptr) && reinterpret_cast<uintptr_t>(ptr) % align == 0)
    {
        intptr_t used = intptr_t(AlignUp(reinterpret_cast<uintptr_t>(Top()), align) - reinterpret_cast<uintptr_t>(m_Block));
        // Signed arithmetic, since rounding up the top can carry it past the arena's end. In a
        // 1000-byte arena, a 100-byte block at offset 24 with alignment 8 has used = 128, so it
        // can be resized in place up to 971 bytes.
        if (intptr_t(oldSize) + intptr_t(m_BlockSize) - used > intptr_t(size))
        {
            header->m_SizeWord = (size << 1) | (header->m_SizeWord & 1);
            m_TotalRequestedBytes = m_TotalRequestedBytes - oldSize + size;
            m_PeakRequestedBytes = std::max(m_PeakRequestedBytes, m_TotalRequestedBytes);
            return ptr;
        }
    }
    // Alignment 8 gives 24 bytes of header space and alignment 64 gives 64, so a stricter
    // alignment can shift the block's offset.
    size_t headerSpace = HeaderSpace(align);
    // The heap can resize an overflow block only when its header keeps its offset.
    if (InArena(ptr) || size_t(static_cast<char*>(ptr) - header->m_RawStart) != headerSpace)
        return MoveBlock(ptr, size, align);

    char* raw = static_cast<char*>(LabeledRealloc(header->m_RawStart, TotalSpace(size, align), align, kMemTempOverflow, 0, kStackAllocatorFile, 98));
    if (raw == nullptr)
        return nullptr;
    // The heap moved the header along with the block, so its link still holds.
    char* block = PlaceBlock(raw, headerSpace, size, HeaderOf(raw + headerSpace)->m_Previous);
    // The old address is now only compared, not read. Whatever pointed to it, m_LastAlloc or the
    // header of the block directly above, must follow the move or the chain would lead into
    // released memory.
    if (ptr == m_LastAlloc)
        m_LastAlloc = block;
    else if (Header* link = FindLinkTo(ptr))
        link->m_Previous = block;
    else
        ReportLogMessage("Allocation no found in temp allocation list", 0, kStackAllocatorFile, 229, kLogModeFatal, 0);
    m_TotalRequestedBytes = m_TotalRequestedBytes - oldSize + size;
    m_PeakRequestedBytes = std::max(m_PeakRequestedBytes, m_TotalRequestedBytes);
    return block;
}

StackAllocator::Header* StackAllocator::FindLinkTo(const void* ptr) const
{
    for (char* block = m_LastAlloc; block != nullptr && !InArena(block); block = HeaderOf(block)->m_Previous)
    {
        if (HeaderOf(block)->m_Previous == ptr)
            return HeaderOf(block);
    }
    return nullptr;
}

// Only addresses are compared and ptr is not read, so a foreign pointer can be asked about. Blocks
// flagged as freed still match until they are popped.
bool StackAllocator::IsLiveOverflowBlock(const void* ptr) const
{
    for (char* block = m_LastAlloc; block != nullptr && !InArena(block); block = HeaderOf(block)->m_Previous)
    {
        if (block == ptr)
            return true;
    }
    return false;
}

// Gives the requested size without header or padding; the header before ptr is read unchecked, so
// ptr must be a block from this allocator.
size_t StackAllocator::GetBlockSize(const void* ptr) const
{
    return SizeOf(ptr);
}

const void* StackAllocator::GetAllocationHeader(const void* ptr) const
{
    return HeaderOf(ptr);
}
