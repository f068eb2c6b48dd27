#pragma once
#include <initializer_list>
#include <vector>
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

// Destroys every live object of the classes and their subclasses but the one spared
// (a built-in object the program keeps), as a test's tear-down does.
inline void DestroyAllObjectsOf(std::initializer_list<ClassID> classes, const Object* spared = nullptr)
{
    for (ClassID classID : classes)
    {
        std::vector<Object*> objects;
        FindAllDerivedObjectPointers(classID, &objects, false);
        for (Object* object : objects)
            if (object != spared)
                DestroyObjectNow(object);
    }
}
