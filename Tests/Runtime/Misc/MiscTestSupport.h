#pragma once
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Object.h"

// Made by code as the engine does: factory, new instance ID, reset, wake-up mode 4.
template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    object->WakeUp(kWakeUpCreatedByCode);
    return object;
}
