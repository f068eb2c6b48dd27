/*
 * Checks the heap allocator from several sides: what it records about a block, how it counts
 * bytes, which addresses it claims and what it does when a request cannot be met. Most of these
 * tests build their own allocator on the stack, so its counters start at zero and can be compared
 * with exact values. The thread tests at the end use the memory manager's shared default heap
 * instead and compare with a count read beforehand. They run on threads of their own, because
 * freed small blocks are kept per thread and go back to the heap when the thread ends.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/AddressSanitizer.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Support/LogCapture.h"
#include <set>
#include <sys/resource.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
typedef CorvidDefaultAllocator<LowLevelAllocator> DefaultAllocator;

// The raw heap, with a switch that makes the next reallocation fail.
struct FailingLowLevelAllocator
{
    // Static, so it is shared by every allocator built on this type: a test that sets it must
    // clear it before anyone reallocates again.
    static bool s_FailRealloc;
    static void* Malloc(size_t size) { return LowLevelAllocator::Malloc(size); }
    // Fails as realloc does, returning null without touching ptr, so the old block stays valid.
    static void* Realloc(void* ptr, size_t size) { return s_FailRealloc ? nullptr : LowLevelAllocator::Realloc(ptr, size); }
    static void Free(void* ptr) { LowLevelAllocator::Free(ptr); }
};
bool FailingLowLevelAllocator::s_FailRealloc = false;
}

TEST(CorvidDefaultAllocatorTest, HeaderRecordsSizeAlignmentAndOwner)
{
    DefaultAllocator allocator("ALLOC_TEST");
    struct Case { int align; int log2; bool padded; };
    // log2 is the exponent of align: 4096 is 2 to the 12th. Alignments 1 and 8 need no padding, 16
    // and above do.
    const Case cases[] = { { 1, 0, false }, { 8, 3, false }, { 16, 4, true }, { 64, 6, true }, { 4096, 12, true } };
    for (const Case& c : cases)
    {
        // 70000 is above 65535, so a size cut to 16 bits would not read back correctly.
        char* block = static_cast<char*>(allocator.Allocate(70000, c.align));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.align);
        const AllocationHeader* header = AllocationHeader::FromBlock(block);
        EXPECT_EQ(70000u, header->GetSize());
        EXPECT_EQ(c.log2, int(header->m_AlignBits));
        EXPECT_EQ(c.padded, header->HasPadding()) << c.align;
        EXPECT_EQ(uint16_t(allocator.GetAllocatorIdentifier()), header->m_AllocatorIdentifier);
        EXPECT_EQ(0x0DF, int(header->m_Magic));
        EXPECT_EQ(70000u, allocator.GetBlockSize(block));
        // Writes every requested byte, so a block placed too close to the end of its raw memory
        // would overrun it.
        memset(block, 0xAB, 70000);
        // The raw block must be the one the heap gave: the sanitizer build checks the free.
        allocator.Deallocate(block);
    }
    // Each round frees its block before the next one allocates, so the peak is a single block,
    // 70000, and not the sum of five. Freeing does not lower it.
    EXPECT_EQ(0u, allocator.GetAllocatedBytes());
    EXPECT_EQ(70000u, allocator.GetPeakAllocatedBytes());
}

TEST(CorvidDefaultAllocatorTest, StatisticsCountHeadersAndTables)
{
    DefaultAllocator allocator("ALLOC_TEST");
    void* a = allocator.Allocate(100, 16);
    void* b = allocator.Allocate(50, 64);
    EXPECT_EQ(150u, allocator.GetAllocatedBytes());
    EXPECT_EQ(2u, allocator.GetNumberOfAllocations());
    // Per block: alignment + 7 bytes of header and padding; the rest are the address tables.
    EXPECT_GT(allocator.GetBookKeepingBytes(), 16u + 7 + 64 + 7);
    // Holds the 150 requested bytes, (16 + 7) + (64 + 7) = 94 bytes of headers and padding, and
    // the tables.
    const size_t withTables = allocator.GetAllocatedBytesWithOverhead();
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    const size_t tables = allocator.GetAllocatedBytesWithOverhead();
    // Taking 150 + 94 = 244 away must leave exactly the count after both frees, so a free returns
    // its block's own overhead and no table.
    EXPECT_EQ(withTables - 150 - (16 + 7) - (64 + 7), tables) << "emptied tables are kept for the next block";
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(CorvidDefaultAllocatorTest, OwnsOnlyItsLiveBlocks)
{
    DefaultAllocator allocator("ALLOC_TEST");
    DefaultAllocator other("ALLOC_OTHER");
    char* block = static_cast<char*>(allocator.Allocate(256, 16));
    // Same type, size and alignment as the first block, so only the allocator it came from tells
    // the two apart.
    char* foreign = static_cast<char*>(other.Allocate(256, 16));
    void* fromMalloc = malloc(32);
    int onStack = 0;

    EXPECT_TRUE(allocator.Owns(block));
    // Only the exact start of a live block counts as owned: an address 8 bytes into it or 8 bytes
    // before it does not. Owns has to answer for arbitrary addresses, even unmapped ones, without
    // crashing.
    const void* notOwned[] = {
        foreign, fromMalloc, &onStack, block + 8, block - 8, nullptr,
        reinterpret_cast<void*>(uintptr_t(0x123456789000)), // no table on the way
        reinterpret_cast<void*>(~uintptr_t(0) << 4),         // beyond user space
    };
    for (const void* ptr : notOwned)
        EXPECT_FALSE(allocator.Owns(ptr)) << ptr;

    // Here the free gives the block up at once, whereas the small blocks a thread keeps in the
    // tests further down stay owned.
    allocator.Deallocate(block);
    EXPECT_FALSE(allocator.Owns(block));
    EXPECT_TRUE(other.Owns(foreign));
    other.Deallocate(foreign);
    free(fromMalloc);
}

TEST(CorvidDefaultAllocatorTest, ReallocateKeepsTheContentAcrossAlignments)
{
    DefaultAllocator allocator("ALLOC_TEST");
    struct Case { int fromAlign; int toAlign; size_t fromSize; size_t toSize; };
    // The cases grow a block at one alignment, raise the alignment, lower it at equal size, shrink
    // from 5000 to 64 bytes, and raise the alignment at equal size.
    const Case cases[] = {
        { 16, 16, 100, 100000 }, { 16, 256, 100, 200 }, { 256, 16, 300, 300 }, { 4096, 8, 5000, 64 }, { 8, 1024, 64, 64 },
    };
    for (const Case& c : cases)
    {
        unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(c.fromSize, c.fromAlign));
        // As 7 is odd, i * 7 cut to a byte repeats only after 256 bytes, so content shifted by up
        // to 255 bytes cannot match.
        for (size_t i = 0; i < c.fromSize; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        unsigned char* moved = static_cast<unsigned char*>(allocator.Reallocate(block, c.toSize, c.toAlign));
        ASSERT_NE(nullptr, moved);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(moved) % c.toAlign);
        // Only the smaller size is preserved: for 4096->8 that is 64 of the 5000 bytes.
        size_t kept = c.fromSize < c.toSize ? c.fromSize : c.toSize;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(static_cast<unsigned char>(i * 7), moved[i]) << "byte " << i << " of case " << c.fromAlign << "->" << c.toAlign;
        // The old size must leave the count as the new one enters it, or the sum would show both.
        EXPECT_EQ(c.toSize, allocator.GetAllocatedBytes());
        EXPECT_TRUE(allocator.Owns(moved));
        // If the block stayed in place, its old address is still the owned one. If it moved, the
        // old record must be gone.
        EXPECT_TRUE(moved == block || !allocator.Owns(block));
        allocator.Deallocate(moved);
    }
    EXPECT_EQ(0u, allocator.GetAllocatedBytes());
    EXPECT_EQ(0u, allocator.GetNumberOfAllocations());
}

TEST(CorvidDefaultAllocatorTest, AFailedReallocateLeavesTheBlockAsItWas)
{
    CorvidDefaultAllocator<FailingLowLevelAllocator> allocator("ALLOC_TEST");
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    strcpy(block, "kept");
    // Includes headers and tables, so a record changed halfway through the failed call would show
    // in the comparison below.
    size_t overhead = allocator.GetAllocatedBytesWithOverhead();

    FailingLowLevelAllocator::s_FailRealloc = true;
    EXPECT_EQ(nullptr, allocator.Reallocate(block, 1 << 20, 16));
    FailingLowLevelAllocator::s_FailRealloc = false;

    EXPECT_TRUE(allocator.Owns(block));
    EXPECT_STREQ("kept", block);
    EXPECT_EQ(64u, allocator.GetBlockSize(block));
    EXPECT_EQ(overhead, allocator.GetAllocatedBytesWithOverhead());
    allocator.Deallocate(block);
}

TEST(CorvidDefaultAllocatorTest, RefusesSizesTheHeaderCannotHold)
{
    DefaultAllocator allocator("ALLOC_TEST");
    EXPECT_EQ(nullptr, allocator.Allocate(0, 16));
    // The cast makes this a size_t shift: as an int, 1 << 31 would not give 2147483648.
    EXPECT_EQ(nullptr, allocator.Allocate(size_t(1) << 31, 16));
    void* block = allocator.Allocate(16, 16);
    // The refusal comes back as null, but the 16-byte block is still live and still has to be
    // freed.
    EXPECT_EQ(nullptr, allocator.Reallocate(block, size_t(1) << 31, 16));
    EXPECT_TRUE(allocator.Owns(block));
    allocator.Deallocate(block);
    EXPECT_EQ(0u, allocator.GetAllocatedBytes());
}

#if !CORVID_ADDRESS_SANITIZER && !defined(CORVID_TSAN)
namespace
{
// Exit status 0 when a fresh allocator refuses a block whose address it cannot
// record. No new mappings are allowed: the heap still serves small blocks from
// the memory it has, but the allocator's first address table cannot be made.
void AllocateWithoutRoomForTables()
{
    // Built before the limit is set, so only the allocation itself runs short of address space.
    DefaultAllocator allocator("ALLOC_TEST");
    long pages = 0;
    // The first number in statm is the process's whole address space, in pages.
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1)
        _exit(2);
    fclose(statm);
    // The limit equals what is in use now: 1000 pages of 4096 bytes, for example, would give
    // 4096000. Any new mapping then fails.
    rlimit limit = { rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)), RLIM_INFINITY };
    // The small malloc proves that the heap still serves such blocks, so a null from Allocate
    // comes from the address table.
    if (setrlimit(RLIMIT_AS, &limit) != 0 || malloc(64) == nullptr)
        _exit(3);
    void* block = allocator.Allocate(64, 16);
    // The refused block must not stay in the counters either. Status 1 means the allocator
    // misbehaved; 2 and 3 mean the set-up failed.
    _exit(block == nullptr && allocator.GetAllocatedBytes() == 0 && allocator.GetNumberOfAllocations() == 0 ? 0 : 1);
}
}

// The sanitizers reserve address space at start-up, which the limit would break.
TEST(CorvidDefaultAllocatorDeathTest, ABlockWhoseAddressCannotBeRecordedIsRefused)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The function runs in a child process, so the lowered limit does not reach the other tests.
    EXPECT_EXIT(AllocateWithoutRoomForTables(), testing::ExitedWithCode(0), "");
}
#endif

TEST(FloorLog2Test, HighestSetBit)
{
    struct Case { uint32_t value; int expected; };
    // Values between powers of two round down: 255 gives 7 and 256 gives 8. Zero has no set bit
    // and gives -1.
    const Case cases[] = { { 0, -1 }, { 1, 0 }, { 2, 1 }, { 3, 1 }, { 16, 4 }, { 255, 7 }, { 256, 8 }, { 0x10000, 16 }, { 0x80000000u, 31 }, { 0xFFFFFFFFu, 31 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FloorLog2(c.value)) << c.value;
}

#if !CORVID_ADDRESS_SANITIZER
// The memory manager's heaps let each thread keep freed small blocks.
TEST(CorvidDefaultAllocatorTest, AThreadReusesItsFreedBlocksAndReturnsThemWhenItEnds)
{
    BaseAllocator& heap = *GetMemoryManagerInstance().AllocatorForLabel(kMemDefault);
    // Filled by the thread and read again only after the join, so it needs no lock.
    std::vector<void*> kept;
    void* overLimit = nullptr;
    std::thread thread([&] {
        const size_t before = heap.GetAllocatedBytes();
        void* block = heap.Allocate(100, 16);
        // A kept block leaves the allocated count, although Owns goes on reporting it.
        heap.Deallocate(block);
        EXPECT_EQ(before, heap.GetAllocatedBytes());
        // Any size of the same 16-byte class gets the kept block, header rewritten.
        void* again = heap.Allocate(110, 16);
        // 100 and 110 both lie between 96 and 112, so they fall into the same class.
        EXPECT_EQ(block, again);
        EXPECT_EQ(110u, heap.GetBlockSize(again));
        EXPECT_EQ(before + 110, heap.GetAllocatedBytes());
        memset(again, 0x5A, 110);
        heap.Deallocate(again);

        // Sixteen blocks of a class are kept; the next goes back to the heap at once.
        for (int i = 0; i < 17; ++i)
            kept.push_back(heap.Allocate(200, 16));
        // Set aside so that it is freed last, when the other sixteen already fill the class.
        overLimit = kept.back();
        kept.pop_back();
        for (void* own : kept)
            heap.Deallocate(own);
        heap.Deallocate(overLimit);
        EXPECT_FALSE(heap.Owns(overLimit));
        for (void* own : kept)
            EXPECT_TRUE(heap.Owns(own));
        EXPECT_EQ(before, heap.GetAllocatedBytes());
    });
    // Once the join returns, the ending thread has handed its kept blocks back, so none is owned
    // any more.
    thread.join();
    for (void* own : kept)
        EXPECT_FALSE(heap.Owns(own)) << "kept after its thread ended";
}

TEST(CorvidDefaultAllocatorTest, FreeingAKeptBlockAgainIsReportedAndChangesNothing)
{
    BaseAllocator& heap = *GetMemoryManagerInstance().AllocatorForLabel(kMemDefault);
    LogCapture log;
    // On a thread of its own, whose kept blocks no earlier test has filled.
    std::thread thread([&] {
        void* block = heap.Allocate(64, 16);
        heap.Deallocate(block);
        // Read after the first free: the second must not subtract the 64 bytes again.
        const size_t allocated = heap.GetAllocatedBytes();
        heap.Deallocate(block);
        // A failing ASSERT leaves only this lambda, so the thread is still joined.
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Freeing a block that is already free", log.Entries()[0].message);
        EXPECT_EQ(allocated, heap.GetAllocatedBytes());
        // Had the second free stored the block twice, these two calls would both return its
        // address.
        void* first = heap.Allocate(64, 16);
        void* second = heap.Allocate(64, 16);
        EXPECT_NE(first, second);
        heap.Deallocate(first);
        heap.Deallocate(second);
    });
    thread.join();
}
#endif
