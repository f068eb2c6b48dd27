#pragma once
#include <string>
#include "Runtime/BaseClasses/ManagedWrapperHooks.h"

class Object;
namespace Corvid
{
class GameObject;
}

// Opaque managed values as the bindings pass them.
struct ScriptingClass;
typedef ScriptingObject ScriptingString;
typedef ScriptingObject ScriptingType;

// What script-side creation needs of the managed runtime; the script host
// fills it in when it starts. Until then nothing can be converted or made.
struct GameObjectScriptingHooks
{
    // A null managed string gives the empty string.
    std::string (*ScriptingStringToCpp)(ScriptingString* text);
    // The class a managed type object describes; null for null.
    ScriptingClass* (*ScriptingTypeToClass)(ScriptingType* type);
    // True for a class of the engine's own module that is not a script component: a native class.
    bool (*IsNativeEngineClass)(ScriptingClass* klass);
    std::string (*ScriptingClassName)(ScriptingClass* klass);
    // The script asset of a script class, found in the script manager or made for it; null when it cannot be made.
    Object* (*FindOrCreateScriptForClass)(ScriptingClass* klass);
    // The managed wrapper of a native object, made on first use; null for null.
    ScriptingObject* (*ObjectToScriptingObject)(Object* object);
};

// Null removes them. The record must outlive its installation.
void SetGameObjectScriptingHooks(const GameObjectScriptingHooks* hooks);
const GameObjectScriptingHooks* GetGameObjectScriptingHooks();

// Native sides of the script calls of CorvidEngine.GameObject.
// Internal_CreateGameObject: an active game object with a Transform; a null name gives "New Game Object".
Corvid::GameObject* CreateGameObjectForScript(ScriptingString* name);
// Internal_AddComponentWithType: the new component's wrapper, null (and reported) on failure.
ScriptingObject* AddComponentByScriptType(Corvid::GameObject& gameObject, ScriptingType* type);
// AddComponent (by class name).
ScriptingObject* AddComponentByClassName(Corvid::GameObject& gameObject, ScriptingString* className);
// The script layer's start binds every internal call through this.
void RegisterGameObjectInternalCallsForwarder();
