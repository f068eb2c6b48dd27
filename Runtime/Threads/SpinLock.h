#pragma once
#include <atomic>
#include <sched.h>

// A lock for critical sections of a few dozen instructions that many threads
// enter at once (allocator statistics and address records): waiting spins on
// a read, then yields the processor, instead of sleeping in the kernel.
// Not recursive; meets the standard lockable requirements.
class SpinLock
{
public:
    void lock()
    {
        int spins = 0;
        while (m_Locked.exchange(true, std::memory_order_acquire))
        {
            while (m_Locked.load(std::memory_order_relaxed))
            {
                if (++spins > kSpinsBeforeYield)
                    sched_yield(); // the holder may have lost its processor
                else
                    __builtin_ia32_pause();
            }
        }
    }
    bool try_lock() { return !m_Locked.load(std::memory_order_relaxed) && !m_Locked.exchange(true, std::memory_order_acquire); }
    void unlock() { m_Locked.store(false, std::memory_order_release); }

private:
    enum { kSpinsBeforeYield = 64 };
    std::atomic<bool> m_Locked{false};
};
