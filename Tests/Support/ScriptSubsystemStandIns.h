#pragma once
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"

#include <string>

// Stand-ins for engine calls whose subsystems are not in the player yet (the animation
// component's states), so C# tests can drive the managed
// code around them, and the internal calls of CorvidApiTests.SubsystemStandIns that steer
// and read them. The stand-ins go straight to the runtime, not through the engine's
// registration list, which stays the engine's own.
namespace ScriptSubsystemStandIns
{
struct State
{
    int stateCount = 0;
    int stateCountReads = 0;
    int lastStateIndex = -1;
};

inline State& Current()
{
    static State state;
    return state;
}

inline int GetStateCount(MonoObject*)
{
    ++Current().stateCountReads;
    return Current().stateCount;
}

inline MonoObject* GetStateAtIndex(MonoObject*, int index)
{
    Current().lastStateIndex = index;
    return nullptr;
}

inline void SetAnimationStateCount(int count) { Current().stateCount = count; }

// The reads since the last call.
inline int TakeStateCountReads()
{
    const int reads = Current().stateCountReads;
    Current().stateCountReads = 0;
    return reads;
}

inline int LastStateIndex() { return Current().lastStateIndex; }

// Time, value, in and out tangent of each key of the curve's native record.
inline MonoArray* CurveKeys(MonoObject* curve)
{
    const dynamic_array<Keyframe>& keys = FirstFieldOf<AnimationCurve*>(curve)->GetKeys();
    MonoArray* values = mono_array_new(mono_domain_get(), mono_get_single_class(), keys.size() * 4);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const float key[4] = { keys[i].time, keys[i].value, keys[i].inSlope, keys[i].outSlope };
        for (size_t j = 0; j < 4; ++j)
            mono_array_set(values, float, i * 4 + j, key[j]);
    }
    return values;
}

inline void Install()
{
    mono_add_internal_call("CorvidEngine.Animation::GetStateCount", (const void*)&GetStateCount);
    mono_add_internal_call("CorvidEngine.Animation::GetStateAtIndex", (const void*)&GetStateAtIndex);
    RegisterInternalCall("CorvidApiTests.SubsystemStandIns::SetAnimationStateCount", (const void*)&SetAnimationStateCount);
    RegisterInternalCall("CorvidApiTests.SubsystemStandIns::TakeStateCountReads", (const void*)&TakeStateCountReads);
    RegisterInternalCall("CorvidApiTests.SubsystemStandIns::LastStateIndex", (const void*)&LastStateIndex);
    RegisterInternalCall("CorvidApiTests.SubsystemStandIns::CurveKeys", (const void*)&CurveKeys);
}
}
