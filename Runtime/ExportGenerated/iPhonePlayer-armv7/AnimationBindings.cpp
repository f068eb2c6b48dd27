#include "Runtime/ExportGenerated/iPhonePlayer-armv7/AnimationBindings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Mono/MainThreadQueue.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

namespace
{
    void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
    {
        AnimationCurve* curve = CORVID_NEW(AnimationCurve, kMemAnimation)();
        if (keys != nullptr)
            curve->SetKeys(mono_array_addr(keys, Keyframe, 0), mono_array_length(keys));
        FirstFieldOf<AnimationCurve*>(self) = curve;
    }

    // Finaliser thread: the curve is no longer reachable from anywhere else.
    void AnimationCurve_Cleanup(MonoObject* self)
    {
        AnimationCurve*& curve = FirstFieldOf<AnimationCurve*>(self);
        CORVID_DELETE(curve, kMemAnimation);
        curve = nullptr;
    }

    void DeleteAnimationEvent(void* record)
    {
        CORVID_DELETE(static_cast<AnimationEvent*>(record), kMemAnimation);
    }

    // Finaliser thread. Only events the engine attaches reach here, and those are
    // detached after their call; one still attached is freed on the main thread.
    void AnimationEvent_Destroy(MonoObject* self)
    {
        AnimationEvent*& event = FirstFieldOf<AnimationEvent*>(self);
        if (event == nullptr)
            return;
        QueueForMainThread(&DeleteAnimationEvent, event);
        event = nullptr;
    }
}

void RegisterAnimationCurveBindings()
{
    RegisterInternalCall("CorvidEngine.AnimationCurve::Init", (const void*)&AnimationCurve_Init);
    RegisterInternalCall("CorvidEngine.AnimationCurve::Cleanup", (const void*)&AnimationCurve_Cleanup);
    RegisterInternalCall("CorvidEngine.AnimationEvent::Destroy", (const void*)&AnimationEvent_Destroy);
}
