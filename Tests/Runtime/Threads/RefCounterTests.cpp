/*
 * Checks with four threads that balanced Retain and Release pairs do not report the last reference
 * while the creator still holds one, and that the creator's own Release then does.
 */
#include "Runtime/Threads/RefCounter.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

TEST(RefCounter, ExactlyTheLastReleaseAsksForDeletion)
{
    RefCounter counter;
    counter.Retain();   // the creator's reference
    const int kThreads = 4;
    const int kRounds = 5000;
    std::atomic<int> deletions(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                counter.Retain();
                // The creator's reference keeps the count above zero throughout, so a true result
                // here would mean that an update was lost.
                if (counter.Release())
                    ++deletions;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(deletions, 0);
    EXPECT_TRUE(counter.Release());
}
