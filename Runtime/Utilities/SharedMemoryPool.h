#pragma once
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/MemoryPool.h"

// One block holds one node of a small list or tree keyed by a pointer: links and a
// colour word or two, and the record.
const int kSharedPoolBlockSize = 40;

// The process-wide pool of small nodes ("mempoolalloc", 32,768-byte bubbles, label
// PoolAlloc), made on first use. Main thread only.
MemoryPool& GetSharedMemoryPool20();

// A node allocator for std::list and std::set: a single node comes from the shared pool,
// anything larger from the labelled heap under the pool's label.
template<class T>
class SharedPoolAllocator
{
public:
    typedef T value_type;

    SharedPoolAllocator() = default;
    template<class U>
    SharedPoolAllocator(const SharedPoolAllocator<U>&) {}

    T* allocate(size_t count)
    {
        static_assert(sizeof(T) <= size_t(kSharedPoolBlockSize), "a node of this container does not fit the shared pool's blocks");
        return static_cast<T*>(count == 1 ? GetSharedMemoryPool20().Allocate(sizeof(T)) : CORVID_MALLOC(kMemPoolAlloc, count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1)
            GetSharedMemoryPool20().Deallocate(pointer);
        else
            LabeledFree(pointer, kMemPoolAlloc);
    }

    template<class U>
    bool operator==(const SharedPoolAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const SharedPoolAllocator<U>&) const { return false; }
};
