/*
 * Registers the classes that animation benchmarks create, then initializes the class registry,
 * message identifiers and handler tables, so objects can be made afterwards.
 */
#pragma once
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/Support/RendererWorld.h"

// The classes the animation benchmarks make, registered once per program.
inline void RegisterAnimationBenchClasses()
{
    // The initializer of a local static runs on the first call alone, so repeated calls do not
    // register the classes twice.
    static const bool registered = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDAnimationClip, &AnimationClip::RegisterClass, nullptr, nullptr);
        RegisterRendererClasses();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)registered;
}
