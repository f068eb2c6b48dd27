#pragma once
#include <alloca.h>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

// Short-lived arrays for the duration of a function: n elements of size s
// need n x s + 15 bytes; below 2000 they live on the stack, otherwise on the
// heap under the caller's temporary label. Either way the array starts at the
// first 16-byte aligned address. Not for loops: stack memory is released only
// when the function returns.
enum { kTempArrayHeapThreshold = 2000 };

// A size that does not fit saturates, so the heap refuses it with its report.
inline size_t TempArrayBytes(size_t count, size_t elementSize)
{
    if (count == 0)
        return 0;
    size_t bytes;
    if (__builtin_mul_overflow(count, elementSize, &bytes) || __builtin_add_overflow(bytes, size_t(15), &bytes))
        return SIZE_MAX;
    return bytes;
}

inline void* AlignTempArray(void* memory)
{
    return memory != nullptr ? reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory) + 15) & ~uintptr_t(15)) : nullptr;
}

// Holds the heap memory of a large temporary array until the scope ends.
class TempArrayHeapBlock
{
public:
    TempArrayHeapBlock(size_t bytes, MemoryLabel label, const char* file, int line)
        : m_Memory(bytes >= kTempArrayHeapThreshold ? LabeledAlloc(bytes, 16, label, 0, file, line) : nullptr), m_Label(label) {}
    ~TempArrayHeapBlock() { LabeledFree(m_Memory, m_Label); }
    TempArrayHeapBlock(const TempArrayHeapBlock&) = delete;
    TempArrayHeapBlock& operator=(const TempArrayHeapBlock&) = delete;

    static bool OnHeap(size_t bytes) { return bytes >= kTempArrayHeapThreshold; }
    void* Get() const { return m_Memory; }

private:
    void* m_Memory;
    MemoryLabel m_Label;
};

// CORVID_TEMP_ARRAY(float, weights, count, kMemAnimationTemp) declares float* weights
// (null when count is 0).
#define CORVID_TEMP_ARRAY(type, name, count, label) \
    const size_t name##TempBytes_ = TempArrayBytes((count), sizeof(type)); \
    TempArrayHeapBlock name##TempHeap_(name##TempBytes_, (label), __FILE__, __LINE__); \
    type* name = static_cast<type*>(AlignTempArray(TempArrayHeapBlock::OnHeap(name##TempBytes_) ? name##TempHeap_.Get() \
        : (name##TempBytes_ != 0 ? alloca(name##TempBytes_) : nullptr)))
