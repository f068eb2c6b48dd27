#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
typedef CorvidDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// Blocks above the C heap's per-thread caches go back to the arena they came
// from, so the thread that made them gets their memory again at once.
const size_t kHandedOverSize = 2048;

// Hands blocks from one thread to another.
class BlockQueue
{
public:
    void Push(void* block)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Blocks.push_back(block);
        m_Ready.notify_one();
    }
    // Null once the producer is done and the queue is empty.
    void* Pop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Ready.wait(lock, [&] { return !m_Blocks.empty() || m_Done; });
        if (m_Blocks.empty())
            return nullptr;
        void* block = m_Blocks.front();
        m_Blocks.pop_front();
        return block;
    }
    // Null when no block is waiting.
    void* TryPop()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Blocks.empty())
            return nullptr;
        void* block = m_Blocks.front();
        m_Blocks.pop_front();
        return block;
    }
    void Finish()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Done = true;
        m_Ready.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Ready;
    std::deque<void*> m_Blocks;
    bool m_Done = false;
};

// A raw heap that hands the memory a moved block left to the very next
// allocation, as the C heap may hand it to another thread before the
// reallocating one has updated its records. The hook runs in that window.
struct ReusingHeap
{
    enum { kPrefix = 16 };
    static inline char* s_Left = nullptr;
    static inline size_t s_LeftSize = 0;
    static inline std::function<void()> s_InTheWindow;

    static size_t& SizeOf(char* raw) { return *reinterpret_cast<size_t*>(raw - kPrefix); }
    static void* Malloc(size_t size)
    {
        if (s_Left != nullptr && size <= s_LeftSize)
            return std::exchange(s_Left, nullptr);
        char* raw = static_cast<char*>(malloc(size + kPrefix)) + kPrefix;
        SizeOf(raw) = size;
        return raw;
    }
    static void* Realloc(void* ptr, size_t size)
    {
        char* old = static_cast<char*>(ptr);
        char* moved = static_cast<char*>(Malloc(size));
        memcpy(moved, old, std::min(size, SizeOf(old)));
        s_Left = old;
        s_LeftSize = SizeOf(old);
        if (s_InTheWindow)
            s_InTheWindow();
        return moved;
    }
    static void Free(void* ptr)
    {
        if (ptr == s_Left)
            s_Left = nullptr;
        free(static_cast<char*>(ptr) - kPrefix);
    }
};

// One thread allocates and keeps a few blocks of its own alive while a second
// grows the blocks handed to it; counts the blocks whose owner record went.
int LostOwnersWhenAnotherThreadGrowsTheBlocks(BaseAllocator& allocator, int blocks)
{
    BlockQueue queue;
    std::atomic<int> lost{0};
    std::thread grower([&] {
        while (void* block = queue.Pop())
        {
            void* grown = allocator.Reallocate(block, kHandedOverSize * 4, 16);
            lost += !allocator.Owns(grown);
            allocator.Deallocate(grown);
        }
    });
    std::vector<void*> kept;
    for (int i = 0; i < blocks; ++i)
    {
        void* block = allocator.Allocate(kHandedOverSize, 16);
        memset(block, 1, 16);
        // The freshly made blocks are those that reuse memory the grower just released.
        kept.push_back(allocator.Allocate(kHandedOverSize * 4, 16));
        queue.Push(block);
        if (kept.size() == 8)
        {
            for (void* own : kept)
            {
                lost += !allocator.Owns(own);
                allocator.Deallocate(own);
            }
            kept.clear();
        }
    }
    queue.Finish();
    grower.join();
    for (void* own : kept)
        allocator.Deallocate(own);
    return lost;
}

// Eight threads each keep a handful of blocks and allocate, grow, shrink and
// free them at random; every live block is checked for its owner record.
int LostOwnersUnderMixedTraffic(BaseAllocator& allocator, int operationsPerThread)
{
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::minstd_rand random(t + 1);
            void* live[6] = {};
            for (int i = 0; i < operationsPerThread; ++i)
            {
                void*& slot = live[random() % 6];
                const size_t size = 16 + random() % 4096;
                switch (random() % 3)
                {
                case 0: allocator.Deallocate(slot); slot = allocator.Allocate(size, 16); break;
                case 1: if (void* grown = allocator.Reallocate(slot, size, 16)) slot = grown; break;
                default: allocator.Deallocate(slot); slot = nullptr; break;
                }
                for (void* block : live)
                    lost += block != nullptr && !allocator.Owns(block);
            }
            for (void* block : live)
                allocator.Deallocate(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return lost;
}
}

TEST(AllocatorStressTest, DefaultAllocatorKeepsEveryOwnerUnderContention)
{
    DefaultAllocator allocator("ALLOC_TEST");
    EXPECT_EQ(0, LostOwnersWhenAnotherThreadGrowsTheBlocks(allocator, 20000));
    EXPECT_EQ(0, LostOwnersUnderMixedTraffic(allocator, 20000));
    EXPECT_EQ(0u, allocator.GetAllocatedBytes());
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

// The block another thread makes where a reallocated block used to be keeps
// its record: the old address leaves the records before the heap can reuse it.
TEST(AllocatorStressTest, ABlockMadeWhereAReallocatedBlockWasKeepsItsOwner)
{
    CorvidDefaultAllocator<ReusingHeap> allocator("ALLOC_TEST");
    void* old = allocator.Allocate(64, 16);
    void* other = nullptr;
    ReusingHeap::s_InTheWindow = [&] {
        std::thread([&] { other = allocator.Allocate(64, 16); }).join();
    };
    void* grown = allocator.Reallocate(old, 4096, 16);
    ReusingHeap::s_InTheWindow = nullptr;
    ASSERT_EQ(old, other) << "the other thread's block took the old address";
    EXPECT_TRUE(allocator.Owns(other));
    EXPECT_TRUE(allocator.Owns(grown));
    allocator.Deallocate(other);
    allocator.Deallocate(grown);
    EXPECT_EQ(0u, allocator.GetAllocatedBytes());
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(AllocatorStressTest, NewDeleteAllocatorKeepsEveryOwnerUnderContention)
{
    BaseAllocator& allocator = *GetMemoryManagerInstance().AllocatorForLabel(kMemNewDelete);
    EXPECT_EQ(0, LostOwnersWhenAnotherThreadGrowsTheBlocks(allocator, 20000));
    EXPECT_EQ(0, LostOwnersUnderMixedTraffic(allocator, 20000));
}

TEST(AllocatorStressTest, ThreadCachesOfTheDefaultHeapKeepEveryOwnerUnderContention)
{
    BaseAllocator& allocator = *GetMemoryManagerInstance().AllocatorForLabel(kMemDefault);
    const size_t before = allocator.GetAllocatedBytes();
    EXPECT_EQ(0, LostOwnersWhenAnotherThreadGrowsTheBlocks(allocator, 20000));
    EXPECT_EQ(0, LostOwnersUnderMixedTraffic(allocator, 20000));
    EXPECT_EQ(before, allocator.GetAllocatedBytes());
}

// Four threads make small blocks through the labelled entry points on two heaps
// and hand every other one to the next thread, which frees it under a label
// picked at random, so blocks move between threads' kept blocks and reach
// frees of the other heap's label. While it lives a block belongs to the heap
// it came from and keeps its size; the heaps' counts end where they began.
TEST(AllocatorStressTest, LabelledSmallBlocksKeepTheirHeapAcrossThreadsAndLabels)
{
    const MemoryLabel labels[2] = { kMemDefault, kMemBaseObject };
    BaseAllocator* heaps[2] = { GetMemoryManagerInstance().AllocatorForLabel(kMemDefault), GetMemoryManagerInstance().AllocatorForLabel(kMemBaseObject) };
    const size_t bytesBefore[2] = { heaps[0]->GetAllocatedBytes(), heaps[1]->GetAllocatedBytes() };
    const size_t countBefore[2] = { heaps[0]->GetNumberOfAllocations(), heaps[1]->GetNumberOfAllocations() };
    enum { kThreads = 4 };
    BlockQueue queues[kThreads];
    std::atomic<int> faults{0};

    // A block records which heap it came from and its size in its first words.
    auto check = [&](void* block) {
        const size_t* words = static_cast<size_t*>(block);
        BaseAllocator* heap = heaps[words[0]];
        faults += !heap->Owns(block) || heaps[1 - words[0]]->Owns(block) || heap->GetBlockSize(block) != words[1];
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            std::minstd_rand random(t + 1);
            for (int i = 0; i < 50000; ++i)
            {
                const int h = random() % 2;
                const size_t size = 16 + random() % (i % 8 == 0 ? 4096 : 1008);
                size_t* block = static_cast<size_t*>(LabeledAlloc(size, 16, labels[h], 0, "Test", 1));
                block[0] = h;
                block[1] = size;
                check(block);
                if (i % 2 == 0)
                    queues[(t + 1) % kThreads].Push(block);
                else
                    LabeledFree(block, labels[h]);
                if (void* handed = queues[t].TryPop())
                {
                    check(handed);
                    LabeledFree(handed, labels[random() % 2]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (BlockQueue& queue : queues)
    {
        while (void* handed = queue.TryPop())
        {
            check(handed);
            LabeledFree(handed, kMemBaseObject);
        }
    }
    EXPECT_EQ(0, faults.load());
    for (int h = 0; h < 2; ++h)
    {
        EXPECT_EQ(bytesBefore[h], heaps[h]->GetAllocatedBytes()) << labels[h];
        EXPECT_EQ(countBefore[h], heaps[h]->GetNumberOfAllocations()) << labels[h];
    }
}
