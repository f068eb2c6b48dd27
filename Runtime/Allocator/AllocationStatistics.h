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

    struct alignas(64) Slot
    {
        std::atomic<size_t> requested{0};
        std::atomic<size_t> bookkeeping{0};
        std::atomic<size_t> count{0};
        // Only the slot's own thread reads and writes it; the shared slot leaves it unused.
        size_t highest = 0;
    };

    void Add(size_t size, size_t overhead)
    {
        int index = CurrentAllocationSlot();
        if (index != 0)
        {
            AddInOwnSlot(m_Slots[index], size, overhead);
            return;
        }
        Slot& shared = m_Slots[0];
        shared.requested.fetch_add(size, std::memory_order_relaxed);
        shared.bookkeeping.fetch_add(overhead, std::memory_order_relaxed);
        shared.count.fetch_add(1, std::memory_order_relaxed);
        RaisePeak();
    }

    void Remove(size_t size, size_t overhead)
    {
        int index = CurrentAllocationSlot();
        if (index != 0)
        {
            RemoveInOwnSlot(m_Slots[index], size, overhead);
            return;
        }
        Slot& shared = m_Slots[0];
        shared.requested.fetch_sub(size, std::memory_order_relaxed);
        shared.bookkeeping.fetch_sub(overhead, std::memory_order_relaxed);
        shared.count.fetch_sub(1, std::memory_order_relaxed);
    }

    // The calling thread's own slot, for callers that keep it at hand while
    // the thread lives; null when the thread counts in the shared one.
    Slot* OwnSlot()
    {
        int index = CurrentAllocationSlot();
        return index != 0 ? &m_Slots[index] : nullptr;
    }

    // Counting in a slot of the calling thread's own: plain stores.
    void AddInOwnSlot(Slot& slot, size_t size, size_t overhead)
    {
        size_t requested = slot.requested.load(std::memory_order_relaxed) + size;
        slot.requested.store(requested, std::memory_order_relaxed);
        slot.bookkeeping.store(slot.bookkeeping.load(std::memory_order_relaxed) + overhead, std::memory_order_relaxed);
        slot.count.store(slot.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (__builtin_expect(intptr_t(requested) > intptr_t(slot.highest), 0))
        {
            slot.highest = requested;
            RaisePeak();
        }
    }
    static void RemoveInOwnSlot(Slot& slot, size_t size, size_t overhead)
    {
        slot.requested.store(slot.requested.load(std::memory_order_relaxed) - size, std::memory_order_relaxed);
        slot.bookkeeping.store(slot.bookkeeping.load(std::memory_order_relaxed) - overhead, std::memory_order_relaxed);
        slot.count.store(slot.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

    size_t GetRequestedBytes() const { return Sum(&Slot::requested); }
    size_t GetBookKeepingBytes() const { return Sum(&Slot::bookkeeping); }
    size_t GetCount() const { return Sum(&Slot::count); }
    size_t GetPeakRequestedBytes() const { return m_Peak.load(std::memory_order_relaxed); }

private:
    size_t Sum(std::atomic<size_t> Slot::*counter) const;
    void RaisePeak();

    Slot m_Slots[kSlotCount];
    std::atomic<size_t> m_Peak{0};
};
