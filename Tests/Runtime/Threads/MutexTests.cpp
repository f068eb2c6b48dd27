/*
 * Checks that the mutex is recursive for its owner, shuts out other threads and keeps updates
 * whole under contention. The helpers ask their question from a short-lived second thread and join
 * it before reading the captured result, so the write to that variable comes before the read.
 */
#include "Runtime/Threads/Mutex.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
// Asks from another thread, since the owner itself may always take a recursive lock.
bool TryLockFromOtherThread(Mutex& mutex)
{
    bool acquired = false;
    std::thread other([&] {
        acquired = mutex.TryLock();
        if (acquired)
            mutex.Unlock();
    });
    other.join();
    return acquired;
}

bool IsLockedSeenFromOtherThread(Mutex& mutex)
{
    bool locked = false;
    std::thread other([&] { locked = mutex.IsLocked(); });
    other.join();
    return locked;
}
}

TEST(Mutex, OwnerRelocksAndMustUnlockAsOften)
{
    Mutex mutex;
    mutex.Lock();
    ASSERT_TRUE(mutex.TryLock());
    mutex.Lock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));

    // The owner holds three locks here, from Lock, TryLock and Lock. Two unlocks bring the depth
    // from 3 to 1, so other threads must still be refused.
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex)) << "one lock is still held";
    EXPECT_TRUE(IsLockedSeenFromOtherThread(mutex));

    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
    EXPECT_FALSE(IsLockedSeenFromOtherThread(mutex));
}

TEST(Mutex, IsLockedLeavesAFreeMutexFree)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(TryLockFromOtherThread(mutex)) << "IsLocked must release its probe lock";
}

TEST(Mutex, SerialisesReadModifyWrite)
{
    Mutex mutex;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i)
        {
            Mutex::AutoLock lock(mutex);
            Mutex::AutoLock again(mutex);
            // Read and write are separate steps so that a gap in exclusion shows: two threads that
            // both read 5 would both write 6. Three threads of 20000 rounds must reach exactly
            // 60000.
            long value = counter;
            counter = value + 1;
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}
