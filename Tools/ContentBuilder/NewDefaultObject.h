#pragma once
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

// A new object of the class with its default values, as the content is made; null
// when the class cannot be made.
template<class T>
T* NewDefaultObject(ClassID classID)
{
    Object* object = CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    if (object != nullptr)
        object->ResetToDefaults();
    return static_cast<T*>(object);
}
