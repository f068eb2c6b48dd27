#pragma once
#include <string>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"

class Object;
struct ScriptingClass;
namespace Corvid
{
class Component;
}

// The one record of what the engine layers below the script host need of script
// components (class 114), their script assets (class 115) and the managed runtime:
// adding, finding, destroying and collecting script components all go through it.
// The script host installs it when the runtime starts; until then script
// components cannot be added, have no script and no instance, and the managed
// heap is not collected.
struct ScriptComponentHooks
{
    // The script asset's script state: 0 usable, -1 not compiled, 4 name mismatch, 5 abstract or interface.
    int (*GetScriptType)(Object& script);
    bool (*IsEditorScript)(Object& script);
    // Null when the script's class is missing.
    ScriptingClass* (*GetScriptClass)(Object& script);
    bool (*IsInterface)(ScriptingClass* klass);
    // A generic type definition or a generic instance.
    bool (*IsGeneric)(ScriptingClass* klass);
    // AttributeHelperEngine.GetRequiredComponents of the class, null elements left out.
    void (*GetRequiredComponents)(ScriptingClass* klass, std::vector<ScriptingClass*>& out);
    std::string (*GetClassNamespace)(ScriptingClass* klass);
    std::string (*GetClassName)(ScriptingClass* klass);
    // Is the class, or derives from it (interfaces count).
    bool (*IsSubclassOf)(ScriptingClass* klass, ScriptingClass* base);
    // The script manager's script asset of a class, or of a class name; null when none.
    Object* (*FindScriptForClass)(ScriptingClass* klass);
    Object* (*FindScriptByClassName)(const char* className);
    // The managed wrapper class the script manager keeps for a native class ID.
    ScriptingClass* (*GetManagedClassForClassID)(int classID);

    // Script components.
    void (*SetScript)(Corvid::Component& component, InstanceID script);
    Object* (*GetScript)(Corvid::Component& component);
    bool (*HasScriptInstance)(Corvid::Component& component);
    // Its destroy callbacks are running.
    bool (*IsBeingDestroyed)(Corvid::Component& component);
    // The pre-delete check: runs the disable callbacks; false when they destroyed the component.
    bool (*RunDisableCallbacks)(Corvid::Component& component);
    // Drops the managed instance and takes the class again from the script.
    void (*RebuildWithoutInstance)(Corvid::Component& component);

    // A full collection of the managed heap.
    void (*CollectGarbage)();
};

// Null removes them. The record must outlive its installation.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks* GetScriptComponentHooks();
