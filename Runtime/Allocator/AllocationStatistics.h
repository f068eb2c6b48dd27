#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Index of the calling thread's statistics slot: one of its own, from 1 up,
// while the thread lives; 0, the slot that threads share, once the slots run
// out or the thread is exiting.
extern constinit thread_local int t_AllocationSlot __attribute__((tls_model("initial-exec")));
int AssignAllocationSlot();
inline int CurrentAllocationSlot()
{
    int slot = t_AllocationSlot;
    return slot >= 0 ? slot : AssignAllocationSlot();
}
// One more than the highest slot index handed out so far.
int GetAllocationSlotsInUse();

// The counters of an allocator that many threads use at once. A thread adds
// to a slot of its own with plain stores, so counting costs no locked
// instruction and no cache line moves between threads; readers add the slots
// up. A slot may go below zero when its thread frees blocks that others made;
// the sum is right. The peak is raised whenever a thread's slot reaches a new
// high of its own, so on one thread it is exact and with several it can miss
// an overlap that no thread's own high marks.
class AllocationStatistics
{
public:
    enum { kSlotCount = 64 };

    void Add(size_t size, size_t overhead)
    {
        int index = CurrentAllocationSlot();
        Slot& slot = m_Slots[index];
        if (index == 0)
        {
            slot.requested.fetch_add(size, std::memory_order_relaxed);
            slot.bookkeeping.fetch_add(overhead, std::memory_order_relaxed);
            slot.count.fetch_add(1, std::memory_order_relaxed);
            RaisePeak();
            return;
        }
        size_t requested = slot.requested.load(std::memory_order_relaxed) + size;
        slot.requested.store(requested, std::memory_order_relaxed);
        slot.bookkeeping.store(slot.bookkeeping.load(std::memory_order_relaxed) + overhead, std::memory_order_relaxed);
        slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (intptr_t(requested) > intptr_t(slot.highest))
        {
            slot.highest = requested;
            RaisePeak();
        }
    }

    void Remove(size_t size, size_t overhead)
    {
        int index = CurrentAllocationSlot();
        Slot& slot = m_Slots[index];
        if (index == 0)
        {
            slot.requested.fetch_sub(size, std::memory_order_relaxed);
            slot.bookkeeping.fetch_sub(overhead, std::memory_order_relaxed);
            slot.count.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        slot.requested.store(slot.requested.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        slot.bookkeeping.store(slot.bookkeeping.load(std::memory_order_relaxed) - overhead, std::memory_order_relaxed);
        slot.count.store(slot.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

    size_t GetRequestedBytes() const { return Sum(&Slot::requested); }
    size_t GetBookKeepingBytes() const { return Sum(&Slot::bookkeeping); }
    size_t GetCount() const { return Sum(&Slot::count); }
    size_t GetPeakRequestedBytes() const { return m_Peak.load(std::memory_order_relaxed); }

private:
    struct alignas(64) Slot
    {
        std::atomic<size_t> requested{0};
        std::atomic<size_t> bookkeeping{0};
        std::atomic<size_t> count{0};
        // Only the slot's own thread reads and writes it; the shared slot leaves it unused.
        size_t highest = 0;
    };

    size_t Sum(std::atomic<size_t> Slot::*counter) const;
    void RaisePeak();

    Slot m_Slots[kSlotCount];
    std::atomic<size_t> m_Peak{0};
};
