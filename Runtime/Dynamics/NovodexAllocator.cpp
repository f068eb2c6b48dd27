/*
 * Allocates and frees physics memory under one label, which must match in both.
 */
#include "Runtime/Dynamics/NovodexAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"

void* NovodexAllocator::Allocate(size_t size)
{
    return LabeledAlloc(size, 16, kMemDefault, 0, __FILE__, __LINE__);
}

void NovodexAllocator::Free(void* memory)
{
    LabeledFree(memory, kMemDefault);
}
