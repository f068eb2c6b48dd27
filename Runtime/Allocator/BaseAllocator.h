/*
 * Declares the calls that allocate, resize and free blocks and find a block's owner, with defaults
 * for the optional ones. An allocator that counts in the fields here passes each block's size and
 * overhead to RegisterAllocationStats, and the same two numbers to RegisterDeallocationStats when
 * it goes, and the getters read the totals. One that counts elsewhere overrides the getters, since
 * these fields then stay at zero.
 */
#pragma once
#include <cstddef>
#include <cstdint>

// The interface every allocator of the memory manager implements. The counters
// are plain fields for allocators used by one thread; allocators shared
// between threads keep counters of their own and answer the getters from them.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() {}

    virtual void* Allocate(size_t size, int align) = 0;
    // A null ptr acts as Allocate.
    virtual void* Reallocate(void* ptr, size_t size, int align) { return nullptr; }
    virtual void Deallocate(void* ptr) = 0;
    virtual bool Owns(const void* ptr) const = 0;
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedBytes() const { return m_TotalRequestedBytes; }
    virtual size_t GetAllocatedBytesWithOverhead() const { return m_TotalRequestedBytes + m_BookKeepingMemoryUsage; }
    virtual size_t GetReservedBytes() const { return m_TotalReservedMemory; }
    virtual size_t GetPeakAllocatedBytes() const { return m_PeakRequestedBytes; }
    virtual void FillUsedSizeHistogram(int* counts, int bucketCount) const {}
    virtual void FillFreeSizeHistogram(int* counts, int bucketCount) const {}
    virtual size_t GetBlockSize(const void* ptr) const { return 0; }
    virtual const void* GetAllocationHeader(const void* ptr) const { return nullptr; }
    virtual const char* GetAllocatorName() const { return m_Name; }

    virtual size_t GetBookKeepingBytes() const { return m_BookKeepingMemoryUsage; }
    virtual size_t GetNumberOfAllocations() const { return m_NumAllocations; }

    int32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // The peak follows requested bytes without overhead: adding 100 and 50, removing 100, then
    // adding 20 leaves a total of 70 and a peak of 150.
    void RegisterAllocationStats(size_t size, size_t overhead)
    {
        m_TotalRequestedBytes += size;
        m_BookKeepingMemoryUsage += overhead;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
        ++m_NumAllocations;
    }
    // The totals are unsigned, so a size larger than the one registered could wrap them to a huge
    // value.
    void RegisterDeallocationStats(size_t size, size_t overhead)
    {
        m_TotalRequestedBytes -= size;
        m_BookKeepingMemoryUsage -= overhead;
        --m_NumAllocations;
    }

    // Only the pointer is kept, so the string must outlive the allocator.
    const char* m_Name;
    int32_t m_AllocatorIdentifier;
    size_t m_TotalRequestedBytes;
    size_t m_TotalReservedMemory;
    size_t m_BookKeepingMemoryUsage;
    size_t m_PeakRequestedBytes;
    size_t m_NumAllocations;
};
