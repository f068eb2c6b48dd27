#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/AllocationStatistics.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/OwnedAddressMap.h"

// The general heap: every block carries an AllocationHeader, and the allocator
// records the addresses it handed out so Owns needs no header guesswork.
// Nothing here locks, so threads allocating at once do not wait for each
// other: the address records change bit by bit atomically, each thread counts
// in statistics of its own, and the raw heap has its own locking.
template<class LLAlloc>
class CorvidDefaultAllocator : public BaseAllocator
{
public:
    explicit CorvidDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, int align) override
    {
        if (size == 0 || size > AllocationHeader::kMaxSize)
            return nullptr;
        char* raw = static_cast<char*>(LLAlloc::Malloc(size + align + kHeaderSize - 1));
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
        char* raw = static_cast<char*>(LLAlloc::Realloc(static_cast<char*>(ptr) - kHeaderSize - oldPadding, size + slack));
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
        if (ptr == nullptr)
            return;
        const AllocationHeader* header = AllocationHeader::FromBlock(ptr);
        size_t padding = header->GetPadding();
        UnregisterBlock(ptr, header->GetSize(), header->GetAlignment());
        LLAlloc::Free(static_cast<char*>(ptr) - kHeaderSize - padding);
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
    enum { kHeaderSize = sizeof(AllocationHeader) };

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
};
