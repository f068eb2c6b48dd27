/*
 * Turns a clip's event into script calls. The components of the animation's game object are walked
 * in order, and each MonoBehaviour with a script object is asked for a method of the event's name,
 * which then runs at once. The method's single parameter, if it has one, decides by its type which
 * field of the event is passed. An exception is logged and does not stop the walk, and a returned
 * enumerator can start a coroutine.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Animation/AnimationEvent";
const int kUnsupportedSignatureLine = 139;

void ReportUnsupportedSignature(MonoBehaviour& behaviour, const AnimationEvent& event)
{
    MonoScript* script = behaviour.GetScript();
    ReportLogMessageString(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                                        "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                        event.functionName.c_str(), script != nullptr ? script->GetScriptClassName().c_str() : ""),
                           0, kSourceFile, kUnsupportedSignatureLine, kLogModeError, behaviour.GetInstanceID());
}

// One handler call. The script event object, when the handler takes one, is pinned for
// the call and detached after it, so its finaliser never frees the clip's record.
void CallHandler(MonoBehaviour& behaviour, MonoMethod* method, AnimationEvent& event, AnimationState* state)
{
    const CommonScriptingClasses& classes = GetMonoManager().GetCommonClasses();
    void* argument = nullptr;
    uint32_t eventHandle = 0;
    const int parameterCount = ParameterCount(method);
    if (parameterCount == 1)
    {
        MonoType* type = FirstParameter(method);
        MonoClass* klass = mono_class_from_mono_type(type);
        const int typeCode = mono_type_get_type(type);
        // The invoke call takes value types by address and reference types as the object itself,
        // so an int, enum or float parameter gets a pointer into the event, while a string gets a
        // converted object.
        if (typeCode == MONO_TYPE_I4 || (typeCode == MONO_TYPE_VALUETYPE && mono_class_is_enum(klass)))
            argument = &event.intParameter;
        else if (typeCode == MONO_TYPE_R4)
            argument = &event.floatParameter;
        else if (typeCode == MONO_TYPE_STRING)
            argument = CppStringToScripting(event.data);
        else if (klass == classes.animationEvent)
        {
            MonoObject* wrapper = mono_object_new(mono_domain_get(), classes.animationEvent);
            // The pinned handle keeps the wrapper alive and in place while native code holds it.
            // Its first field points at the event itself, not at a copy.
            eventHandle = mono_gchandle_new(wrapper, true);
            FirstFieldOf<AnimationEvent*>(wrapper) = &event;
            event.stateSender = state;
            argument = wrapper;
        }
        else if (klass == classes.engineObject || mono_class_is_subclass_of(klass, classes.engineObject, false))
            argument = ObjectToScriptingObject(event.objectReferenceParameter.Resolve());
        else
        {
            ReportUnsupportedSignature(behaviour, event);
            return;
        }
    }
    else if (parameterCount != 0)
    {
        ReportUnsupportedSignature(behaviour, event);
        return;
    }

    // The ID is taken before the call because a handler may destroy its own behaviour. Afterwards
    // the map is asked whether the ID still leads to this object, and only then is the behaviour
    // touched again.
    const InstanceID instanceID = behaviour.GetInstanceID();
    void* arguments[] = { argument };
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method, behaviour.GetInstance(), parameterCount == 1 ? arguments : nullptr, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, instanceID);
    else if (result != nullptr && LookupInstanceMap(instanceID) == &behaviour && behaviour.IsInstanceAlive())
        StartCoroutineIfEnumerator(behaviour, method, result);
    // This also runs after an exception. A script may keep the wrapper beyond the call, so its
    // pointer is cleared while the handle can still find it.
    if (eventHandle != 0)
    {
        event.stateSender = nullptr;
        FirstFieldOf<AnimationEvent*>(mono_gchandle_get_target(eventHandle)) = nullptr;
        mono_gchandle_free(eventHandle);
    }
}
}

bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Corvid::Component& animation)
{
    Corvid::GameObject& gameObject = animation.GetGameObject();
    if (!gameObject.IsActive())
        return false;
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        // The class ID has to be checked first, as the cast below is unchecked.
        if (gameObject.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        MonoMethod* method = behaviour->FindScriptMethodByName(event.functionName.c_str());
        if (method != nullptr)
            CallHandler(*behaviour, method, event, state);
    }
    // True says only that the object was active, even if no script had the function.
    return true;
}
