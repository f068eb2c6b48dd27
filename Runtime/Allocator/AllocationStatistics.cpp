#include "Runtime/Allocator/AllocationStatistics.h"
#include <mutex>

constinit thread_local int t_AllocationSlot __attribute__((tls_model("initial-exec"))) = -1;

namespace
{
// Slots 1 up to 63, bit n for slot n; slot 0 is always shared.
std::mutex s_SlotMutex;
uint64_t s_FreeSlots = ~uint64_t(1);
std::atomic<int> s_SlotsInUse{1};

// Gives the thread's slot back when the thread ends; what the thread
// allocates or frees after that counts in the shared slot.
struct SlotLease
{
    ~SlotLease()
    {
        std::lock_guard<std::mutex> lock(s_SlotMutex);
        if (t_AllocationSlot > 0)
            s_FreeSlots |= uint64_t(1) << t_AllocationSlot;
        t_AllocationSlot = 0;
    }
};
}

int AssignAllocationSlot()
{
    {
        std::lock_guard<std::mutex> lock(s_SlotMutex);
        if (s_FreeSlots == 0)
        {
            t_AllocationSlot = 0;
            return 0;
        }
        int slot = __builtin_ctzll(s_FreeSlots);
        s_FreeSlots &= s_FreeSlots - 1;
        if (slot + 1 > s_SlotsInUse.load(std::memory_order_relaxed))
            s_SlotsInUse.store(slot + 1, std::memory_order_relaxed);
        t_AllocationSlot = slot;
    }
    static thread_local SlotLease lease;
    (void)lease;
    return t_AllocationSlot;
}

int GetAllocationSlotsInUse()
{
    return s_SlotsInUse.load(std::memory_order_relaxed);
}

size_t AllocationStatistics::Sum(std::atomic<size_t> Slot::*counter) const
{
    size_t sum = 0;
    for (int i = 0, used = GetAllocationSlotsInUse(); i < used; ++i)
        sum += (m_Slots[i].*counter).load(std::memory_order_relaxed);
    return sum;
}

void AllocationStatistics::RaisePeak()
{
    size_t total = GetRequestedBytes();
    size_t peak = m_Peak.load(std::memory_order_relaxed);
    while (intptr_t(total) > intptr_t(peak) && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}
