#pragma once
#include <cstddef>

// The static region that holds the memory manager and its six allocators,
// which exist before heap routing does. Returns the current position and
// advances it by size rounded up to 64; null once the region is used up.
void* StaticBumpAlloc(size_t size);
