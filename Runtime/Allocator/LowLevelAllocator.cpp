/*
 * Wraps the C heap so that callers hold pointers 16 bytes past the raw block, whose start stores
 * the requested size. FromRaw steps forward over that prefix, and Realloc and Free step back, so
 * they accept only pointers that came from here.
 */
#include "Runtime/Allocator/LowLevelAllocator.h"
#include <cstdlib>
#include <cstring>

namespace
{
void* FromRaw(void* raw, size_t size)
{
    if (raw == nullptr)
        return nullptr;
    *static_cast<size_t*>(raw) = size;
    return static_cast<char*>(raw) + LowLevelAllocator::kPrefixSize;
}
}

void* LowLevelAllocator::Malloc(size_t size)
{
    // Adding the prefix to a larger size would wrap around to a tiny request.
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromRaw(malloc(size + kPrefixSize), size);
}

void* LowLevelAllocator::Realloc(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return Malloc(size);
    if (size > SIZE_MAX - kPrefixSize)
        return nullptr;
    return FromRaw(realloc(static_cast<char*>(ptr) - kPrefixSize, size + kPrefixSize), size);
}

void LowLevelAllocator::Free(void* ptr)
{
    if (ptr != nullptr)
        free(static_cast<char*>(ptr) - kPrefixSize);
}

void* LowLevelAllocator::Calloc(size_t count, size_t elementSize)
{
    // Dividing tests the product without overflowing it, and the zero test comes first to avoid a
    // division by zero.
    if (elementSize != 0 && count > (SIZE_MAX - kPrefixSize) / elementSize)
        return nullptr;
    // The C heap knows when fresh pages are zero already and leaves them untouched.
    return FromRaw(calloc(1, count * elementSize + kPrefixSize), count * elementSize);
}
