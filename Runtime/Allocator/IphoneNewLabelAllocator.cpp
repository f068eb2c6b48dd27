/*
 * Hands requests to malloc, realloc and free, and keeps the address records in step so that Owns
 * can answer by lookup alone.
 */
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include <cstdlib>
#include <malloc.h>

void* IphoneNewLabelAllocator::Allocate(size_t size, int align)
{
    void* ptr = malloc(size);
    if (ptr != nullptr)
        m_OwnedAddresses.Insert(ptr);
    return ptr;
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, int align)
{
    if (ptr == nullptr)
        return Allocate(size, align);
    // Forget the old address before the heap may hand it to another thread.
    m_OwnedAddresses.Erase(ptr);
    void* moved = realloc(ptr, size);
    // When realloc fails, the old block is untouched and still the caller's, so its address is
    // recorded again.
    m_OwnedAddresses.Insert(moved != nullptr ? moved : ptr);
    return moved;
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    // Erased before the free; afterwards another thread could already have recorded the same
    // address for a new block.
    m_OwnedAddresses.Erase(ptr);
    free(ptr);
}

bool IphoneNewLabelAllocator::Owns(const void* ptr) const
{
    return m_OwnedAddresses.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetBlockSize(const void* ptr) const
{
    return Owns(ptr) ? malloc_usable_size(const_cast<void*>(ptr)) : 0;
}
