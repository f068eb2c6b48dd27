#include "MonoTestSupport.h"

#include "Runtime/Mono/AttachedThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <unistd.h>
#include <mutex>
#include <thread>

namespace
{
    // Holds threads attached until released, so several are attached at once.
    class Gate
    {
    public:
        void Arrive()
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            ++m_Arrived;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this] { return m_Open; });
        }
        void WaitForArrivals(int count)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [&] { return m_Arrived >= count; });
        }
        void Open()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Open = true;
            m_Changed.notify_all();
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Changed;
        int m_Arrived = 0;
        bool m_Open = false;
    };
}

TEST(AttachedThreads, FifthThreadGetsNoRuntimeThreadWhileFourAreAttached)
{
    Gate gate;
    bool attached[kMaxAttachedThreads] = {};
    bool detached[kMaxAttachedThreads] = {};
    std::vector<std::thread> holders;
    for (int i = 0; i < kMaxAttachedThreads; ++i)
    {
        holders.emplace_back([&, i] {
            attached[i] = AttachNativeThread(mono_get_root_domain()) != nullptr;
            gate.Arrive();
            detached[i] = DetachNativeThread();
        });
    }
    gate.WaitForArrivals(kMaxAttachedThreads);

    MonoThread* fifth = reinterpret_cast<MonoThread*>(1);
    bool fifthDetached = true;
    std::thread([&] {
        fifth = AttachNativeThread(mono_get_root_domain());
        fifthDetached = DetachNativeThread();
    }).join();
    EXPECT_EQ(fifth, nullptr);
    EXPECT_FALSE(fifthDetached);

    gate.Open();
    for (std::thread& holder : holders)
        holder.join();
    for (int i = 0; i < kMaxAttachedThreads; ++i)
    {
        EXPECT_TRUE(attached[i]) << i;
        EXPECT_TRUE(detached[i]) << i;
    }

    // Their entries are free again.
    MonoThread* later = nullptr;
    std::thread([&] {
        later = AttachNativeThread(mono_get_root_domain());
        DetachNativeThread();
    }).join();
    EXPECT_NE(later, nullptr);
}

TEST(AttachedThreads, ThreadAttachedTwiceStaysAttachedUntilItsSecondDetach)
{
    std::thread([] {
        MonoThread* first = AttachNativeThread(mono_get_root_domain());
        MonoThread* second = AttachNativeThread(mono_get_root_domain());
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(first, second);
        EXPECT_TRUE(DetachNativeThread());
        // Still attached: managed code still runs on this thread.
        EXPECT_NE(mono_string_new(mono_get_root_domain(), "still attached"), nullptr);
        EXPECT_TRUE(DetachNativeThread());
        EXPECT_FALSE(DetachNativeThread());
    }).join();
}

TEST(AttachedThreads, SecondAttachFindsTheThreadsEntryBehindAFreedOne)
{
    // F takes the first entry and S the second; F leaves, then S attaches again:
    // it must count on its own entry, not also take the free first one.
    Gate fHolds, sHoldsOnce, sHoldsTwice, othersHold;
    std::thread f([&] {
        AttachNativeThread(mono_get_root_domain());
        fHolds.Arrive();
        DetachNativeThread();
    });
    fHolds.WaitForArrivals(1);
    bool sDetached[3] = {};
    std::thread s([&] {
        AttachNativeThread(mono_get_root_domain());
        sHoldsOnce.Arrive();
        AttachNativeThread(mono_get_root_domain());
        sHoldsTwice.Arrive();
        for (bool& detached : sDetached)
            detached = DetachNativeThread();
    });
    sHoldsOnce.WaitForArrivals(1);
    fHolds.Open();
    f.join();
    sHoldsOnce.Open();
    sHoldsTwice.WaitForArrivals(1);

    // S holds one entry, so the other three are free for three more threads.
    const int others = kMaxAttachedThreads - 1;
    bool attached[kMaxAttachedThreads] = {};
    std::vector<std::thread> holders;
    for (int i = 0; i < others; ++i)
    {
        holders.emplace_back([&, i] {
            attached[i] = AttachNativeThread(mono_get_root_domain()) != nullptr;
            othersHold.Arrive();
            DetachNativeThread();
        });
    }
    othersHold.WaitForArrivals(others);
    othersHold.Open();
    for (std::thread& holder : holders)
        holder.join();
    for (int i = 0; i < others; ++i)
        EXPECT_TRUE(attached[i]) << i;

    sHoldsTwice.Open();
    s.join();
    EXPECT_TRUE(sDetached[0]);
    EXPECT_TRUE(sDetached[1]);
    EXPECT_FALSE(sDetached[2]);
}

TEST(AttachedThreads, CollectorRunsWhileAnAttachedThreadWaitsInNativeCode)
{
    // The loading thread spends its life attached and waiting for work in native code.
    Gate gate;
    std::thread holder([&] {
        AttachNativeThread(mono_get_root_domain());
        gate.Arrive();
        DetachNativeThread();
    });
    gate.WaitForArrivals(1);

    // A collection that waits for the attached thread forever ends the program instead of the suite's time.
    std::atomic<bool> collected{false};
    std::thread watchdog([&collected] {
        for (int i = 0; i < 200 && !collected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!collected)
        {
            fprintf(stderr, "the collector waited 10 s for the attached thread\n");
            _exit(3);
        }
    });
    mono_gc_collect(mono_gc_max_generation());
    collected = true;
    watchdog.join();
    gate.Open();
    holder.join();
}
