/*
 * Lets code hold one allocator object while each thread is served by an allocator of its own. A
 * thread first registers its allocator with SetCurrentAllocator; from then on the overrides look
 * it up on each call and pass the arguments through unchanged. On a thread that registered none,
 * they return null, 0 or false, or do nothing.
 */
#pragma once
#include "Runtime/Allocator/BaseAllocator.h"

// Forwards to the calling thread's own allocator, kept in a thread-local
// variable (one forwarder exists per allocator type, so it is the type's).
// Its own counters stay 0; threads without an allocator own nothing and hold
// no bytes.
template<class UnderlyingAllocator>
class TLSAllocator : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name) : BaseAllocator(name) {}
    // Resets only the slot of the thread that runs the destructor; the slots of other threads keep
    // their pointers.
    ~TLSAllocator() override { t_Current = nullptr; }

    static UnderlyingAllocator* GetCurrentAllocator() { return t_Current; }
    // Stores the pointer without deleting the previous one, so the caller manages the lifetime of
    // both.
    static void SetCurrentAllocator(UnderlyingAllocator* allocator) { t_Current = allocator; }

    void* Allocate(size_t size, int align) override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->Allocate(size, align) : nullptr;
    }
    void* Reallocate(void* ptr, size_t size, int align) override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->Reallocate(ptr, size, align) : nullptr;
    }
    void Deallocate(void* ptr) override
    {
        // The block goes to the calling thread's allocator, whichever thread allocated it. Without
        // one the call does nothing.
        if (UnderlyingAllocator* alloc = GetCurrentAllocator())
            alloc->Deallocate(ptr);
    }
    bool Owns(const void* ptr) const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr && alloc->Owns(ptr);
    }
    size_t GetAllocatedBytes() const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->GetAllocatedBytes() : 0;
    }
    size_t GetAllocatedBytesWithOverhead() const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->GetAllocatedBytesWithOverhead() : 0;
    }
    size_t GetReservedBytes() const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->GetReservedBytes() : 0;
    }
    size_t GetBlockSize(const void* ptr) const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->GetBlockSize(ptr) : 0;
    }
    const void* GetAllocationHeader(const void* ptr) const override
    {
        UnderlyingAllocator* alloc = GetCurrentAllocator();
        return alloc != nullptr ? alloc->GetAllocationHeader(ptr) : nullptr;
    }

private:
    // Starts as null in each new thread, so Allocate returns null there until an allocator is set.
    static inline thread_local UnderlyingAllocator* t_Current = nullptr;
};
