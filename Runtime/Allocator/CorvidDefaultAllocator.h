#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/AddressSanitizer.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/AllocationStatistics.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/OwnedAddressMap.h"
#include "Runtime/Utilities/LogAssert.h"

// The general heap: every block carries an AllocationHeader, and the allocator
// records the addresses it handed out so Owns needs no header guesswork.
// Nothing here locks, so threads allocating at once do not wait for each
// other: the address records change bit by bit atomically, each thread counts
// in statistics of its own, and the raw heap has its own locking.
//
// An allocator that lives as long as the process may let each thread keep a
// few freed small blocks of 16-byte alignment for its next allocations of the
// same size class, as the C heap does with its own per-thread caches: such a
// block keeps its address record, so reusing it costs neither a heap call nor
// a locked instruction. A thread's kept blocks go back to the heap when it ends.
template<class LLAlloc>
class CorvidDefaultAllocator final : public BaseAllocator
{
public:
    explicit CorvidDefaultAllocator(const char* name, bool keepsThreadCaches = false)
        : BaseAllocator(name), m_CacheIndex(keepsThreadCaches ? ClaimCacheIndex(this) : -1) {}

    void* Allocate(size_t size, int align) override
    {
        if (void* block = AllocateKept(size, align))
            return block;
        if (size == 0 || size > AllocationHeader::kMaxSize)
            return nullptr;
        char* raw = static_cast<char*>(LLAlloc::Malloc(RawSize(size, align)));
        if (raw == nullptr)
            return nullptr;
        char* block = PlaceBlock(raw, size, align);
        if (!RegisterBlock(block, size, align))
        {
            LLAlloc::Free(raw);
            return nullptr;
        }
        return block;
    }

    // The fast paths, inline for the memory manager. A block the calling
    // thread kept for the size's class, or null.
    __attribute__((always_inline)) void* AllocateKept(size_t size, int align)
    {
        if (!UsesThreadCaches() || align != kCacheAlignment || size - 1 >= kMaxCachedSize)
            return nullptr;
        ThreadCache& cache = t_Caches[m_CacheIndex];
        char* block = cache.Pop(CacheClass(size));
        if (block == nullptr)
            return nullptr;
        AllocationHeader::FromBlock(block)->Reuse(size);
        m_Statistics.AddInOwnSlot(*cache.slot, size, kCachedOverhead);
        return block;
    }

    // Keeps a live block of this allocator for the calling thread's next
    // allocations; false when it does not fit the thread's cache.
    __attribute__((always_inline)) bool KeepFreed(void* ptr)
    {
        if (!UsesThreadCaches())
            return false;
        AllocationHeader* header = AllocationHeader::FromBlock(ptr);
        const uint64_t word = header->GetWord();
        // Live, 16-aligned and of a cached size (the size's high part is then 0).
        if ((word >> 48) != AllocationHeader::WordTop(AllocationHeader::kMagic, kCacheAlignmentBits) || uint32_t(word) > (kMaxCachedSize << 1 | 1))
            return false;
        const size_t size = uint32_t(word) >> 1;
        ThreadCache& cache = t_Caches[m_CacheIndex];
        if (!cache.Push(static_cast<char*>(ptr), CacheClass(size)))
            return false;
        header->SetWord(AllocationHeader::WithMagic(word, kKeptMagic));
        m_Statistics.RemoveInOwnSlot(*cache.slot, size, kCachedOverhead);
        return true;
    }

    void* Reallocate(void* ptr, size_t size, int align) override
    {
        if (ptr == nullptr)
            return Allocate(size, align);
        if (size > AllocationHeader::kMaxSize)
            return nullptr;
        const AllocationHeader* header = AllocationHeader::FromBlock(ptr);
        size_t oldSize = header->GetSize();
        size_t oldPadding = header->GetPadding();
        int oldAlign = header->GetAlignment();
        // The old address stops being ours before the heap can hand its memory
        // to another thread, whose new block there must keep its record.
        UnregisterBlock(ptr, oldSize, oldAlign);
        // Room for the old padding too, so moving the data down stays inside the block.
        size_t slack = std::max(align, oldAlign) + kHeaderSize - 1;
        char* raw = static_cast<char*>(LLAlloc::Realloc(static_cast<char*>(ptr) - kHeaderSize - oldPadding, RawSize(size, align) - (align + kHeaderSize - 1) + slack));
        if (raw == nullptr)
        {
            // The caller still owns the unchanged block; its tables are kept, so this cannot fail.
            RegisterBlock(ptr, oldSize, oldAlign);
            return nullptr;
        }
        size_t newPadding = Padding(raw, align);
        if (newPadding != oldPadding)
            memmove(raw + kHeaderSize + newPadding, raw + kHeaderSize + oldPadding, std::min(oldSize, size));
        char* block = PlaceBlock(raw, size, align);
        if (RegisterBlock(block, size, align))
            return block;
        return MoveToUnownedMemory(raw, block, size, align);
    }

    void Deallocate(void* ptr) override
    {
        if (ptr == nullptr || KeepFreed(ptr))
            return;
        DeallocateUncached(ptr);
    }

    bool Owns(const void* ptr) const override { return m_OwnedAddresses.Contains(ptr); }

    // The address tables count as bookkeeping.
    size_t GetAllocatedBytes() const override { return m_Statistics.GetRequestedBytes(); }
    size_t GetAllocatedBytesWithOverhead() const override { return GetAllocatedBytes() + GetBookKeepingBytes(); }
    size_t GetPeakAllocatedBytes() const override { return m_Statistics.GetPeakRequestedBytes(); }
    size_t GetBookKeepingBytes() const override { return m_Statistics.GetBookKeepingBytes() + m_OwnedAddresses.GetTableBytes(); }
    size_t GetNumberOfAllocations() const override { return m_Statistics.GetCount(); }

    size_t GetBlockSize(const void* ptr) const override { return AllocationHeader::FromBlock(ptr)->GetSize(); }
    const void* GetAllocationHeader(const void* ptr) const override { return ptr; }

private:
    enum
    {
        kHeaderSize = sizeof(AllocationHeader),
        // The header magic of a block a thread keeps for reuse.
        kKeptMagic = 0x0DE,
        kCacheAlignment = 16,
        kCacheAlignmentBits = 4,
        kCachedOverhead = kCacheAlignment + kHeaderSize - 1,
        kCacheClassBytes = 16,
        kCacheClassCount = 64,
        kMaxCachedSize = kCacheClassCount * kCacheClassBytes,
        kBlocksPerClass = 16,
        kCacheBytesPerThread = 64 * 1024,
        kMaxCachingAllocators = 4
    };

    // One thread's kept blocks for one allocator: a list per size class,
    // linked through the blocks' first words. It takes blocks only while it
    // has room left, which it gets when opened: never before, none once closed.
    struct ThreadCache
    {
        char* heads[kCacheClassCount + 1];
        uint8_t counts[kCacheClassCount + 1];
        size_t room;
        // The thread's own statistics slot of the allocator, set when opened.
        AllocationStatistics::Slot* slot;

        char* Pop(int sizeClass)
        {
            char* block = heads[sizeClass];
            if (block == nullptr)
                return nullptr;
            heads[sizeClass] = *reinterpret_cast<char**>(block);
            --counts[sizeClass];
            room += sizeClass * kCacheClassBytes;
            return block;
        }
        bool Push(char* block, int sizeClass)
        {
            const size_t bytes = sizeClass * kCacheClassBytes;
            if (counts[sizeClass] == kBlocksPerClass || room < bytes)
                return false;
            *reinterpret_cast<char**>(block) = heads[sizeClass];
            heads[sizeClass] = block;
            ++counts[sizeClass];
            room -= bytes;
            return true;
        }
    };

    // Empties the thread's caches into the heap when the thread ends; blocks
    // freed after that go to the heap at once.
    struct CacheLease
    {
        ~CacheLease()
        {
            t_CacheState = kCachesClosed;
            for (int i = 0; i < kMaxCachingAllocators; ++i)
            {
                CorvidDefaultAllocator* owner = s_CachingAllocators[i].load(std::memory_order_acquire);
                ThreadCache& cache = t_Caches[i];
                for (int sizeClass = 1; owner != nullptr && sizeClass <= kCacheClassCount; ++sizeClass)
                {
                    while (char* block = cache.Pop(sizeClass))
                        owner->ReleaseBlock(block, 0, 0);
                }
                cache.room = 0;
            }
        }
    };
    enum { kCachesUnused, kCachesOpen, kCachesClosed };

    bool UsesThreadCaches() const
    {
#if CORVID_ADDRESS_SANITIZER
        // The sanitizer's heap must see every free to catch use after it.
        return false;
#else
        return m_CacheIndex >= 0;
#endif
    }

    // Opens the calling thread's cache of this allocator when it has none
    // yet; false when the thread cannot keep blocks (it is ending, or it has
    // no statistics slot of its own).
    bool OpenThreadCache()
    {
        if (t_CacheState == kCachesClosed)
            return false;
        ThreadCache& cache = t_Caches[m_CacheIndex];
        if (cache.slot != nullptr)
            return true;
        // The slot is taken before the lease, so it outlives the lease's emptying.
        AllocationStatistics::Slot* slot = m_Statistics.OwnSlot();
        if (slot == nullptr)
            return false;
        if (t_CacheState == kCachesUnused)
        {
            static thread_local CacheLease lease;
            (void)lease;
            t_CacheState = kCachesOpen;
        }
        cache.slot = slot;
        cache.room = kCacheBytesPerThread;
        return true;
    }

    // Freeing a block that the thread cache did not take.
    __attribute__((noinline)) void DeallocateUncached(void* ptr)
    {
        AllocationHeader* header = AllocationHeader::FromBlock(ptr);
        if (header->m_Magic == kKeptMagic)
        {
            ReportLogMessage("Freeing a block that is already free", 0, "Runtime/Allocator/CorvidDefaultAllocator", 0, kLogModeError, 0);
            return;
        }
        if (UsesThreadCaches() && t_Caches[m_CacheIndex].slot == nullptr && OpenThreadCache() && KeepFreed(ptr))
            return;
        ReleaseBlock(ptr, header->GetSize(), header->GetAlignment());
    }

    static int CacheClass(size_t size) { return int((size + kCacheClassBytes - 1) / kCacheClassBytes); }
    static bool IsCacheable(size_t size, int align) { return align == kCacheAlignment && size <= kMaxCachedSize; }

    // What the raw heap gives a block: blocks that a thread cache may hold
    // have room for any size of their class.
    size_t RawSize(size_t size, int align) const
    {
        if (m_CacheIndex >= 0 && IsCacheable(size, align))
            size = CacheClass(size) * kCacheClassBytes;
        return size + align + kHeaderSize - 1;
    }

    static int ClaimCacheIndex(CorvidDefaultAllocator* allocator)
    {
        for (int i = 0; i < kMaxCachingAllocators; ++i)
        {
            CorvidDefaultAllocator* expected = nullptr;
            if (s_CachingAllocators[i].compare_exchange_strong(expected, allocator, std::memory_order_acq_rel))
                return i;
        }
        return -1;
    }

    // Gives a block back to the raw heap; size 0 leaves the statistics alone.
    void ReleaseBlock(void* ptr, size_t size, int align)
    {
        size_t padding = AllocationHeader::FromBlock(ptr)->GetPadding();
        m_OwnedAddresses.Erase(ptr);
        if (size != 0)
            m_Statistics.Remove(size, align + kHeaderSize - 1);
        LLAlloc::Free(static_cast<char*>(ptr) - kHeaderSize - padding);
    }

    static size_t Padding(const char* raw, int align)
    {
        return (align - 1) - ((reinterpret_cast<uintptr_t>(raw) + kHeaderSize - 1) & (align - 1));
    }

    char* PlaceBlock(char* raw, size_t size, int align)
    {
        size_t padding = Padding(raw, align);
        char* block = raw + padding + kHeaderSize;
        AllocationHeader::FromBlock(block)->Set(size, padding, m_AllocatorIdentifier, align);
        return block;
    }

    // A moved block that cannot be recorded becomes plain C heap memory, which
    // is where the memory manager sends the blocks nobody owns. Null (the data
    // lost) only when the C heap is exhausted as well.
    static void* MoveToUnownedMemory(char* raw, const char* block, size_t size, int align)
    {
        void* unowned = nullptr;
        if (posix_memalign(&unowned, std::max<size_t>(align, sizeof(void*)), size) != 0)
            unowned = nullptr;
        if (unowned != nullptr)
            memcpy(unowned, block, size);
        LLAlloc::Free(raw);
        return unowned;
    }

    bool RegisterBlock(const void* block, size_t size, int align)
    {
        if (!m_OwnedAddresses.Insert(block))
            return false;
        m_Statistics.Add(size, align + kHeaderSize - 1);
        return true;
    }

    void UnregisterBlock(const void* block, size_t size, int align)
    {
        // The tables stay for the next block in their window.
        m_OwnedAddresses.Erase(block);
        m_Statistics.Remove(size, align + kHeaderSize - 1);
    }

    OwnedAddressMap m_OwnedAddresses;
    AllocationStatistics m_Statistics;
    int m_CacheIndex;

    static inline std::atomic<CorvidDefaultAllocator*> s_CachingAllocators[kMaxCachingAllocators] = {};
    static inline constinit thread_local ThreadCache t_Caches[kMaxCachingAllocators] __attribute__((tls_model("initial-exec"))) = {};
    static inline constinit thread_local int t_CacheState __attribute__((tls_model("initial-exec"))) = kCachesUnused;
};
