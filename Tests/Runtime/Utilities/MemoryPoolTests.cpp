/*
 * Tests a fixed-size block pool that takes memory in larger bubbles and cuts each into equal
 * blocks. The tests follow a pool through allocating, filling, freeing and reusing blocks, and
 * check bubble counts, addresses and the byte total of the pool's memory label. A refused or
 * failed allocation returns null, and error texts are read from the fixture's m_Log.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Support/LogCapture.h"

namespace
{
class MemoryPoolTest : public testing::Test
{
protected:
    LogCapture m_Log;
};

// A running total for the label, so tests take it before creating a pool and compare against that,
// not against absolute values.
size_t PoolBytes()
{
    return GetMemoryManagerInstance().AllocatorForLabel(kMemPoolAlloc)->GetAllocatedBytes();
}
}

TEST_F(MemoryPoolTest, BlocksComeInAddressOrderFromWholeBubbles)
{
    struct Case { int blockSize; int bubbleSize; int expectedBlockSize; int expectedPerBubble; };
    // Size 2 is raised to 4 while 6 stays 6, so 4 is a minimum and not an alignment. Blocks per
    // bubble round down: 64 / 6 gives 10 with 4 bytes unused, 100 / 12 gives 8.
    const Case cases[] = { { 2, 64, 4, 16 }, { 4, 64, 4, 16 }, { 6, 64, 6, 10 }, { 12, 100, 12, 8 }, { 32, 1024, 32, 32 } };
    for (const Case& c : cases)
    {
        size_t before = PoolBytes();
        MemoryPool pool(false, "test", c.blockSize, c.bubbleSize, kMemPoolAlloc);
        EXPECT_EQ(c.expectedBlockSize, pool.GetBlockSize());
        EXPECT_EQ(c.expectedPerBubble, pool.GetBlocksPerBubble());

        std::vector<char*> blocks;
        for (int i = 0; i < c.expectedPerBubble; ++i)
            blocks.push_back(static_cast<char*>(pool.Allocate(c.expectedBlockSize)));
        EXPECT_EQ(1u, pool.GetBubbleCount());
        // The bubble, plus the pool's own lists under the same label.
        EXPECT_GE(PoolBytes() - before, size_t(c.bubbleSize));
        for (int i = 1; i < c.expectedPerBubble; ++i)
            EXPECT_EQ(blocks[0] + i * c.expectedBlockSize, blocks[i]) << "block size " << c.blockSize;
        // Filling every block must not disturb the pool's own links.
        for (int i = 0; i < c.expectedPerBubble; ++i)
            memset(blocks[i], i, c.expectedBlockSize);

        char* next = static_cast<char*>(pool.Allocate());
        EXPECT_EQ(2u, pool.GetBubbleCount());
        EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).count(next), 0u);

        // Freed blocks come back last in, first out.
        pool.Deallocate(blocks[3]);
        // The second bubble still has unused blocks, yet the two freed ones must be handed out
        // first.
        pool.Deallocate(blocks[1]);
        EXPECT_EQ(blocks[1], pool.Allocate());
        EXPECT_EQ(blocks[3], pool.Allocate());
        // Blocks 1 and 3 went through a free and a new allocation, and their last byte must still
        // hold the memset value.
        for (int i = 0; i < c.expectedPerBubble; ++i)
            EXPECT_EQ(char(i), blocks[i][c.expectedBlockSize - 1]);
    }
    EXPECT_EQ(0u, m_Log.Entries().size());
}

TEST_F(MemoryPoolTest, AnOversizedRequestIsRefusedAndThePoolStillWorks)
{
    MemoryPool pool(false, "test", 24, 240, kMemPoolAlloc);
    EXPECT_EQ(nullptr, pool.Allocate(25));
    ASSERT_EQ(1u, m_Log.Entries().size());
    EXPECT_EQ("requested larger amount than block size! requested: 25, blocksize: 24", m_Log.Last().message);
    EXPECT_EQ("Runtime/Utilities/MemoryPool", m_Log.Last().file);
    EXPECT_EQ(123, m_Log.Last().line);
    EXPECT_EQ(kLogModeError, m_Log.Last().mode);
    EXPECT_EQ(0u, pool.GetBubbleCount());

    EXPECT_NE(nullptr, pool.Allocate(24));
    EXPECT_NE(nullptr, pool.Allocate(1));
    EXPECT_EQ(1u, m_Log.Entries().size());
}

TEST_F(MemoryPoolTest, DeallocateAllReturnsTheBubblesAndStartsAfresh)
{
    size_t before = PoolBytes();
    MemoryPool pool(false, "test", 16, 64, kMemPoolAlloc);
    // 64 / 16 gives 4 blocks per bubble, so nine allocations need three bubbles: 4 + 4 + 1.
    for (int i = 0; i < 9; ++i)
        pool.Allocate();
    EXPECT_EQ(3u, pool.GetBubbleCount());
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    // The total was first read ahead of the constructor, so the pool's own lists must have given
    // back their memory as well.
    EXPECT_EQ(before, PoolBytes());

    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
    pool.Deallocate(nullptr);
}

TEST_F(MemoryPoolTest, AFailedBubbleReportsOutOfMemoryAndReturnsNull)
{
    // A custom label that no allocator serves.
    MemoryPool pool(false, "test", 16, 64, 147);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, pool.Allocate());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("out of memory!", m_Log.Last().message);
    EXPECT_EQ(104, m_Log.Last().line);
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST_F(MemoryPoolTest, ABubbleSmallerThanABlockGivesNoBlocks)
{
    const size_t before = PoolBytes();
    MemoryPool pool(false, "test", 64, 32, kMemPoolAlloc);
    // 32 / 64 rounds down to no blocks, so Allocate must give up without keeping an empty bubble.
    EXPECT_EQ(0, pool.GetBlocksPerBubble());
    EXPECT_EQ(nullptr, pool.Allocate(64));
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_EQ(before, PoolBytes());
}
