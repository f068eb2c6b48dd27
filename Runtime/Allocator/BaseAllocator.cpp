/*
 * Numbers allocators from one atomic counter, so those built on several threads at once get
 * different numbers, and starts their counters at zero.
 */
#include "Runtime/Allocator/BaseAllocator.h"
#include <atomic>

namespace
{
// Counts every allocator ever built, per-thread arenas included.
std::atomic<int32_t> s_NextAllocatorIdentifier{0};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
    , m_TotalRequestedBytes(0)
    , m_TotalReservedMemory(0)
    , m_BookKeepingMemoryUsage(0)
    , m_PeakRequestedBytes(0)
    , m_NumAllocations(0)
{
}
