#include <gtest/gtest.h>
#include <memory>
#include "Platform/PlatformClock.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/WWW.h"
#include "Support/ScriptedWWW.h"

namespace
{
    int s_Resumed = 0;
    int s_CleanedUp = 0;
    void Resume(Object*, void*) { ++s_Resumed; }
    void CleanUp(void*) { ++s_CleanedUp; }
}

TEST(WaitForWWW, ResumesOnceTheDownloadIsDoneAndHoldsItMeanwhile)
{
    CreateInstanceMap();
    PlatformUseVirtualClock(true);
    auto time = std::make_unique<TimeManager>(kMemBaseObject, kCreationModeNormal);
    auto calls = std::make_unique<DelayedCallManager>(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerTimeManager, time.get());
    SetManagerByIndex(kManagerDelayedCallManager, calls.get());
    auto behaviour = std::make_unique<Object>(kMemBaseObject, kCreationModeNormal);
    AssignNewInstanceID(behaviour.get());
    auto frame = [&] {
        PlatformAdvanceVirtualClock(16000000);
        time->Update();
        calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    };
    frame();

    ScriptedWWW www;
    int userData = 7;
    WaitForWWW(&www, &Resume, behaviour.get(), &userData, &CleanUp);
    EXPECT_EQ(www.references, 1);
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(s_Resumed, 0) << "not before the next frame";
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(s_Resumed, 0);
    www.done = true;
    frame();
    EXPECT_EQ(s_Resumed, 1);
    EXPECT_EQ(s_CleanedUp, 1);
    EXPECT_EQ(www.references, 0) << "the wait let its reference go";
    frame();
    EXPECT_EQ(s_Resumed, 1) << "once";
    EXPECT_EQ(calls->GetCallCount(), 0u);

    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    PlatformUseVirtualClock(false);
}
