#pragma once
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <string>

class AnimationState;
class Object;
namespace Corvid { class Component; }

// A named script call placed at a time in a clip.
struct AnimationEvent
{
    float time = 0.0F;
    std::string functionName;
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0F;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // The firing state, only while a handler that takes the event runs.
    AnimationState* stateSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

// Calls the event's function on every script of the animation's game object that has it,
// in component order. False, calling nothing, when the game object is inactive.
bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Corvid::Component& animation);
