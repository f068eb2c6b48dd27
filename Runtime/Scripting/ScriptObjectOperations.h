#pragma once
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Mono/MonoIncludes.h"

#include <string>

class Object;
namespace Corvid
{
class GameObject;
}

// Native sides of the object operations scripts reach: destroying, component
// queries, tags, scriptable objects, object searches and messages. Main thread.

// Behaviours stop at once for a delay of 0 or less; the object goes after the delay.
void DestroyObjectFromScript(InstanceID instanceID, float delay);

// The single form searches an inactive game object too; the plural form skips
// inactive game objects unless asked and gives Component[] unless a typed result is asked.
MonoObject* GetComponentOfType(Corvid::GameObject& gameObject, MonoReflectionType* type);
MonoArray* GetComponentsOfType(Corvid::GameObject& gameObject, MonoReflectionType* type, bool typedResult, bool recursive, bool includeInactive);
// An engine component class name, else a script class name.
MonoObject* GetComponentByName(Corvid::GameObject& gameObject, const std::string& name);

// Raises into the calling script for a tag that is not defined.
int TagFromString(MonoString* name);

// The script asset a scriptable object of the class is made from; null (reported) when it cannot be.
Object* CheckScriptableObjectClass(MonoClass* klass);
// The ScriptableObject constructor: an object made with new gets its native side here.
void BindConstructedScriptableObject(MonoObject* object);

enum FindObjectsMode
{
    kFindActiveSceneObjects = 1,    // Object.FindObjectsOfType
    kFindAnyObjects = 2             // Resources.FindObjectsOfTypeAll
};
// Wrappers of the objects of the type in instance-ID order; null (reported) for a bad type.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode);

// True when at least one script component had a method of that name, whatever the call did.
bool SendMessageToScripts(Corvid::GameObject& gameObject, const char* methodName, MonoObject* argument);
bool SendMessageUpwards(Corvid::GameObject& gameObject, const char* methodName, MonoObject* argument);
bool BroadcastMessageToScripts(Corvid::GameObject& gameObject, const char* methodName, MonoObject* argument);
bool SendMessageToScripts(Corvid::GameObject& gameObject, MonoString* methodName, MonoObject* argument);
bool SendMessageUpwards(Corvid::GameObject& gameObject, MonoString* methodName, MonoObject* argument);
bool BroadcastMessageToScripts(Corvid::GameObject& gameObject, MonoString* methodName, MonoObject* argument);
