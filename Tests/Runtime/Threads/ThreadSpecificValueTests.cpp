/*
 * Checks that a value set on one thread is neither visible to nor changed by another thread using
 * the same object.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"
#include <gtest/gtest.h>
#include <thread>

TEST(ThreadSpecificValue, EachThreadSeesOnlyItsOwnValue)
{
    ThreadSpecificValue value;
    int mine = 1;
    int theirs = 2;
    value.SetValue(&mine);

    // Starts as non-null so that the null check below proves the new thread really read its slot.
    void* seenBeforeSet = &theirs;
    void* seenAfterSet = nullptr;
    std::thread other([&] {
        seenBeforeSet = value.GetValue();
        value.SetValue(&theirs);
        seenAfterSet = value.GetValue();
    });
    other.join();

    EXPECT_EQ(seenBeforeSet, nullptr) << "a new thread starts without a value";
    EXPECT_EQ(seenAfterSet, &theirs);
    EXPECT_EQ(value.GetValue(), &mine);
}
