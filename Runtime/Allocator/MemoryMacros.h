/*
 * Ties labelled allocation to the source line that asks for it: the macros pass the file and line,
 * which an out-of-memory report prints.
 */
#pragma once
#include <cstddef>
#include <new>
#include "Runtime/Allocator/MemoryLabel.h"

// Labelled heap entry points of the memory manager. Options bit 0: fail silently.
void* LabeledAlloc(size_t size, int align, MemoryLabel label, int options, const char* file, int line);
void* LabeledAllocAligned16(size_t size, MemoryLabel label, const char* file, int line);
// A block with size 0 is freed and null returned; a null ptr allocates.
void* LabeledRealloc(void* ptr, size_t size, int align, MemoryLabel label, int options, const char* file, int line);
// The label says where to look first; if its allocator does not own the block, the others are
// searched.
void LabeledFree(void* ptr, MemoryLabel label);

#define CORVID_MALLOC(label, size) LabeledAlloc((size), 16, (label), 0, __FILE__, __LINE__)
#define CORVID_MALLOC_ALIGNED(label, size, align) LabeledAlloc((size), (align), (label), 0, __FILE__, __LINE__)
#define CORVID_REALLOC(label, ptr, size) LabeledRealloc((ptr), (size), 16, (label), 0, __FILE__, __LINE__)
#define CORVID_FREE(label, ptr) LabeledFree((ptr), (label))

// Labelled object construction: CORVID_NEW(Foo, kMemBaseObject)(args...).
template<class T>
inline void CorvidDelete(T* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    // The allocator needs the address it handed out, so a T that is a base class must lie at the
    // object's start.
    LabeledFree(ptr, label);
}
// Alignment is at least 16: a type aligned to 8 asks for 16, one aligned to 64 keeps 64.
#define CORVID_NEW(type, label) new (LabeledAlloc(sizeof(type), alignof(type) > 16 ? alignof(type) : 16, (label), 0, __FILE__, __LINE__)) type
#define CORVID_DELETE(ptr, label) CorvidDelete((ptr), (label))
