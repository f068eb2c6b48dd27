#include "Runtime/Allocator/MemoryManager.h"
#include <atomic>
#include <cstdlib>
#include <new>
#include "Runtime/Allocator/AddressSanitizer.h"
#include "Runtime/Allocator/AllocationHeader.h"
#include "Runtime/Allocator/CorvidDefaultAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/StaticBumpAlloc.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
typedef CorvidDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef TLSAllocator<StackAllocator> TempAllocator;

template<class T, class... Args>
T* NewInStaticRegion(Args... args)
{
    return new (StaticBumpAlloc(sizeof(T))) T(args...);
}

enum { kHistogramBuckets = 29, kReportCapacity = 30720 };

// An out-of-memory report that itself runs out of memory must not report again.
thread_local bool t_ReportingOutOfMemory = false;
}

MemoryManager::MemoryManager()
    : m_TempAllocator(nullptr)
    , m_Allocators()
    , m_NumAllocators(0)
    , m_LabelAllocators()
    , m_LabelHeaps()
{
    m_TempAllocator = NewInStaticRegion<TempAllocator>("ALLOC_TEMP_THREAD");
    AddAllocator(m_TempAllocator);

    // The manager's heaps live as long as the process, so threads may keep blocks for them.
    DefaultAllocator* defaultAllocator = NewInStaticRegion<DefaultAllocator>("ALLOC_DEFAULT", true);
    AddAllocator(defaultAllocator);
    for (MemoryLabel label = 0; label < kMemoryLabelNamedCount; ++label)
        SetLabelHeap(label, defaultAllocator);
    for (MemoryLabel label = kMemoryLabelSeparator; label < kMemoryLabelCount; ++label)
        SetLabelAllocator(label, m_TempAllocator);

    BaseAllocator* newDelete = NewInStaticRegion<IphoneNewLabelAllocator>();
    AddAllocator(newDelete);
    SetLabelAllocator(kMemNewDeleteIndex, newDelete);

    DefaultAllocator* gameObject = NewInStaticRegion<DefaultAllocator>("ALLOC_GAMEOBJECT", true);
    AddAllocator(gameObject);
    SetLabelHeap(kMemBaseObjectIndex, gameObject);

    DefaultAllocator* gfx = NewInStaticRegion<DefaultAllocator>("ALLOC_GFX", true);
    AddAllocator(gfx);
    for (MemoryLabel label : { kMemDynamicGeometryIndex, kMemVertexDataIndex, kMemImmediateGeometryIndex, kMemGeometryIndex, kMemBatchedGeometryIndex, kMemTextureIndex })
        SetLabelHeap(label, gfx);

    DefaultAllocator* profiler = NewInStaticRegion<DefaultAllocator>("ALLOC_PROFILER", true);
    AddAllocator(profiler);
    for (MemoryLabel label : { kMemProfilerIndex, kMemMemoryProfilerIndex, kMemMemoryProfilerStringIndex })
        SetLabelHeap(label, profiler);
}

void MemoryManager::SetLabelHeap(MemoryLabel label, DefaultAllocator* heap)
{
    SetLabelAllocator(label, heap);
    m_LabelHeaps[label] = heap;
}

void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators < kMaxAllocators)
        m_Allocators[m_NumAllocators++] = allocator;
}

BaseAllocator* MemoryManager::CustomAllocatorForLabel(MemoryLabel label) const
{
    if (label == kMemoryLabelCount)
        return nullptr;
    std::map<MemoryLabel, BaseAllocator*>::const_iterator found = m_CustomAllocators.find(label);
    return found != m_CustomAllocators.end() ? found->second : nullptr;
}

BaseAllocator* MemoryManager::AllocatorForLabel(MemoryLabel label) const
{
    BaseAllocator* allocator = TableAllocatorForLabel(label);
    if (allocator != m_TempAllocator)
        return allocator;
    // Temporary memory of a thread without an arena comes from the default heap.
    return CurrentArena() != nullptr ? allocator : m_LabelAllocators[kMemDefaultIndex];
}

BaseAllocator* MemoryManager::ServingAllocatorForLabel(MemoryLabel label) const
{
    BaseAllocator* allocator = AllocatorForLabel(label);
    return allocator == m_TempAllocator ? TempAllocator::GetCurrentAllocator() : allocator;
}

BaseAllocator* MemoryManager::AllocatorOwningPointer(const void* ptr) const
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        if (m_Allocators[i]->Owns(ptr))
            return m_Allocators[i];
    }
    for (const auto& custom : m_CustomAllocators)
    {
        if (custom.second->Owns(ptr))
            return custom.second;
    }
    return nullptr;
}

inline BaseAllocator* MemoryManager::TableAllocatorForLabel(MemoryLabel label) const
{
    return label >= 0 && label < kMemoryLabelCount ? m_LabelAllocators[label] : CustomAllocatorForLabel(label);
}

inline StackAllocator* MemoryManager::ArenaForLabel(MemoryLabel label) const
{
    return unsigned(label) < unsigned(kMemoryLabelCount) && m_LabelAllocators[label] == m_TempAllocator ? CurrentArena() : nullptr;
}

inline StackAllocator* MemoryManager::CurrentArena()
{
    StackAllocator* arena = TempAllocator::GetCurrentAllocator();
    return arena != nullptr && arena->GetReservedBytes() != 0 ? arena : nullptr;
}

void* MemoryManager::Allocate(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    if (size == 0)
        return nullptr;
    void* result;
    if (DefaultAllocator* heap = LabelHeap(label))
        result = heap->Allocate(size, align);
    else if (BaseAllocator* allocator = TableAllocatorForLabel(label); allocator == m_TempAllocator)
    {
        // The arena is called by its own type, without the forwarder and the virtual call.
        StackAllocator* arena = CurrentArena();
        result = arena != nullptr ? arena->Allocate(size, align) : m_LabelAllocators[kMemDefaultIndex]->Allocate(size, align);
    }
    else
        result = allocator != nullptr ? allocator->Allocate(size, align) : nullptr;
    if (result == nullptr && !(options & kOptionFailSilently))
        ReportOutOfMemory(result, size, align, label, file, line);
    return result;
}

void* MemoryManager::Reallocate(void* ptr, size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    BaseAllocator* allocator = ServingAllocatorForLabel(label);
    if (ptr != nullptr && (allocator == nullptr || !allocator->Owns(ptr)))
    {
        allocator = AllocatorOwningPointer(ptr);
        if (allocator == nullptr)
            return realloc(ptr, size);
    }
    void* result = allocator != nullptr ? allocator->Reallocate(ptr, size, align) : nullptr;
    if (result == nullptr && !(options & kOptionFailSilently))
        ReportOutOfMemory(result, size, align, label, file, line);
    return result;
}

void MemoryManager::Deallocate(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    DefaultAllocator* heap = LabelHeap(label);
    if (heap != nullptr && heap->Owns(ptr))
    {
        heap->Deallocate(ptr);
        return;
    }
    BaseAllocator* allocator = TableAllocatorForLabel(label);
    if (allocator == m_TempAllocator)
    {
        StackAllocator* arena = CurrentArena();
        if (arena != nullptr && arena->Owns(ptr))
        {
            arena->Deallocate(ptr);
            return;
        }
        // Not the arena's: the default heap serves temporary labels on threads without one.
        allocator = m_LabelAllocators[kMemDefaultIndex];
    }
    if (allocator == nullptr || !allocator->Owns(ptr))
        allocator = AllocatorOwningPointer(ptr);
    if (allocator != nullptr)
        allocator->Deallocate(ptr);
    else
        free(ptr);
}

void MemoryManager::DumpMemoryOverview(EngineString& text, MemoryLabel label) const
{
    const BaseAllocator* labelAllocator = AllocatorForLabel(label);
    text += "Memory overview\n\n";
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        const BaseAllocator* allocator = m_Allocators[i];
        text += FormatEngineString("\n[ %s ] used: %uB | peak: %uB | reserved: %uB \n", allocator->GetAllocatorName(),
            unsigned(allocator->GetAllocatedBytes()), unsigned(allocator->GetPeakAllocatedBytes()), unsigned(allocator->GetReservedBytes()));
        if (allocator != labelAllocator)
            continue;
        int used[kHistogramBuckets] = {};
        int unused[kHistogramBuckets] = {};
        allocator->FillUsedSizeHistogram(used, kHistogramBuckets);
        allocator->FillFreeSizeHistogram(unused, kHistogramBuckets);
        text += FormatEngineString("%-15s|%10s|%10s|\n", "Size", "Num Used", "Num Free");
        for (int j = 0; j < kHistogramBuckets; ++j)
        {
            if (used[j] != 0 || unused[j] != 0)
                text += FormatEngineString("%7u-%-7u|%10u|%10u|\n", 1u << j, (1u << (j + 1)) - 1, unsigned(used[j]), unsigned(unused[j]));
        }
    }
}

void MemoryManager::ReportOutOfMemory(const void* result, size_t size, int align, MemoryLabel label, const char* file, int line) const
{
    if (result != nullptr || t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    {
        EngineString text{STLAllocator<char>(kMemMemoryProfilerStringTemp)};
        text.reserve(kReportCapacity);
        text += "Could not allocate memory: System out of memory!\n";
        text += FormatEngineString("Trying to allocate: %uB with %d alignment. MemoryLabel: %s\n", unsigned(size), align, GetMemoryLabelName(label));
        text += FormatEngineString("Allocation happend at: Line:%d in %s\n", line, file != nullptr ? file : "");
        DumpMemoryOverview(text, label);
        ConsolePrintf("%s", text.c_str());
        ReportLogMessage(text.c_str(), 0, "Runtime/Allocator/MemoryManager", 613, kLogModeFatal, 0, 0);
    }
    t_ReportingOutOfMemory = false;
}

void MemoryManager::CreateThreadTempAllocator(size_t capacity)
{
    if (m_TempAllocator->GetReservedBytes() != 0)
        return;
    m_TempAllocator->SetCurrentAllocator(new StackAllocator(capacity, "ALLOC_TEMP_THREAD"));
}

void MemoryManager::DestroyThreadTempAllocator()
{
    StackAllocator* arena = m_TempAllocator->GetCurrentAllocator();
    m_TempAllocator->SetCurrentAllocator(nullptr);
    delete arena;
}

size_t MemoryManager::GetThreadTempAllocatedBytes() const
{
    return m_TempAllocator->GetAllocatedBytes();
}

namespace
{
// The manager once built, for the fast paths to reach without the guard of a local static.
constinit std::atomic<MemoryManager*> s_Manager{nullptr};

inline MemoryManager& Manager()
{
    MemoryManager* manager = s_Manager.load(std::memory_order_acquire);
    return manager != nullptr ? *manager : GetMemoryManagerInstance();
}
}

MemoryManager& GetMemoryManagerInstance()
{
    // The label identifiers are constant-initialised, so they are in place before this.
    static MemoryManager* s_Instance = [] {
        MemoryManager* manager = NewInStaticRegion<MemoryManager>();
        s_Manager.store(manager, std::memory_order_release);
        return manager;
    }();
    return *s_Instance;
}

namespace
{
// Built while the program loads, before any other allocator, so the manager's
// own allocators take the first numbers.
MemoryManager& s_BuiltAtLoad = GetMemoryManagerInstance();
}

void CreateThreadTempAllocator(size_t capacity) { GetMemoryManagerInstance().CreateThreadTempAllocator(capacity); }
void DestroyThreadTempAllocator() { GetMemoryManagerInstance().DestroyThreadTempAllocator(); }
size_t GetThreadTempAllocatedBytes() { return GetMemoryManagerInstance().GetThreadTempAllocatedBytes(); }

namespace
{
// The paths past the thread's kept blocks, apart so that the fast paths save no registers for them.
__attribute__((noinline)) void* AllocateUncached(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    return Manager().Allocate(size, align, label, options, file, line);
}

__attribute__((noinline)) void FreeUncached(void* ptr, MemoryLabel label)
{
    Manager().Deallocate(ptr, label);
}
}

// Small blocks of the manager's heaps come from and go to the calling
// thread's kept blocks, and temporary blocks that fit the thread's arena are
// stacked and popped there, without leaving these functions.
void* LabeledAlloc(size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    if (MemoryManager* manager = s_Manager.load(std::memory_order_acquire))
    {
        if (DefaultAllocator* heap = manager->LabelHeap(label))
        {
            if (void* block = heap->AllocateKept(size, align))
                return block;
        }
        else if (StackAllocator* arena = manager->ArenaForLabel(label); arena != nullptr && size != 0)
        {
            if (void* block = arena->AllocateInArena(size, align))
                return block;
        }
    }
    return AllocateUncached(size, align, label, options, file, line);
}

void* LabeledAllocAligned16(size_t size, MemoryLabel label, const char* file, int line)
{
    return LabeledAlloc(size, 16, label, 0, file, line);
}

void* LabeledRealloc(void* ptr, size_t size, int align, MemoryLabel label, int options, const char* file, int line)
{
    // As realloc does: size 0 frees the block. A block of size 0 could not be freed on a
    // thread without an open cache.
    if (ptr != nullptr && size == 0)
    {
        LabeledFree(ptr, label);
        return nullptr;
    }
    return GetMemoryManagerInstance().Reallocate(ptr, size, align, label, options, file, line);
}

void LabeledFree(void* ptr, MemoryLabel label)
{
    if (MemoryManager* manager = s_Manager.load(std::memory_order_acquire))
    {
        if (DefaultAllocator* heap = manager->LabelHeap(label))
        {
            if (heap->Owns(ptr) && heap->KeepFreed(ptr))
                return;
        }
        else if (StackAllocator* arena = manager->ArenaForLabel(label); arena != nullptr && arena->FreeTopInArena(ptr))
            return;
    }
    FreeUncached(ptr, label);
}

#ifndef CORVID_TSAN
// The global operators use the C library heap as is, without headers, records
// or statistics, as label "NewDelete" would. They live in this file because it
// is linked whenever labelled allocation is: a sanitizer runtime brings weak
// operators of its own, and the linker would not pull a separate file just to
// replace those.
namespace
{
void* NewFromCHeap(size_t size, const char* file)
{
    if (size == 0)
        size = 4;
    void* ptr = malloc(size);
    if (ptr == nullptr)
        GetMemoryManagerInstance().ReportOutOfMemory(ptr, size, 16, kMemNewDeleteIndex, file, 0);
    return ptr;
}

// A new-expression may not yield null; the report is out by now.
void* NewFromCHeapOrAbort(size_t size, const char* file)
{
    void* ptr = NewFromCHeap(size, file);
    if (ptr == nullptr)
        abort();
    return ptr;
}

// A block of a labelled heap handed to delete still goes back to its
// allocator. Those blocks carry the header magic in the top bits of the word
// below them, where a C heap block has its chunk size, which never reaches
// those bits; so only a block showing the magic needs the owner search.
void DeleteToCHeap(void* ptr)
{
    if (ptr == nullptr)
        return;
#if CORVID_ADDRESS_SANITIZER
    // The sanitizer's heap keeps the word below a block to itself.
    LabeledFree(ptr, kMemNewDeleteIndex);
#else
    if (AllocationHeader::FromBlock(ptr)->m_Magic == AllocationHeader::kMagic)
        LabeledFree(ptr, kMemNewDeleteIndex);
    else
        free(ptr);
#endif
}
}

void* operator new(size_t size) { return NewFromCHeapOrAbort(size, "Overloaded New"); }
void* operator new[](size_t size) { return NewFromCHeapOrAbort(size, "Overloaded New[]"); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return NewFromCHeap(size, "Overloaded New"); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return NewFromCHeap(size, "Overloaded New[]"); }

void operator delete(void* ptr) noexcept { DeleteToCHeap(ptr); }
void operator delete[](void* ptr) noexcept { DeleteToCHeap(ptr); }
void operator delete(void* ptr, size_t) noexcept { DeleteToCHeap(ptr); }
void operator delete[](void* ptr, size_t) noexcept { DeleteToCHeap(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { DeleteToCHeap(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { DeleteToCHeap(ptr); }
#endif // a thread-sanitizer build keeps the runtime's operators, which watch the heap
