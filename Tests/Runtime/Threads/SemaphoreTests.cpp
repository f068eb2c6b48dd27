/*
 * Checks that a semaphore stores posts made before a wait, wakes blocked threads in arrival order
 * and lets a timed wait give up cleanly. The tests poll GetWaitingThreadCount to learn that a
 * thread is really queued before they go on, which keeps the order of events fixed without relying
 * on sleeps of a guessed length.
 */
#include "Runtime/Threads/Semaphore.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Semaphore, CountsPostsMadeBeforeAnyWait)
{
    Semaphore semaphore;
    for (int i = 0; i < 3; ++i)
        semaphore.Signal();
    for (int i = 0; i < 3; ++i)
        semaphore.WaitForSignal();

    // The count is used up now: the next wait blocks until a new post.
    std::atomic<bool> passed(false);
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        passed = true;
    });
    // Gives the waiter time to slip through wrongly. A correct semaphore cannot fail here however
    // slow the machine is, as no post is left to take.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(passed);
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(passed);
}

TEST(Semaphore, WakesWaitersInArrivalOrder)
{
    const int kWaiters = 4;
    Semaphore semaphore;
    std::mutex orderMutex;
    std::vector<int> wakeOrder;
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
    {
        // The index is captured by value because the loop variable changes while the threads run.
        waiters.emplace_back([&, i] {
            semaphore.WaitForSignal();
            std::lock_guard<std::mutex> lock(orderMutex);
            wakeOrder.push_back(i);
        });
        // Let waiter i block before the next one arrives.
        while (semaphore.GetWaitingThreadCount() < i + 1)
            std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; i < kWaiters; ++i)
    {
        // Posting all four at once would let the woken threads race for orderMutex, and the
        // recorded order would no longer be the wake order.
        semaphore.Signal();
        // One post releases exactly one waiter; wait for it before the next post.
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(orderMutex);
                if (static_cast<int>(wakeOrder.size()) > i)
                    break;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(wakeOrder, (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(Semaphore, TimedWaitTakesAPostOrGivesUpWithoutSwallowingTheNext)
{
    Semaphore semaphore;
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal(10.0)) << "a post made before the wait is taken at once";

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(semaphore.WaitForSignal(0.02));
    // The limit is 19 ms for a 20 ms wait, which leaves a millisecond for rounding and clock
    // differences.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 19ms);
    EXPECT_EQ(semaphore.GetWaitingThreadCount(), 0) << "a waiter that gave up is no longer queued";
    // If the waiter that timed out were still queued, this post could go to it and the next take
    // would find nothing.
    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal()) << "the post after a timeout is still there for the next taker";

    std::thread poster([&] {
        // Posting only once the main thread is queued makes this a test of waking a blocked
        // waiter, not of taking a stored post.
        while (semaphore.GetWaitingThreadCount() == 0)
            std::this_thread::sleep_for(1ms);
        semaphore.Signal();
    });
    const auto waited = std::chrono::steady_clock::now();
    EXPECT_TRUE(semaphore.WaitForSignal(30.0));
    EXPECT_LT(std::chrono::steady_clock::now() - waited, 20s) << "a post ends the wait long before its time is up";
    poster.join();
}
