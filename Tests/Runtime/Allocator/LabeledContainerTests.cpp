/*
 * Checks two ways of using labelled memory without calling the manager for each block: a standard
 * container with a labelled allocator, and a temporary array declared by a macro. Small arrays
 * live on the stack, larger ones in the thread's temporary arena, and sizes that would wrap are
 * refused. The array tests that allocate run on threads of their own, which create the arena first
 * and destroy it last.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <thread>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/TempArray.h"
#include "Support/LogCapture.h"

TEST(STLAllocatorTest, ContainersAllocateUnderTheirLabel)
{
    BaseAllocator* gfx = GetMemoryManagerInstance().AllocatorForLabel(kMemTexture);
    size_t before = gfx->GetAllocatedBytes();
    {
        std::vector<int, STLAllocator<int>> pixels{STLAllocator<int>(kMemTexture)};
        pixels.resize(1000);
        // Growing from empty takes room for exactly 1000 elements, 4000 bytes with a 4-byte int.
        EXPECT_EQ(1000 * sizeof(int), gfx->GetAllocatedBytes() - before);
    }
    EXPECT_EQ(before, gfx->GetAllocatedBytes());
    // Equality follows the label, because a container may free through one allocator what an equal
    // one allocated.
    EXPECT_TRUE(STLAllocator<int>(kMemTexture) == STLAllocator<int>(kMemTexture));
    EXPECT_FALSE(STLAllocator<int>(kMemTexture) == STLAllocator<int>());
    EXPECT_EQ(kMemSTL, STLAllocator<char>().GetLabel());
}

namespace
{
struct TempArrayResult
{
    bool isNull = false, aligned = false, owned = false;
};

// Declares the array the way engine functions do and reports where it lives.
TempArrayResult UseTempArray(size_t count)
{
    CORVID_TEMP_ARRAY(int, values, count, kMemDefaultTemp);
    TempArrayResult result;
    result.isNull = values == nullptr;
    result.aligned = reinterpret_cast<uintptr_t>(values) % 16 == 0;
    // A stack array belongs to no allocator, so having an owner tells the two homes apart.
    result.owned = values != nullptr && GetMemoryManagerInstance().AllocatorOwningPointer(values) != nullptr;
    for (size_t i = 0; i < count; ++i)
        values[i] = int(i);
    // Only flags leave the function: the array itself ends here.
    return result;
}
}

TEST(TempArrayTest, SmallArraysLiveOnTheStackLargeOnesInTheTempArena)
{
    std::thread([] {
        // Large enough for the biggest case, 5000 x 4 = 20000 bytes.
        CreateThreadTempAllocator(64 * 1024);
        struct Case { size_t count; bool isNull; bool onHeap; };
        // 496 x 4 + 15 = 1999 bytes stays on the stack; 497 x 4 + 15 = 2003 does not.
        const Case cases[] = { { 0, true, false }, { 1, false, false }, { 496, false, false }, { 497, false, true }, { 5000, false, true } };
        for (const Case& c : cases)
        {
            TempArrayResult result = UseTempArray(c.count);
            EXPECT_EQ(c.isNull, result.isNull) << c.count;
            EXPECT_EQ(c.onHeap, result.owned) << c.count;
            EXPECT_TRUE(c.isNull || result.aligned) << c.count;
            EXPECT_EQ(0u, GetThreadTempAllocatedBytes()) << "freed when the function ends";
        }
        DestroyThreadTempAllocator();
    }).join();
}

namespace
{
bool HugeTempArrayIsNull(size_t count)
{
    CORVID_TEMP_ARRAY(int, values, count, kMemDefaultTemp);
    // Only the pointer is tested; no element is touched.
    return values == nullptr;
}
}

TEST(TempArrayTest, SizesThatWrapAreRefusedWithTheOutOfMemoryReport)
{
    EXPECT_EQ(SIZE_MAX, TempArrayBytes(SIZE_MAX / 2, 4));
    // The product is SIZE_MAX - 15, which still fits; the 15 extra bytes bring it to exactly
    // SIZE_MAX.
    EXPECT_EQ(SIZE_MAX, TempArrayBytes(SIZE_MAX / 16, 16));
    // Here the product fits but adding 15 would wrap to 11.
    EXPECT_EQ(SIZE_MAX, TempArrayBytes(1, SIZE_MAX - 3));
    std::thread([] {
        CreateThreadTempAllocator(64 * 1024);
        LogCapture log;
        // The report is printed as well as logged, so the capture keeps it out of the test output.
        testing::internal::CaptureStdout();
        // count x 4 + 15 would wrap to 11 bytes on the stack.
        EXPECT_TRUE(HugeTempArrayIsNull(SIZE_MAX / 2));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(1, log.Count("Could not allocate memory: System out of memory!"));
        DestroyThreadTempAllocator();
    }).join();
}
