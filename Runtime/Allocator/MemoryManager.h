#pragma once
#include <cstddef>
#include <map>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/EngineString.h"

class BaseAllocator;
struct LowLevelAllocator;
class StackAllocator;
template<class UnderlyingAllocator> class TLSAllocator;
template<class LLAlloc> class CorvidDefaultAllocator;

// Routes every labelled allocation to one of a fixed set of allocators. Built
// once, on first use, and never destroyed. The tables are written only while
// it is built, so routing takes no lock.
class MemoryManager
{
public:
    enum { kMaxAllocators = 16, kOptionFailSilently = 1 };

    MemoryManager();

    void* Allocate(size_t size, int align, MemoryLabel label, int options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, int align, MemoryLabel label, int options, const char* file, int line);
    void Deallocate(void* ptr, MemoryLabel label);

    BaseAllocator* AllocatorForLabel(MemoryLabel label) const;
    BaseAllocator* AllocatorOwningPointer(const void* ptr) const;
    // AllocatorForLabel, with the temp forwarder replaced by the calling thread's arena.
    BaseAllocator* ServingAllocatorForLabel(MemoryLabel label) const;

    // The label's allocator where it is one of the manager's own heaps, else null.
    CorvidDefaultAllocator<LowLevelAllocator>* LabelHeap(MemoryLabel label) const
    {
        return unsigned(label) < unsigned(kMemoryLabelCount) ? m_LabelHeaps[label] : nullptr;
    }

    // The calling thread's arena where the label is a temporary one and the
    // thread has an arena, else null.
    StackAllocator* ArenaForLabel(MemoryLabel label) const;

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocator(int index) const { return m_Allocators[index]; }
    TLSAllocator<StackAllocator>* GetTempAllocator() const { return m_TempAllocator; }

    void DumpMemoryOverview(EngineString& text, MemoryLabel label) const;
    void ReportOutOfMemory(const void* result, size_t size, int align, MemoryLabel label, const char* file, int line) const;

    void CreateThreadTempAllocator(size_t capacity);
    void DestroyThreadTempAllocator();
    size_t GetThreadTempAllocatedBytes() const;

private:
    void AddAllocator(BaseAllocator* allocator);
    // The label table's entry, or the custom registry's for labels beyond it.
    BaseAllocator* TableAllocatorForLabel(MemoryLabel label) const;
    // The calling thread's arena; null when it has none (or one without memory).
    static StackAllocator* CurrentArena();
    BaseAllocator* CustomAllocatorForLabel(MemoryLabel label) const;
    void SetLabelAllocator(MemoryLabel label, BaseAllocator* allocator) { m_LabelAllocators[label] = allocator; }
    void SetLabelHeap(MemoryLabel label, CorvidDefaultAllocator<LowLevelAllocator>* heap);

    TLSAllocator<StackAllocator>* m_TempAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    int m_NumAllocators;
    BaseAllocator* m_LabelAllocators[kMemoryLabelCount];
    // The label's allocator again where it is one of the manager's own heaps, which
    // are then called by their type, without the virtual calls; else null.
    CorvidDefaultAllocator<LowLevelAllocator>* m_LabelHeaps[kMemoryLabelCount];
    std::map<MemoryLabel, BaseAllocator*> m_CustomAllocators;
};

MemoryManager& GetMemoryManagerInstance();

// The calling thread's temporary arena. Threads make one at entry and destroy it
// when their function returns; without one, temporary labels use the default heap.
void CreateThreadTempAllocator(size_t capacity);
void DestroyThreadTempAllocator();
size_t GetThreadTempAllocatedBytes();

enum
{
    kMainThreadTempAllocatorSize = 0x40000,
    kThreadTempAllocatorSize = 0x20000
};
