#pragma once
#include <cstdint>

// A memory label is an index into the fixed table of 147 label names:
// 0-72 named labels, 73 the separator, 74-146 the "Temp" twins (n + 74).
typedef int32_t MemoryLabel;

enum
{
    kMemoryLabelNamedCount = 73,
    kMemoryLabelSeparator = 73,
    kMemoryLabelTempOffset = 74,
    kMemoryLabelCount = 147
};

// Compile-time label numbers, for template arguments and constant tables:
// kMemDefaultIndex == 0 ... and kMemDefaultTempIndex == 74 ...
#define CORVID_MEMORY_LABEL(name) kMem##name##Index,
enum MemoryLabelIndex
{
#include "Runtime/Allocator/MemoryLabels.inc"
};
#undef CORVID_MEMORY_LABEL
#define CORVID_MEMORY_LABEL(name) kMem##name##TempIndex = int(kMem##name##Index) + int(kMemoryLabelTempOffset),
enum MemoryLabelTempIndex
{
#include "Runtime/Allocator/MemoryLabels.inc"
};
#undef CORVID_MEMORY_LABEL

// Label identifiers used by code: kMemDefault == 0 ... and kMemDefaultTemp == 74 ...
// They are globals filled once before the memory manager is built.
#define CORVID_MEMORY_LABEL(name) extern MemoryLabel kMem##name; extern MemoryLabel kMem##name##Temp;
#include "Runtime/Allocator/MemoryLabels.inc"
#undef CORVID_MEMORY_LABEL

// The label's name as printed in reports ("Custom" for labels from 147 up).
const char* GetMemoryLabelName(MemoryLabel label);
