#pragma once
#include <cstddef>
#include <cstdint>

// The raw C heap under the default allocator and the arenas. Every block keeps
// its size in a 16-byte prefix so the result stays 16-aligned.
struct LowLevelAllocator
{
    enum { kPrefixSize = 16 };
    static void* Malloc(size_t size);
    static void* Realloc(void* ptr, size_t size);
    static void Free(void* ptr);
    static void* Calloc(size_t count, size_t elementSize);
};
