/*
 * Brings up enough of the engine for C# tests and takes it down again. Installation fills the
 * class registry and message tables, creates the instance map, then creates three managers and
 * loads the script modules. The managers are shared through file-level pointers, which the step
 * call and the removal dereference, so both need a finished installation.
 */
#include "TestEngine.h"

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

namespace
{
    TimeManager* s_Time = nullptr;
    DelayedCallManager* s_Delayed = nullptr;
    MonoManager* s_Scripts = nullptr;

    void EngineClock_Step(int milliseconds)
    {
        PlatformAdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000000);
        // Time is updated after the clock has moved and before delayed calls run, so those calls
        // are handled within the new frame.
        s_Time->Update();
        s_Delayed->Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    template<class T>
    T* NewManager(ClassID classID, int index)
    {
        // The cast is unchecked, so the class ID has to belong to T. The object comes from the
        // registry, which must be ready by now.
        T* manager = static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        SetManagerByIndex(index, manager);
        return manager;
    }
}

bool InstallTestEngine()
{
    RegisterNativeClasses();
    InitializeClassRegistry();
    InitializeMessageIdentifiers();
    RunClassPostInitCallbacks();
    BuildMessageHandlerTables();
    RegisterDefaultTagsAndLayers();
    InstallGameObjectUtilityServices();
    // Managers are created as registered objects, so the instance map has to exist before the
    // first of them.
    CreateInstanceMap();
    PlatformUseVirtualClock(true);

    s_Time = NewManager<TimeManager>(kClassIDTimeManager, kManagerTimeManager);
    s_Delayed = NewManager<DelayedCallManager>(kClassIDDelayedCallManager, kManagerDelayedCallManager);
    s_Scripts = NewManager<MonoManager>(kClassIDMonoManager, kManagerMonoManager);
    s_Scripts->GetAssemblyNames() = { "CorvidEngine.dll", "", "CorvidApiTests.dll" };
    s_Scripts->LoadAllScriptModules();
    RegisterInternalCall("CorvidApiTests.EngineClock::Step", (const void*)&EngineClock_Step);
    // Index 2 is the position of CorvidApiTests.dll in the name list above; reordering that list
    // means changing this number. Failure to load the test module is reported as false.
    return s_Scripts->GetLoadedModule(2) != nullptr;
}

void RemoveTestEngine()
{
    // Pending calls are dropped first, while the script manager and the other managers still
    // exist.
    s_Delayed->ClearAll();
    for (Object* manager : { static_cast<Object*>(s_Scripts), static_cast<Object*>(s_Delayed), static_cast<Object*>(s_Time) })
        DestroyObjectNow(manager);
    // The table entries are emptied only after destruction, so they remain set while the managers
    // are being destroyed.
    SetManagerByIndex(kManagerMonoManager, nullptr);
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
}
