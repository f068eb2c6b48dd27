#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineTime.h"

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

// The time manager's active record is the fixed step's during the fixed-step loop,
// so FixedUpdate reads the fixed time and step through the same calls.
namespace
{
    float Time_get_time()
    {
        return static_cast<float>(GetTimeManager().GetCurTime());
    }

    float Time_get_deltaTime()
    {
        return GetTimeManager().GetDeltaTime();
    }

    float Time_get_fixedDeltaTime()
    {
        return GetTimeManager().GetFixedDeltaTime();
    }

    int Time_get_frameCount()
    {
        return GetTimeManager().GetFrameCount();
    }

    float Time_get_realtimeSinceStartup()
    {
        return static_cast<float>(GetTimeManager().GetRealtimeSinceStartup());
    }
}

void RegisterTimeBindings()
{
    RegisterInternalCall("CorvidEngine.Time::get_time", (const void*)&Time_get_time);
    RegisterInternalCall("CorvidEngine.Time::get_deltaTime", (const void*)&Time_get_deltaTime);
    RegisterInternalCall("CorvidEngine.Time::get_fixedDeltaTime", (const void*)&Time_get_fixedDeltaTime);
    RegisterInternalCall("CorvidEngine.Time::get_frameCount", (const void*)&Time_get_frameCount);
    RegisterInternalCall("CorvidEngine.Time::get_realtimeSinceStartup", (const void*)&Time_get_realtimeSinceStartup);
}
