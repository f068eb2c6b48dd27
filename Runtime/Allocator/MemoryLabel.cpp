#include "Runtime/Allocator/MemoryLabel.h"

// Constant-initialised at load time, so the identifiers hold their numbers
// even for allocations made before any static constructor has run.
#define CORVID_MEMORY_LABEL(name) MemoryLabel kMem##name = kMem##name##Index; MemoryLabel kMem##name##Temp = kMem##name##TempIndex;
#include "Runtime/Allocator/MemoryLabels.inc"
#undef CORVID_MEMORY_LABEL

namespace
{
const char* const kMemoryLabelNames[kMemoryLabelCount] =
{
#define CORVID_MEMORY_LABEL(name) #name,
#include "Runtime/Allocator/MemoryLabels.inc"
#undef CORVID_MEMORY_LABEL
    "MemLabelSeperator",
#define CORVID_MEMORY_LABEL(name) #name "Temp",
#include "Runtime/Allocator/MemoryLabels.inc"
#undef CORVID_MEMORY_LABEL
};
}

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label < 0 || label >= kMemoryLabelCount)
        return "Custom";
    return kMemoryLabelNames[label];
}
