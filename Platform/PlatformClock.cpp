/*
 * Supplies a nanosecond tick count from the monotonic clock or, when enabled, from a counter that
 * moves only by explicit advances. Readers use two atomics without a lock; the mutex guards just
 * the listener that each advance calls.
 */
#include "Platform/PlatformClock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace
{
    std::atomic<bool> s_VirtualEnabled{false};
    std::atomic<uint64_t> s_VirtualTicks{0};

    struct AdvanceListener
    {
        std::mutex mutex;
        PlatformClockAdvanceListener listener = nullptr;
        void* userData = nullptr;
    };
    AdvanceListener& GetAdvanceListener()
    {
        static AdvanceListener listener;
        return listener;
    }

    uint64_t RealTickCount()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // For example, 2 s and 5 ns give 2000000005 ticks.
        return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
    }
}

uint64_t PlatformGetTickCount()
{
    if (s_VirtualEnabled.load(std::memory_order_acquire))
        return s_VirtualTicks.load(std::memory_order_acquire);
    return RealTickCount();
}

bool PlatformGetTimeBase(PlatformTimeBase& timeBase)
{
    // Ticks are nanoseconds of the monotonic clock.
    timeBase.numerator = 1;
    timeBase.denominator = 1;
    return true;
}

void PlatformUseVirtualClock(bool enabled)
{
    // Enabling twice must not seed again, or the ticks advanced so far would be lost.
    if (enabled == s_VirtualEnabled.load())
        return;
    if (enabled)
        s_VirtualTicks.store(RealTickCount(), std::memory_order_release);
    // Set after the ticks: a reader that sees the flag also sees the seeded count.
    s_VirtualEnabled.store(enabled, std::memory_order_release);
}

void PlatformAdvanceVirtualClock(uint64_t ticks)
{
    s_VirtualTicks.fetch_add(ticks, std::memory_order_acq_rel);
    AdvanceListener& advance = GetAdvanceListener();
    // Held during the callback, so replacing the listener waits for a running one. The listener
    // must not advance the clock or set a listener itself, as the mutex is not recursive.
    std::lock_guard<std::mutex> lock(advance.mutex);
    if (advance.listener)
        advance.listener(advance.userData);
}

void PlatformSetVirtualClockAdvanceListener(PlatformClockAdvanceListener listener, void* userData)
{
    AdvanceListener& advance = GetAdvanceListener();
    std::lock_guard<std::mutex> lock(advance.mutex);
    advance.listener = listener;
    advance.userData = userData;
}

bool PlatformIsVirtualClockEnabled()
{
    return s_VirtualEnabled.load(std::memory_order_acquire);
}
