#pragma once
#include <cstdint>
#include "Runtime/Allocator/AllocationHeader.h"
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

    // The fast paths, inline for the memory manager. A block inside the
    // arena, or null when it does not fit there (Allocate then overflows).
    void* AllocateInArena(size_t size, int align)
    {
        if (size > kMaxSize)
            return nullptr;
        align = HeaderAlignment(align);
        char* start = reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(Top()), align));
        if (!InArena(start) || TotalSpace(size, align) >= m_BlockSize - size_t(start - m_Block))
            return nullptr;
        m_LastAlloc = PlaceBlock(start, HeaderSpace(align), size, m_LastAlloc);
        RegisterAllocationStats(size, sizeof(Header));
        return m_LastAlloc;
    }
    // Pops ptr when it is the newest block and lies in the arena; false otherwise.
    bool FreeTopInArena(void* ptr)
    {
        if (ptr != m_LastAlloc || !InArena(ptr))
            return false;
        // The newest block is never one freed out of order: those below it are popped with it.
        RegisterDeallocationStats(SizeOf(ptr), sizeof(Header));
        m_LastAlloc = HeaderOf(ptr)->m_Previous;
        if (m_LastAlloc != nullptr && IsFreed(m_LastAlloc))
            PopFreedBlocks();
        return true;
    }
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
    // The default heap's limit, far below where the space sums would wrap.
    enum : size_t { kMaxSize = AllocationHeader::kMaxSize };
    static uintptr_t AlignDown(uintptr_t value, size_t align) { return value & ~uintptr_t(align - 1); }
    static uintptr_t AlignUp(uintptr_t value, size_t align) { return AlignDown(value + align - 1, align); }
    // Headers hold pointers, so blocks are at least pointer aligned.
    static int HeaderAlignment(int align) { return align > int(alignof(Header)) ? align : int(alignof(Header)); }
    static size_t HeaderSpace(int align) { return AlignDown(sizeof(Header) + align - 1, align); }
    static size_t TotalSpace(size_t size, int align) { return AlignDown(size + HeaderSpace(align) + align - 1, align); }
    // Pops the newest block and every block below it freed out of order, while they are.
    void PopFreedBlocks();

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
