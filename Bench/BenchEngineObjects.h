#pragma once
#include <cstddef>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// An engine object of class T made and reset as data would make it.
template<class T>
T* MakeObject()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    return object;
}

// Every heap block, the standard containers' included, comes from the memory manager.
inline size_t LiveEngineAllocations()
{
    const MemoryManager& manager = GetMemoryManagerInstance();
    size_t live = 0;
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        live += manager.GetAllocator(i)->GetNumberOfAllocations();
    return live;
}
