/*
 * Hands out consecutive pieces of one fixed static buffer by moving an offset forward; there is no
 * way to give a piece back.
 */
#include "Runtime/Allocator/StaticBumpAlloc.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"

namespace
{
// Every object starts on a 64-byte boundary: the allocators keep per-thread
// statistics slots aligned to cache lines.
constexpr size_t kStaticAlignment = 64;
// The mask works because 64 is a power of two: 1 becomes 64, 64 stays 64 and 65 becomes 128.
constexpr size_t RoundUp(size_t size) { return (size + kStaticAlignment - 1) & ~(kStaticAlignment - 1); }

constexpr size_t kStaticRegionSize =
    RoundUp(sizeof(MemoryManager)) +
    RoundUp(sizeof(TLSAllocator<StackAllocator>)) +
    RoundUp(sizeof(IphoneNewLabelAllocator)) +
    4 * RoundUp(sizeof(CorvidDefaultAllocator<LowLevelAllocator>));

alignas(kStaticAlignment) unsigned char s_StaticRegion[kStaticRegionSize];
size_t s_StaticRegionUsed = 0;
}

void* StaticBumpAlloc(size_t size)
{
    size_t end = s_StaticRegionUsed + RoundUp(size);
    // A refused request leaves the offset unchanged, so a later, smaller one can still fit.
    if (end > kStaticRegionSize)
        return nullptr;
    void* result = s_StaticRegion + s_StaticRegionUsed;
    s_StaticRegionUsed = end;
    return result;
}
