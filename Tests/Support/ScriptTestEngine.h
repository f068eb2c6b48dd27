#pragma once
#include "PlatformDependent/iPhonePlayer/RegisterClasses.h"
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <string>

// The engine that C# tests and benchmarks run against: the engine's classes, the tag
// tables, the game-object utilities, a script manager with the engine module and one
// more module loaded, and the time and delayed-call managers on the virtual clock.
// Scripts step a frame through the internal call CorvidApiTests.EngineClock::Step
// (milliseconds): the clock moves on, the time manager runs a frame and due delayed
// calls run. Install after the managed runtime has started.
namespace ScriptTestEngine
{
struct Managers
{
    TimeManager* time = nullptr;
    DelayedCallManager* delayed = nullptr;
    MonoManager* scripts = nullptr;
};

inline Managers& Installed()
{
    static Managers managers;
    return managers;
}

inline void Step(int milliseconds)
{
    PlatformAdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000000);
    Installed().time->Update();
    Installed().delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
}

template<class T>
T* NewManager(ClassID classID, int index)
{
    T* manager = static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(index, manager);
    return manager;
}

// False when the module cannot be loaded.
inline bool Install(const std::string& moduleName)
{
    RegisterNativeClasses();
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    RegisterDefaultTagsAndLayers();
    InstallGameObjectUtilityServices();
    CreateInstanceMap();
    PlatformUseVirtualClock(true);

    Managers& m = Installed();
    m.time = NewManager<TimeManager>(kClassIDTimeManager, kManagerTimeManager);
    m.delayed = NewManager<DelayedCallManager>(kClassIDDelayedCallManager, kManagerDelayedCallManager);
    m.scripts = NewManager<MonoManager>(kClassIDMonoManager, kManagerMonoManager);
    m.scripts->GetAssemblyNames() = { "CorvidEngine.dll", "", moduleName };
    m.scripts->LoadAllScriptModules();
    RegisterInternalCall("CorvidApiTests.EngineClock::Step", (const void*)&Step);
    return m.scripts->GetLoadedModule(2) != nullptr;
}

inline void Remove()
{
    Managers& m = Installed();
    m.delayed->ClearAll();
    for (Object* manager : { static_cast<Object*>(m.scripts), static_cast<Object*>(m.delayed), static_cast<Object*>(m.time) })
        DestroyObjectNow(manager);
    SetManagerByIndex(kManagerMonoManager, nullptr);
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    m = Managers();
}
}
