/*
 * Keeps one process-wide count of reserved bytes that TryReserve raises and Release lowers.
 * Relaxed ordering is enough because the atomics guard only the numbers, not other data.
 */
#include "PlatformDependent/CommonWebPlugin/WebMemoryBudget.h"
#include <atomic>

namespace
{
    std::atomic<uint64_t> s_Limit{WebMemoryBudget::kDefaultLimit};
    std::atomic<uint64_t> s_InUse{0};
}

void WebMemoryBudget::SetLimit(uint64_t bytes)
{
    s_Limit.store(bytes, std::memory_order_relaxed);
}

uint64_t WebMemoryBudget::GetLimit()
{
    return s_Limit.load(std::memory_order_relaxed);
}

uint64_t WebMemoryBudget::GetInUse()
{
    return s_InUse.load(std::memory_order_relaxed);
}

bool WebMemoryBudget::TryReserve(uint64_t bytes)
{
    const uint64_t limit = GetLimit();
    uint64_t inUse = s_InUse.load(std::memory_order_relaxed);
    // A failed exchange reloads inUse, so the limit is tested again against the current count.
    do
    {
        // Subtracting instead of adding avoids overflow: with limit 100 and 30 bytes, inUse may be
        // at most 70.
        if (bytes > limit || inUse > limit - bytes)
            return false;
    } while (!s_InUse.compare_exchange_weak(inUse, inUse + bytes, std::memory_order_relaxed));
    return true;
}

void WebMemoryBudget::Release(uint64_t bytes)
{
    // Must match an earlier reservation, or the unsigned count would wrap.
    s_InUse.fetch_sub(bytes, std::memory_order_relaxed);
}
