/*
 * Checks the process-wide memory manager: how a label picks an allocator, how a pointer is traced
 * back to its owner when it is freed or resized, and what is reported when memory runs out. A
 * label steers where a block is made, while freeing and resizing go by the owner and fall back to
 * the C heap when there is none. Temporary labels use the calling thread's arena if it has one and
 * the default heap otherwise. Tests that need an arena therefore run on a new thread, create it
 * first, free their blocks and then destroy it.
 */
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Support/LogCapture.h"

namespace
{
std::string NameOfAllocatorFor(MemoryLabel label)
{
    BaseAllocator* allocator = GetMemoryManagerInstance().AllocatorForLabel(label);
    // A label without an allocator gets a name too, so the tables below can compare plain strings.
    return allocator != nullptr ? allocator->GetAllocatorName() : "(none)";
}

// Runs the body on a fresh thread, which has no temporary arena unless it makes one.
template<class Body>
void OnNewThread(Body body)
{
    // Joined at once, so the body may use the caller's locals and its checks are finished before
    // the test goes on.
    std::thread thread(body);
    thread.join();
}
}

TEST(MemoryLabelTest, IdentifiersAndNamesFollowTheLabelTable)
{
    struct Case { MemoryLabel label; int number; const char* name; };
    // Two pairs show that a temporary label lies 74 above its plain one: 0 and 74, 72 and 146.
    const Case cases[] = {
        { kMemDefault, 0, "Default" },
        { kMemNewDelete, 2, "NewDelete" },
        { kMemTexture, 11, "Texture" },
        { kMemTempOverflow, 34, "TempOverflow" },
        { kMemPoolAlloc, 47, "PoolAlloc" },
        { kMemPS3RSXBuffers, 72, "PS3RSXBuffers" },
        { kMemDefaultTemp, 74, "DefaultTemp" },
        { kMemMemoryProfilerStringTemp, 113, "MemoryProfilerStringTemp" },
        { kMemPS3RSXBuffersTemp, 146, "PS3RSXBuffersTemp" },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.number, c.label);
        EXPECT_STREQ(c.name, GetMemoryLabelName(c.label));
    }
    // 73 sits between the plain and the temporary labels. The spelling is the table's own and has
    // to match letter for letter.
    EXPECT_STREQ("MemLabelSeperator", GetMemoryLabelName(73));
    // 147 is one past the last temporary label; it and everything above share one name.
    EXPECT_STREQ("Custom", GetMemoryLabelName(147));
    EXPECT_STREQ("Custom", GetMemoryLabelName(5000));
}

TEST(MemoryManagerTest, BuildsTheSixAllocatorsInListOrder)
{
    MemoryManager& manager = GetMemoryManagerInstance();
    const char* expected[] = { "ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER" };
    // Must hold before the loop, which indexes the manager's list up to 5.
    ASSERT_EQ(6, manager.GetAllocatorCount());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(expected[i], manager.GetAllocator(i)->GetAllocatorName());
        // The identifier is the position in the list, so reordering the allocators changes the
        // identifiers as well.
        EXPECT_EQ(i, manager.GetAllocator(i)->GetAllocatorIdentifier());
    }
    // The static region places each at its type's alignment.
    for (int i : { 1, 3, 4, 5 })
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(manager.GetAllocator(i)) % alignof(CorvidDefaultAllocator<LowLevelAllocator>)) << i;
}

TEST(MemoryManagerTest, RoutesLabelsToTheirAllocators)
{
    struct Case { MemoryLabel label; const char* allocator; };
    // Names are no guide to the route: kMemTexture goes to the graphics heap, but kMemTextureCache
    // to the default one. 147 and 148 lie past the fixed labels and have no allocator.
    const Case cases[] = {
        { kMemDefault, "ALLOC_DEFAULT" },
        { kMemNewDelete, "IOS new_delete" },
        { kMemMallocFree, "ALLOC_DEFAULT" },
        { kMemDynamicGeometry, "ALLOC_GFX" },
        { kMemVertexData, "ALLOC_GFX" },
        { kMemImmediateGeometry, "ALLOC_GFX" },
        { kMemGeometry, "ALLOC_GFX" },
        { kMemBatchedGeometry, "ALLOC_GFX" },
        { kMemParticles, "ALLOC_DEFAULT" },
        { kMemTexture, "ALLOC_GFX" },
        { kMemTextureCache, "ALLOC_DEFAULT" },
        { kMemBaseObject, "ALLOC_GAMEOBJECT" },
        { kMemResource, "ALLOC_DEFAULT" },
        { kMemProfiler, "ALLOC_PROFILER" },
        { kMemMemoryProfiler, "ALLOC_PROFILER" },
        { kMemMemoryProfilerString, "ALLOC_PROFILER" },
        { kMemSkinning, "ALLOC_DEFAULT" },
        { kMemPS3RSXBuffers, "ALLOC_DEFAULT" },
        { 147, "(none)" },
        { 148, "(none)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allocator, NameOfAllocatorFor(c.label)) << GetMemoryLabelName(c.label);
}

TEST(MemoryManagerTest, TempLabelsUseTheArenaOnlyWhenTheThreadHasOne)
{
    OnNewThread([] {
        // Without an arena, temporary labels and the separator 73 both fall back to the default
        // heap.
        EXPECT_EQ("ALLOC_DEFAULT", NameOfAllocatorFor(kMemTextureTemp));
        EXPECT_EQ("ALLOC_DEFAULT", NameOfAllocatorFor(73));
        // Large enough that the thread keeps no freed copy of it.
        void* block = LabeledAlloc(4000, 16, kMemDefaultTemp, 0, "test", 1);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ("ALLOC_DEFAULT", std::string(GetMemoryManagerInstance().AllocatorOwningPointer(block)->GetAllocatorName()));
        LabeledFree(block, kMemDefaultTemp);
        EXPECT_EQ(nullptr, GetMemoryManagerInstance().AllocatorOwningPointer(block));

        CreateThreadTempAllocator(4096);
        EXPECT_EQ("ALLOC_TEMP_THREAD", NameOfAllocatorFor(kMemTextureTemp));
        // Textures stay on their own heap whatever the thread.
        EXPECT_EQ("ALLOC_GFX", NameOfAllocatorFor(kMemTexture));
        void* temp = LabeledAlloc(100, 16, kMemDefaultTemp, 0, "test", 2);
        // The arena counts the 100 bytes asked for, without its own overhead.
        EXPECT_EQ(100u, GetThreadTempAllocatedBytes());
        // The cast brings both sides to the common base type before the addresses are compared.
        EXPECT_EQ(static_cast<BaseAllocator*>(GetMemoryManagerInstance().GetTempAllocator()), GetMemoryManagerInstance().AllocatorOwningPointer(temp));
        LabeledFree(temp, kMemDefaultTemp);
        EXPECT_EQ(0u, GetThreadTempAllocatedBytes());
        // Comes after the last temporary block is freed; from here on the label falls back to the
        // default heap again.
        DestroyThreadTempAllocator();
        EXPECT_EQ("ALLOC_DEFAULT", NameOfAllocatorFor(kMemTextureTemp));
        EXPECT_EQ(0u, GetThreadTempAllocatedBytes());
    });
}

// Blocks freed out of order through the manager wait until the blocks above
// them go, whichever temporary label frees them; an overflowed top is popped too.
TEST(MemoryManagerTest, TemporaryBlocksFreedThroughTheManagerPopLastInFirstOut)
{
    OnNewThread([] {
        CreateThreadTempAllocator(4096);
        char* a = static_cast<char*>(LabeledAlloc(100, 16, kMemDefaultTemp, 0, "test", 1));
        char* b = static_cast<char*>(LabeledAlloc(200, 16, kMemTextureTemp, 0, "test", 2));
        char* c = static_cast<char*>(LabeledAlloc(300, 16, kMemDefaultTemp, 0, "test", 3));
        // b lies below c, so it cannot be popped yet, but its bytes leave the count at once: 600 -
        // 200 = 400. It was made under the texture label, which does not matter here.
        LabeledFree(b, kMemDefaultTemp);
        EXPECT_EQ(400u, GetThreadTempAllocatedBytes());
        // The same happens to a: 400 - 100 = 300, which is c alone.
        LabeledFree(a, kMemAnimationTemp);
        EXPECT_EQ(300u, GetThreadTempAllocatedBytes());
        // The next block goes on top of c: a and b are still stacked below it.
        char* d = static_cast<char*>(LabeledAlloc(16, 16, kMemDefaultTemp, 0, "test", 4));
        EXPECT_GT(d, c);
        LabeledFree(d, kMemDefaultTemp);
        // With c gone, b and a, which were waiting below it, are popped too.
        LabeledFree(c, kMemDefaultTemp);
        EXPECT_EQ(0u, GetThreadTempAllocatedBytes());
        // Getting address a back proves that the arena was rewound to its start. This block stays
        // live for the overflow steps below.
        EXPECT_EQ(a, LabeledAlloc(100, 16, kMemDefaultTemp, 0, "test", 5)) << "the arena is empty again";

        // 8000 bytes cannot fit into an arena of 4096, so the block comes from elsewhere yet still
        // counts as the top of the stack.
        char* overflow = static_cast<char*>(LabeledAlloc(8000, 16, kMemDefaultTemp, 0, "test", 6));
        EXPECT_FALSE(overflow > a && overflow < a + 4096);
        // a now waits under the overflowed block, just as it waited under c.
        LabeledFree(a, kMemDefaultTemp);
        LabeledFree(overflow, kMemDefaultTemp);
        EXPECT_EQ(0u, GetThreadTempAllocatedBytes());
        // Popping the overflowed block released a as well, so the arena starts from its beginning
        // again.
        EXPECT_EQ(a, LabeledAlloc(100, 16, kMemDefaultTemp, 0, "test", 7));
        LabeledFree(a, kMemDefaultTemp);
        DestroyThreadTempAllocator();
    });
}

TEST(MemoryManagerTest, ASecondCreateKeepsTheThreadsArena)
{
    OnNewThread([] {
        CreateThreadTempAllocator(4096);
        void* block = LabeledAlloc(64, 16, kMemDefaultTemp, 0, "test", 1);
        // The other size must have no effect: replacing the arena would pull the memory from under
        // the live block.
        CreateThreadTempAllocator(8192);
        EXPECT_EQ(4096u, GetMemoryManagerInstance().GetTempAllocator()->GetReservedBytes());
        EXPECT_EQ(64u, GetThreadTempAllocatedBytes());
        LabeledFree(block, kMemDefaultTemp);
        DestroyThreadTempAllocator();
    });
}

TEST(MemoryManagerTest, FreeAndReallocFindTheOwnerWhateverTheLabel)
{
    BaseAllocator* gfx = GetMemoryManagerInstance().AllocatorForLabel(kMemTexture);
    size_t before = gfx->GetAllocatedBytes();
    char* block = static_cast<char*>(LabeledAlloc(40, 16, kMemTexture, 0, "test", 1));
    memset(block, 7, 40);
    EXPECT_EQ(before + 40, gfx->GetAllocatedBytes());

    // The label names another heap, but the block stays with the one that made it.
    block = static_cast<char*>(LabeledRealloc(block, 4000, 16, kMemBaseObject, 0, "test", 2));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(gfx, GetMemoryManagerInstance().AllocatorOwningPointer(block));
    EXPECT_EQ(before + 4000, gfx->GetAllocatedBytes());
    // Byte 39 is the last of the original 40, so the whole old content was carried over.
    EXPECT_EQ(7, block[39]);

    LabeledFree(block, kMemDefault);
    EXPECT_EQ(before, gfx->GetAllocatedBytes());
    EXPECT_EQ(nullptr, GetMemoryManagerInstance().AllocatorOwningPointer(block));
}

TEST(MemoryManagerTest, BlocksNobodyOwnsGoToTheCHeap)
{
    char* block = static_cast<char*>(malloc(16));
    // Eleven characters and the terminator take 12 of the 16 bytes.
    strcpy(block, "from malloc");
    EXPECT_EQ(nullptr, GetMemoryManagerInstance().AllocatorOwningPointer(block));
    // With no owner found, the C heap resizes the block, so the result has no owner either.
    block = static_cast<char*>(LabeledRealloc(block, 1 << 20, 16, kMemDefault, 0, "test", 1));
    ASSERT_NE(nullptr, block);
    EXPECT_STREQ("from malloc", block);
    EXPECT_EQ(nullptr, GetMemoryManagerInstance().AllocatorOwningPointer(block));
    LabeledFree(block, kMemDefault);
}

// As realloc does, size 0 frees the block: a block of size 0 could not be freed on a thread
// that has no open cache.
TEST(MemoryManagerTest, ReallocatingToSizeZeroFreesTheBlock)
{
    // Starts out non-null, so the final check cannot pass unless the thread stored a null.
    void* result = reinterpret_cast<void*>(1);
    std::thread worker([&result] {
        void* block = LabeledAlloc(64, 16, kMemDefault, 0, "test", 1);
        result = LabeledRealloc(block, 0, 16, kMemDefault, 0, "test", 2);
        // Matters only if a block came back after all; the expected result is null.
        LabeledFree(result, kMemDefault);
    });
    worker.join();
    EXPECT_EQ(nullptr, result);
}

TEST(MemoryManagerTest, SizeZeroAndGlobalOperators)
{
#ifdef CORVID_TSAN
    GTEST_SKIP() << "the thread-sanitizer runtime serves the global operators";
#endif
    // A request for 0 bytes returns null without being a failure, so nothing may be printed.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, LabeledAlloc(0, 16, kMemDefault, 0, "test", 1));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    // The global operators hand out plain C heap blocks, which every label frees and grows.
    BaseAllocator* newDelete = GetMemoryManagerInstance().GetAllocator(2);
    char* empty = new char[0];
    // An empty new[] must still give a real block, unlike LabeledAlloc with size 0.
    ASSERT_NE(nullptr, empty);
    EXPECT_GE(malloc_usable_size(empty), 4u);
    EXPECT_EQ(nullptr, GetMemoryManagerInstance().AllocatorOwningPointer(empty));
    delete[] empty;
    // An 8-byte block from new[] has no owner, so it is resized on the C heap under any label.
    char* grown = static_cast<char*>(LabeledRealloc(new char[8], 4000, 16, kMemNewDelete, 0, "test", 1));
    ASSERT_NE(nullptr, grown);
    // Touches the last of the 4000 bytes, which the old 8-byte block did not have.
    grown[3999] = 1;
    LabeledFree(grown, kMemDefault);
    std::vector<int>* vector = new std::vector<int>(1000, 3);
    delete vector;
    // The vector came from the C heap too, so the allocator behind kMemNewDelete has counted
    // nothing.
    EXPECT_EQ(0u, newDelete->GetAllocatedBytes());

    // A labelled block handed to delete goes back to the allocator that made it.
    for (MemoryLabel label : { kMemDefault, kMemBaseObject, kMemTexture })
    {
        BaseAllocator* owner = GetMemoryManagerInstance().AllocatorForLabel(label);
        const size_t before = owner->GetAllocatedBytes();
        for (int align : { 1, 16, 64 })
        {
            // delete is told neither label nor alignment, so it must find the owner from the
            // address, however much padding the alignment put in front of the block.
            void* block = LabeledAlloc(4000, align, label, 0, "test", 2);
            EXPECT_EQ(before + 4000, owner->GetAllocatedBytes());
            ::operator delete(block);
            EXPECT_EQ(before, owner->GetAllocatedBytes()) << label << " " << align;
        }
    }
}

TEST(MemoryManagerTest, OutOfMemoryReportsTheRequestAndTheOverview)
{
    std::vector<LoggedEntry> reports;
    std::string console;
    void* block;
    {
        LogCapture log;
        testing::internal::CaptureStdout();
        // Too large for a block header: fails without asking the heap.
        block = LabeledAlloc(size_t(3) << 30, 32, kMemTexture, 0, "Runtime/Graphics/Texture2D", 77);
        // Both captures end before the checks, so that a failing check is printed normally.
        console = testing::internal::GetCapturedStdout();
        reports = log.Take();
    }

    EXPECT_EQ(nullptr, block);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("Runtime/Allocator/MemoryManager", reports[0].file);
    EXPECT_EQ(613, reports[0].line);
    EXPECT_EQ(0x8011, reports[0].mode);
    const std::string& text = reports[0].message;
    // 3 << 30 is 3221225472. The text stops before the first byte count, since those depend on
    // what ran earlier.
    const char* head =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 3221225472B with 32 alignment. MemoryLabel: Texture\n"
        "Allocation happend at: Line:77 in Runtime/Graphics/Texture2D\n"
        "Memory overview\n\n"
        "\n[ ALLOC_TEMP_THREAD ] used: ";
    EXPECT_EQ(0u, text.find(head)) << text;
    // Allocators in list order; the histogram header follows the failing label's allocator.
    size_t previous = 0;
    for (const char* name : { "ALLOC_TEMP_THREAD", "ALLOC_DEFAULT", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER" })
    {
        // The leading line break and the closing bracket make the search hit only the start of an
        // allocator's own line.
        size_t at = text.find(std::string("\n[ ") + name + " ] used: ");
        ASSERT_NE(std::string::npos, at) << name;
        EXPECT_GT(at, previous);
        previous = at;
    }
    size_t gfx = text.find("[ ALLOC_GFX ]");
    size_t histogram = text.find("Size           |  Num Used|  Num Free|\n");
    // The allocator's line ends in a space and a line break; + 2 steps over both, so the table has
    // to start right there.
    EXPECT_EQ(text.find(" \n", gfx) + 2, histogram);
    // Only the failing label's allocator gets a table.
    EXPECT_EQ(std::string::npos, text.find("Size", histogram + 1));
    EXPECT_NE(std::string::npos, text.find("[ IOS new_delete ] used: 0B | peak: 0B | reserved: 0B \n"));
    // The very same text goes to standard output as well as to the log.
    EXPECT_NE(std::string::npos, console.find(text));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Set only where the compiler offers __has_feature and reports one of these sanitizers; elsewhere
// the death test below is compiled in.
#define CORVID_SANITIZER_HEAP 1
#endif
#endif

#ifndef CORVID_SANITIZER_HEAP
// A sanitizer's heap ends the process on such a request before the engine sees it.
TEST(MemoryManagerDeathTest, AFailingThrowingNewAbortsAfterItsReport)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The pattern is matched against the child's standard error, hence the dup2. If new returned
    // after all, exit(0) would end the child without SIGABRT and fail the test.
    EXPECT_EXIT({
        dup2(2, 1); // the report goes to standard output
        void* block = ::operator new(size_t(1) << 62);
        fprintf(stderr, "returned %p\n", block);
        exit(0);
    }, testing::KilledBySignal(SIGABRT), "Could not allocate memory: System out of memory!\nTrying to allocate: .* MemoryLabel: NewDelete");
}
#endif

TEST(MemoryManagerTest, FailingSilentlyReportsNothing)
{
    LogCapture log;
    // The 1 after the label asks for silence; the out-of-memory test above passes 0 there and gets
    // its report.
    EXPECT_EQ(nullptr, LabeledAlloc(size_t(3) << 30, 16, kMemDefault, 1, "test", 1));
    // 64 bytes would fit anywhere: this call fails because label 147 has no allocator.
    EXPECT_EQ(nullptr, LabeledAlloc(64, 16, 147, 1, "test", 2));
    EXPECT_EQ(0u, log.Entries().size());
}

TEST(MemoryManagerTest, OverviewShowsTheCallingThreadsArena)
{
    OnNewThread([] {
        CreateThreadTempAllocator(8192);
        void* block = LabeledAlloc(300, 16, kMemDefaultTemp, 0, "test", 1);
        EngineString text;
        GetMemoryManagerInstance().DumpMemoryOverview(text, kMemDefaultTemp);
        // 300 of 8192 bytes are in use, while the arena's peak reads 0 even with a live block. The
        // table follows at once because the label passed in belongs to the arena.
        EXPECT_EQ(0u, text.find("Memory overview\n\n\n[ ALLOC_TEMP_THREAD ] used: 300B | peak: 0B | reserved: 8192B \nSize ")) << text.c_str();
        LabeledFree(block, kMemDefaultTemp);
        DestroyThreadTempAllocator();
    });
}
