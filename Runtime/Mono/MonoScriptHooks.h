#pragma once
#include "Runtime/Mono/MonoIncludes.h"

class Object;
namespace Corvid
{
class Component;
}

// Script state of a script asset's class.
enum ScriptState
{
    kScriptStateNotInitialized = -1,
    kScriptStateMonoBehaviour = 0,
    kScriptStateScriptableObject = 1,
    kScriptStateNeither = 2,
    kScriptStateUsableAsScriptableObject = 3,
    kScriptStateClassNotFound = 4,
    kScriptStateAbstract = 5
};

// What the script host needs of script assets (class 115) and script components
// (class 114), which fill this in when they register. Until then there are no
// scripts to find and no script components to call.
struct MonoScriptHooks
{
    // Script assets.
    const char* (*GetScriptClassName)(Object& script);
    // Null while the class is not resolved.
    MonoClass* (*GetScriptClass)(Object& script);
    ScriptState (*GetScriptState)(Object& script);

    // Script components.
    Object* (*GetScript)(Corvid::Component& behaviour);
    MonoObject* (*GetInstance)(Corvid::Component& behaviour);
    // The managed object becomes the component's instance of the script.
    void (*SetScript)(Corvid::Component& behaviour, Object& script, MonoObject* instance);
    // From the script's methods by name; null when it has none of that name.
    MonoMethod* (*FindScriptMethodByName)(Corvid::Component& behaviour, const char* name);
    // Passes the argument when the method takes one, starts a coroutine for an
    // enumerator result and logs an exception with the behaviour's instance ID.
    void (*CallMethodWithOptionalArgument)(Corvid::Component& behaviour, MonoMethod* method, MonoObject* argument);
};

// Null removes them. The record must outlive its installation.
void SetMonoScriptHooks(const MonoScriptHooks* hooks);
const MonoScriptHooks* GetMonoScriptHooks();
