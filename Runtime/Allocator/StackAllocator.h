#pragma once
#include <cstdint>
#include "Runtime/Allocator/BaseAllocator.h"

// A thread's arena for temporary memory: blocks are stacked and popped in LIFO
// order; a block freed out of order is only flagged and popped once the blocks
// above it are gone. What does not fit goes to the heap ("TempOverflow").
// Used by its own thread only, so it takes no lock.
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t capacity, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* ptr, size_t size, int align) override;
    void Deallocate(void* ptr) override;
    bool Owns(const void* ptr) const override { return m_LastAlloc != nullptr && (InArena(ptr) || IsLiveOverflowBlock(ptr)); }
    size_t GetBlockSize(const void* ptr) const override;
    const void* GetAllocationHeader(const void* ptr) const override;

    // Every block, in the arena or overflowed, sits directly above one of these.
    struct Header
    {
        size_t m_SizeWord;  // requested size << 1; bit 0: freed out of order
        char* m_Previous;   // the newest block when this one was made
        char* m_RawStart;   // where the block's memory begins
    };

private:
    static Header* HeaderOf(const void* block) { return (Header*)((const char*)block - sizeof(Header)); }
    static size_t SizeOf(const void* block) { return HeaderOf(block)->m_SizeWord >> 1; }
    static bool IsFreed(const void* block) { return HeaderOf(block)->m_SizeWord & 1; }
    bool InArena(const void* ptr) const { return uintptr_t(ptr) - uintptr_t(m_Block) < m_BlockSize; }
    char* Top() const { return m_LastAlloc != nullptr ? m_LastAlloc + SizeOf(m_LastAlloc) : m_Block; }
    // Whether ptr is one of the overflow blocks above the arena's blocks.
    bool IsLiveOverflowBlock(const void* ptr) const;
    // The block whose previous link is ptr, searched among the overflow blocks above the arena.
    Header* FindLinkTo(const void* ptr) const;
    static char* PlaceBlock(char* raw, size_t headerSpace, size_t size, char* previous)
    {
        char* block = raw + headerSpace;
        Header* header = HeaderOf(block);
        header->m_SizeWord = size << 1;
        header->m_Previous = previous;
        header->m_RawStart = raw;
        return block;
    }
    void* MoveBlock(void* ptr, size_t size, int align);

    char* m_Block;
    size_t m_BlockSize;
    char* m_LastAlloc;
};
