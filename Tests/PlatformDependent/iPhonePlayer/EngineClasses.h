#pragma once
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Runtime/BaseClasses/ClassRegistry.h"

// The engine's own classes, registered once for the program.
inline void RegisterEngineClassesOnce()
{
    static const bool registered = [] {
        RegisterNativeClasses();
        InitializeClassRegistry();
        return true;
    }();
    (void)registered;
}
