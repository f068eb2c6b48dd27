#pragma once
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// Registers a test program's class with no post-init or cleanup callbacks.
template<class T>
void RegisterTestClass()
{
    RegisterClassCallbacks(T::kClassID, &T::RegisterClass, nullptr, nullptr);
}

// Made by code as the engine does: factory, new instance ID, reset, name, wake-up mode 4.
template<class T>
T* NewObject(const char* name = nullptr)
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    if (name != nullptr)
        object->SetName(name);
    object->WakeUp(kWakeUpCreatedByCode);
    return object;
}
