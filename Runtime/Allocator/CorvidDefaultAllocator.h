#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/OwnedAddressMap.h"
#include "Runtime/Threads/SpinLock.h"

// The general heap: every block carries an AllocationHeader, and the allocator
// records the addresses it handed out so Owns needs no header guesswork.
// Statistics and records are guarded by the allocator's own lock, a spin
// lock since its sections are a few instructions and nothing in them locks
// again; the raw heap calls happen outside it.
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
        std::lock_guard<SpinLock> lock(m_Lock);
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
        {
            std::lock_guard<SpinLock> lock(m_Lock);
            UnregisterBlock(ptr, oldSize, oldAlign);
        }
        // Room for the old padding too, so moving the data down stays inside the block.
        size_t slack = std::max(align, oldAlign) + kHeaderSize - 1;
        char* raw = static_cast<char*>(LLAlloc::Realloc(static_cast<char*>(ptr) - kHeaderSize - oldPadding, size + slack));
        if (raw == nullptr)
        {
            // The caller still owns the unchanged block; its tables are kept, so this cannot fail.
            std::lock_guard<SpinLock> lock(m_Lock);
            RegisterBlock(ptr, oldSize, oldAlign);
            return nullptr;
        }
        size_t newPadding = Padding(raw, align);
        if (newPadding != oldPadding)
            memmove(raw + kHeaderSize + newPadding, raw + kHeaderSize + oldPadding, std::min(oldSize, size));
        char* block = PlaceBlock(raw, size, align);
        {
            std::lock_guard<SpinLock> lock(m_Lock);
            if (RegisterBlock(block, size, align))
                return block;
        }
        return MoveToUnownedMemory(raw, block, size, align);
    }

    void Deallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return;
        const AllocationHeader* header = AllocationHeader::FromBlock(ptr);
        size_t padding = header->GetPadding();
        {
            std::lock_guard<SpinLock> lock(m_Lock);
            UnregisterBlock(ptr, header->GetSize(), header->GetAlignment());
        }
        LLAlloc::Free(static_cast<char*>(ptr) - kHeaderSize - padding);
    }

    // The address records need no lock to be read.
    bool Owns(const void* ptr) const override { return m_OwnedAddresses.Contains(ptr); }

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
        size_t tableBytes = m_OwnedAddresses.GetTableBytes();
        if (!m_OwnedAddresses.InsertSerialized(block))
            return false;
        RegisterAllocationStats(size, align + kHeaderSize - 1 + (m_OwnedAddresses.GetTableBytes() - tableBytes));
        return true;
    }

    void UnregisterBlock(const void* block, size_t size, int align)
    {
        // The tables stay for the next block in their window.
        m_OwnedAddresses.EraseSerialized(block);
        RegisterDeallocationStats(size, align + kHeaderSize - 1);
    }

    OwnedAddressMap m_OwnedAddresses;
    SpinLock m_Lock;
};
