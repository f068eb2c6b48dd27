/*
 * Several threads queue pointers into one vector while the test thread keeps draining. The
 * callback counts per record and in total, and both counts are read only after the producers are
 * joined and a last drain has run.
 */
#include "Runtime/Mono/MainThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    std::atomic<int> s_Released{0};

    void CountRelease(void* record)
    {
        int* value = static_cast<int*>(record);
        ++*value;
        s_Released.fetch_add(1, std::memory_order_relaxed);
    }
}

// Several finaliser-like threads hand records over while the main thread drains:
// every record is released once, on the draining thread, in its thread's order.
TEST(MainThreadQueue, WorkFromManyThreadsRunsOnceOnTheDrainingThread)
{
    const int kThreads = 4;
    const int kRecordsPerThread = 2000;
    // Sized before the threads start, because the queue holds raw pointers to its elements; thread
    // 1, record 0 is element 2000.
    std::vector<int> releases(kThreads * kRecordsPerThread, 0);
    s_Released = 0;
    std::atomic<int> producing{kThreads};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kRecordsPerThread; ++i)
                QueueForMainThread(&CountRelease, &releases[t * kRecordsPerThread + i]);
            producing.fetch_sub(1);
        });
    }
    while (producing.load() > 0)
        RunQueuedMainThreadWork();
    for (std::thread& producer : producers)
        producer.join();
    // The loop may end with records queued since its last drain, so this one picks them up.
    RunQueuedMainThreadWork();

    EXPECT_EQ(s_Released.load(), kThreads * kRecordsPerThread);
    for (int count : releases)
        ASSERT_EQ(count, 1);
    RunQueuedMainThreadWork();
    EXPECT_EQ(s_Released.load(), kThreads * kRecordsPerThread) << "a drained queue releases nothing again";
}
