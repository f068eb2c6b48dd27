#include "Runtime/Allocator/StaticBumpAlloc.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"

namespace
{
constexpr size_t RoundUp16(size_t size) { return (size + 15) & ~size_t(15); }

constexpr size_t kStaticRegionSize =
    RoundUp16(sizeof(MemoryManager)) +
    RoundUp16(sizeof(TLSAllocator<StackAllocator>)) +
    RoundUp16(sizeof(IphoneNewLabelAllocator)) +
    4 * RoundUp16(sizeof(CorvidDefaultAllocator<LowLevelAllocator>));

alignas(16) unsigned char s_StaticRegion[kStaticRegionSize];
size_t s_StaticRegionUsed = 0;
}

void* StaticBumpAlloc(size_t size)
{
    size_t end = s_StaticRegionUsed + RoundUp16(size);
    if (end > kStaticRegionSize)
        return nullptr;
    void* result = s_StaticRegion + s_StaticRegionUsed;
    s_StaticRegionUsed = end;
    return result;
}
