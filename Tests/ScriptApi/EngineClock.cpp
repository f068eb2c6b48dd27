/*
 * Puts a single TimeManager on the virtual clock and lets C# tests move it on by milliseconds.
 * Installation has to come before the first step, which dereferences the manager created there.
 */
#include "EngineClock.h"

#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <memory>

namespace
{
    std::unique_ptr<TimeManager> s_Time;

    void EngineClock_Step(int milliseconds)
    {
        // Milliseconds become nanoseconds, 16 giving 16000000; widening before the multiplication
        // keeps steps above 2147 ms from overflowing an int.
        PlatformAdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000000);
        s_Time->Update();
    }
}

void InstallTestEngineClock()
{
    CreateInstanceMap();
    PlatformUseVirtualClock(true);
    s_Time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerTimeManager, s_Time.get());
    RegisterInternalCall("CorvidApiTests.EngineClock::Step", (const void*)&EngineClock_Step);
}

void RemoveTestEngineClock()
{
    // The table holds a raw pointer, so the entry is emptied before the manager is freed.
    SetManagerByIndex(kManagerTimeManager, nullptr);
    s_Time.reset();
}
