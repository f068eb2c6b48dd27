#include "Runtime/Threads/SpinLock.h"
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

// Eight threads update two plain counters under the lock: a lost update or
// a torn pair shows as a wrong total or unequal counters.
TEST(SpinLock, KeepsUpdatesOfManyThreadsWhole)
{
    SpinLock lock;
    long first = 0, second = 0;
    bool torn = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i)
            {
                std::lock_guard<SpinLock> guard(lock);
                torn |= first != second;
                ++first;
                ++second;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(first, 8 * 50000);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(torn);
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}
