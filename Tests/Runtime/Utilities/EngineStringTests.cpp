/*
 * Checks that EngineString shares its characters between copies until one is written, and that
 * each string keeps the memory label it was made with. Sharing is seen by comparing c_str()
 * pointers, and labels by the byte counts of their allocators. The last test covers
 * FormatEngineString, whose results use a temporary label backed by a per-thread allocator.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/EngineString.h"

namespace
{
BaseAllocator* AllocatorFor(MemoryLabel label)
{
    return GetMemoryManagerInstance().AllocatorForLabel(label);
}
}

TEST(EngineStringTest, CopiesShareTheCharactersUntilOneIsWritten)
{
    size_t before = AllocatorFor(kMemBaseObject)->GetAllocatedBytes();
    {
        EngineString name("Main Camera", STLAllocator<char>(kMemBaseObject));
        EXPECT_GT(AllocatorFor(kMemBaseObject)->GetAllocatedBytes(), before);
        EngineString copy = name;
        EXPECT_EQ(name.c_str(), copy.c_str());
        // Appending must first give the copy its own characters, or the text of the original would
        // change too.
        copy += " 2";
        EXPECT_NE(name.c_str(), copy.c_str());
        EXPECT_STREQ("Main Camera", name.c_str());
        EXPECT_STREQ("Main Camera 2", copy.c_str());
        EXPECT_EQ(kMemBaseObject, copy.get_allocator().GetLabel());
    }
    EXPECT_EQ(before, AllocatorFor(kMemBaseObject)->GetAllocatedBytes());
}

TEST(EngineStringTest, OnlyEmptyStringsOfTheDefaultLabelShareTheStaticRepresentation)
{
    EngineString a;
    EngineString b("");
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(kMemSTL, a.get_allocator().GetLabel());

    size_t before = AllocatorFor(kMemBaseObject)->GetAllocatedBytes();
    // Braces are needed: with parentheses the line would declare a function taking an allocator.
    EngineString labelled{STLAllocator<char>(kMemBaseObject)};
    EXPECT_TRUE(labelled.empty());
    // An empty string with another label needs storage of its own to remember its allocator, so it
    // cannot share the static one.
    EXPECT_NE(a.c_str(), labelled.c_str());
    EXPECT_GT(AllocatorFor(kMemBaseObject)->GetAllocatedBytes(), before);
}

TEST(EngineStringTest, FormatEngineStringCutsLongTextAndUsesTheTempLabel)
{
    std::string longText(20000, 'x');
    EngineString text = FormatEngineString("%s", longText.c_str());
    // 20000 characters go in and 10239 come out; the rest is dropped without an error.
    EXPECT_EQ(10239u, text.size());
    EXPECT_EQ(kMemMemoryProfilerStringTemp, text.get_allocator().GetLabel());
    EXPECT_STREQ("7 items", FormatEngineString("%d %s", 7, "items").c_str());

    // A new thread starts with a temp allocator of its own, so its byte count reflects only the
    // string made here. The inner block destroys that string before the count is checked and
    // before the allocator goes away.
    std::thread([] {
        CreateThreadTempAllocator(64 * 1024);
        {
            EngineString temp = FormatEngineString("report %d", 1);
            EXPECT_GT(GetThreadTempAllocatedBytes(), 0u);
        }
        EXPECT_EQ(0u, GetThreadTempAllocatedBytes());
        DestroyThreadTempAllocator();
    }).join();
}
