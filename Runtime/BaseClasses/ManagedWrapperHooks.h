#pragma once
#include <cstdint>

// The managed runtime's side of an object's wrapper. The scripting layer
// installs these at start-up; until then objects keep their wrapper slot
// without any GC handle.
struct ScriptingObject;
typedef uint32_t GCHandle;

struct ManagedWrapperHooks
{
    // Keeps the wrapper alive and pinned.
    GCHandle (*CreateStrongGCHandle)(ScriptingObject* wrapper);
    GCHandle (*CreateWeakGCHandle)(ScriptingObject* wrapper, bool trackResurrection);
    // Null once a weak handle's target was collected.
    ScriptingObject* (*GetGCHandleTarget)(GCHandle handle);
    void (*FreeGCHandle)(GCHandle handle);
    // Clears the wrapper's cached native-object address so the bindings fall back to the instance ID.
    void (*ClearCachedNativePointer)(ScriptingObject* wrapper);
};

// Null removes the hooks. The record must outlive its installation.
void SetManagedWrapperHooks(const ManagedWrapperHooks* hooks);
const ManagedWrapperHooks* GetManagedWrapperHooks();
