/*
 * Drives a 1024-byte stack allocator through frees out of order, overflow to a heap, reallocation,
 * alignment and refused sizes. The fixture learns the arena's base address and the heap's byte
 * count before a test body runs, so later checks can tell arena blocks from heap blocks and
 * measure just what the test took. The rule behind much of it is that a freed block below the top
 * is merely flagged, and freeing the top pops it together with the run of flagged blocks under it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const size_t kArenaSize = 1024;

class StackAllocatorTest : public testing::Test
{
protected:
    StackAllocatorTest()
        : m_Arena(kArenaSize, "ALLOC_TEMP_THREAD")
        , m_Heap(*GetMemoryManagerInstance().AllocatorForLabel(kMemTempOverflow))
        , m_HeapBytesBefore(m_Heap.GetAllocatedBytes())
    {
        // The first block of an empty arena starts at its base.
        void* first = m_Arena.Allocate(1, 16);
        // The block itself starts after its header and padding, so the base has to come from the
        // raw start kept in the header.
        m_Base = RawStart(first);
        // Freed at once, so that a test begins with an empty arena.
        m_Arena.Deallocate(first);
    }

    char* Allocate(size_t size, int align = 16) { return static_cast<char*>(m_Arena.Allocate(size, align)); }
    const char* RawStart(const void* block) const { return static_cast<const StackAllocator::Header*>(m_Arena.GetAllocationHeader(block))->m_RawStart; }
    // The end is exclusive: m_Base + 1024 is already outside.
    bool InArena(const void* ptr) const { return ptr >= m_Base && ptr < m_Base + kArenaSize; }
    // The heap is shared through the memory manager, so bytes taken before the test are
    // subtracted.
    size_t HeapBytes() const { return m_Heap.GetAllocatedBytes() - m_HeapBytesBefore; }

    StackAllocator m_Arena;
    BaseAllocator& m_Heap;
    // Read from m_Heap, so it must stay declared after it: members are initialised in declaration
    // order.
    size_t m_HeapBytesBefore;
    const char* m_Base;
};
}

TEST_F(StackAllocatorTest, OutOfOrderFreesWaitUntilTheTopIsPopped)
{
    char* a = Allocate(100);
    char* b = Allocate(100);
    char* c = Allocate(100);
    ASSERT_TRUE(a < b && b < c);
    // Counts the bytes asked for, 3 * 100, without headers and padding.
    EXPECT_EQ(300u, m_Arena.GetAllocatedBytes());

    m_Arena.Deallocate(b);
    EXPECT_EQ(200u, m_Arena.GetAllocatedBytes());
    EXPECT_TRUE(m_Arena.Owns(b));
    // B's space stays taken while C is above it.
    char* d = Allocate(10);
    EXPECT_GT(d, c);
    m_Arena.Deallocate(d);

    m_Arena.Deallocate(a);
    EXPECT_EQ(100u, m_Arena.GetAllocatedBytes());
    d = Allocate(10);
    EXPECT_GT(d, c) << "A was not the top, so nothing was popped";
    m_Arena.Deallocate(d);

    // Freeing the top pops the whole run of freed blocks below it.
    m_Arena.Deallocate(c);
    // C is popped first, then B and A, which were flagged earlier, so even the overhead falls to
    // zero.
    EXPECT_EQ(0u, m_Arena.GetAllocatedBytes());
    EXPECT_EQ(0u, m_Arena.GetAllocatedBytesWithOverhead());
    EXPECT_FALSE(m_Arena.Owns(a));
    // A block of the same size and alignment begins where A began, so nothing is left below it.
    EXPECT_EQ(RawStart(a), RawStart(Allocate(100)));
}

TEST_F(StackAllocatorTest, WhatDoesNotFitOverflowsToTheHeapUntilPopped)
{
    char* small = Allocate(100);
    char* big = Allocate(2000);
    ASSERT_NE(nullptr, big);
    EXPECT_FALSE(InArena(big));
    EXPECT_TRUE(m_Arena.Owns(big));
    // At least 2000, because the heap block also carries the header.
    EXPECT_GE(HeapBytes(), 2000u);
    memset(big, 1, 2000);

    // With an overflow block on top, the next block overflows too.
    char* above = Allocate(8);
    EXPECT_FALSE(InArena(above));
    EXPECT_TRUE(m_Arena.Owns(above));

    m_Arena.Deallocate(big);
    EXPECT_TRUE(m_Arena.Owns(big)) << "not the top: only flagged";
    // Popping this block releases the flagged one under it as well, which is why the heap count
    // returns to zero in one step.
    m_Arena.Deallocate(above);
    EXPECT_EQ(0u, HeapBytes());
    EXPECT_FALSE(m_Arena.Owns(big));
    EXPECT_EQ(100u, m_Arena.GetAllocatedBytes());

    // Back in the arena, right above the small block.
    char* next = Allocate(8);
    EXPECT_TRUE(InArena(next));
    EXPECT_GT(next, small);
    m_Arena.Deallocate(next);
    m_Arena.Deallocate(small);
    EXPECT_EQ(0u, m_Arena.GetAllocatedBytes());
}

TEST_F(StackAllocatorTest, ABlockThatExactlyFillsTheArenaOverflows)
{
    // Header space 32 for alignment 16: a block of 992 needs the whole 1024.
    char* full = Allocate(kArenaSize - 32);
    // 992 + 32 = 1024 is refused although it would just fit: a block must end before the arena's
    // end.
    EXPECT_FALSE(InArena(full));
    m_Arena.Deallocate(full);
    // 976 + 32 = 1008 stays below 1024.
    char* fits = Allocate(kArenaSize - 48);
    EXPECT_TRUE(InArena(fits));
    m_Arena.Deallocate(fits);
    EXPECT_EQ(0u, HeapBytes());
}

TEST_F(StackAllocatorTest, ReallocateGrowsTheTopInPlaceAndMovesOthers)
{
    char* below = Allocate(16);
    strcpy(below, "below");
    char* top = Allocate(32);
    strcpy(top, "top");

    // The top keeps its address while it grows and shrinks: 16 + 400 = 416 bytes, then 16 + 8 =
    // 24, with the peak left at 416.
    EXPECT_EQ(top, m_Arena.Reallocate(top, 400, 16));
    EXPECT_EQ(416u, m_Arena.GetAllocatedBytes());
    EXPECT_EQ(416u, m_Arena.GetPeakAllocatedBytes());
    EXPECT_EQ(top, m_Arena.Reallocate(top, 8, 16));
    EXPECT_EQ(24u, m_Arena.GetAllocatedBytes());

    // This block has another above it, so it is copied to a new one on top. Its old 16 bytes stop
    // counting: 64 + 8 = 72.
    char* moved = static_cast<char*>(m_Arena.Reallocate(below, 64, 16));
    EXPECT_GT(moved, top);
    EXPECT_STREQ("below", moved);
    EXPECT_EQ(72u, m_Arena.GetAllocatedBytes());
    EXPECT_STREQ("top", top);

    // The top cannot grow past the arena: it moves to the heap.
    char* grown = static_cast<char*>(m_Arena.Reallocate(moved, 4000, 16));
    EXPECT_FALSE(InArena(grown));
    EXPECT_STREQ("below", grown);

    // Freed below the top, so it is just flagged; the next call pops the whole stack.
    m_Arena.Deallocate(top);
    m_Arena.Deallocate(grown);
    EXPECT_EQ(0u, m_Arena.GetAllocatedBytes());
    EXPECT_EQ(0u, HeapBytes());
}

TEST_F(StackAllocatorTest, ReallocatingAnOverflowBlockBelowTheTopKeepsTheChain)
{
    char* lower = Allocate(3000);
    char* upper = Allocate(3000);
    ASSERT_FALSE(InArena(lower));
    ASSERT_FALSE(InArena(upper));
    strcpy(lower, "lower");

    // The heap may hand back another address, and the allocator must know the block there: Owns
    // has to accept it, and popping the upper block later has to release it.
    char* moved = static_cast<char*>(m_Arena.Reallocate(lower, 300000, 16));
    ASSERT_NE(nullptr, moved);
    EXPECT_STREQ("lower", moved);
    EXPECT_TRUE(m_Arena.Owns(moved));
    EXPECT_EQ(303000u, m_Arena.GetAllocatedBytes());

    m_Arena.Deallocate(moved);
    m_Arena.Deallocate(upper);
    EXPECT_EQ(0u, HeapBytes());
    EXPECT_FALSE(m_Arena.Owns(moved));
}

TEST_F(StackAllocatorTest, BlocksHonourTheirAlignment)
{
    for (int align : { 1, 4, 8, 16, 64, 256 })
    {
        // Three bytes is no multiple of the alignments above 1, so a size that had been rounded up
        // would show in GetBlockSize.
        char* block = Allocate(3, align);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % align) << align;
        EXPECT_EQ(3u, m_Arena.GetBlockSize(block));
        m_Arena.Deallocate(block);
    }
    EXPECT_EQ(0u, m_Arena.GetAllocatedBytes());
}

TEST_F(StackAllocatorTest, OwnsOnlyArenaMemoryAndLiveOverflowBlocks)
{
    int onStack = 0;
    EXPECT_FALSE(m_Arena.Owns(m_Base)) << "an empty arena owns nothing";
    char* block = Allocate(16);
    EXPECT_TRUE(m_Arena.Owns(block));
    EXPECT_FALSE(m_Arena.Owns(&onStack));
    EXPECT_FALSE(m_Arena.Owns(m_Base + kArenaSize));
    m_Arena.Deallocate(block);
}

TEST_F(StackAllocatorTest, RefusesSizesBeyondTheHeapLimitInsteadOfWrapping)
{
    char* kept = Allocate(32);
    // The last two would wrap once the 32 header bytes are added: SIZE_MAX - 8 becomes 23 and
    // SIZE_MAX becomes 31, which would seem to fit the arena.
    const size_t sizes[] = { size_t(1) << 31, SIZE_MAX / 2 + 1, SIZE_MAX - 8, SIZE_MAX };
    for (size_t size : sizes)
    {
        EXPECT_EQ(nullptr, m_Arena.Allocate(size, 16)) << size;
        // A refused reallocation leaves the old block alive: its 32 bytes are still counted below
        // and it is freed normally.
        EXPECT_EQ(nullptr, m_Arena.Reallocate(kept, size, 16)) << size;
    }
    EXPECT_EQ(32u, m_Arena.GetAllocatedBytes());
    EXPECT_EQ(0u, HeapBytes());
    m_Arena.Deallocate(kept);
}

TEST_F(StackAllocatorTest, ReallocatingAnOverflowBlockToAnotherAlignmentMovesIt)
{
    char* block = Allocate(3000, 16);
    ASSERT_FALSE(InArena(block));
    strcpy(block, "overflow");
    // A wider alignment needs a wider header space, so the heap block cannot be resized in place.
    char* moved = static_cast<char*>(m_Arena.Reallocate(block, 4000, 256));
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(moved) % 256);
    EXPECT_STREQ("overflow", moved);
    // The 3000 bytes of the old block no longer count, though its memory is still held.
    EXPECT_EQ(4000u, m_Arena.GetAllocatedBytes());
    // The old block waits, freed, below the new top and goes with it.
    m_Arena.Deallocate(moved);
    EXPECT_EQ(0u, HeapBytes());
    EXPECT_FALSE(m_Arena.Owns(block));
}
