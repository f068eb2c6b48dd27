#pragma once
#include <cstdint>

// The managed runtime's side of an object's wrapper. The scripting layer
// installs these at start-up; until then objects keep their wrapper slot
// without any GC handle.
struct ScriptingObject;
typedef uint32_t GCHandle;

struct ManagedWrapperHooks
{
    // Keeps the wrapper alive but lets the collector move it: a pinned wrapper would
    // stay in the nursery for good, and a level's many would leave no room there.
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
