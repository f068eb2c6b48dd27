#pragma once
#include <cstdint>

// One bound on the memory all live web streams and downloads hold together:
// decoder dictionaries and buffers, decoded body blocks and download buffers.
// Reserved before each allocation, released after its free; any thread.
class WebMemoryBudget
{
public:
    static constexpr uint64_t kDefaultLimit = 256ull << 20;

    static void SetLimit(uint64_t bytes);
    static uint64_t GetLimit();
    static uint64_t GetInUse();
    // False, reserving nothing, when the bytes would take the total past the limit.
    static bool TryReserve(uint64_t bytes);
    static void Release(uint64_t bytes);
};
