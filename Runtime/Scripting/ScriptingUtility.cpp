/*
 * Links native objects with their managed wrappers and translates between the two in both
 * directions. A wrapper holds an instance ID and a cached native pointer, and the native object
 * holds its wrapper; BindScriptingObject sets all three under the registry lock. Conversions to
 * managed reuse an existing wrapper before creating one, and conversions to native try the cached
 * pointer before resolving the ID. Two hook tables give engine code access to these functions and
 * to the Mono runtime through opaque types, once the Install functions have run.
 */
#include "Runtime/Scripting/ScriptingUtility.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/PersistentObjectSource.h"
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoUtility.h"

#include <cstring>

namespace
{
    ScriptingObjectWrapper* AsWrapper(MonoObject* object)
    {
        return reinterpret_cast<ScriptingObjectWrapper*>(object);
    }

    // The second argument asks for a handle that is not pinned: the wrapper stays alive, but the
    // handle does not fix its address.
    GCHandle CreateStrongHandle(ScriptingObject* wrapper)
    {
        return mono_gchandle_new(reinterpret_cast<MonoObject*>(wrapper), false);
    }

    // With trackResurrection the handle still reaches the wrapper after its finalizer was queued;
    // without it the target is cleared before that.
    GCHandle CreateWeakHandle(ScriptingObject* wrapper, bool trackResurrection)
    {
        return mono_gchandle_new_weakref(reinterpret_cast<MonoObject*>(wrapper), trackResurrection);
    }

    ScriptingObject* GetHandleTarget(GCHandle handle)
    {
        return reinterpret_cast<ScriptingObject*>(mono_gchandle_get_target(handle));
    }

    // Only the pointer goes. The instance ID stays, so the wrapper can still be resolved to an
    // object with that ID later.
    void ClearCachedPointer(ScriptingObject* wrapper)
    {
        AsWrapper(reinterpret_cast<MonoObject*>(wrapper))->cachedPtr = nullptr;
    }

    // Filled in by position: the order has to match the members of ManagedWrapperHooks. The same
    // holds for the other table and GameObjectScriptingHooks.
    const ManagedWrapperHooks kMonoWrapperHooks = {
        CreateStrongHandle, CreateWeakHandle, GetHandleTarget, mono_gchandle_free, ClearCachedPointer
    };

    std::string StringToCpp(ScriptingString* text)
    {
        return ScriptingStringToCpp(reinterpret_cast<MonoString*>(text));
    }

    ScriptingClass* TypeToClass(ScriptingType* type)
    {
        return reinterpret_cast<ScriptingClass*>(GetClassFromReflectionType(reinterpret_cast<MonoReflectionType*>(type)));
    }

    bool IsNativeClass(ScriptingClass* klass)
    {
        return IsEngineNativeClass(reinterpret_cast<MonoClass*>(klass));
    }

    std::string ClassName(ScriptingClass* klass)
    {
        return klass != nullptr ? mono_class_get_name(reinterpret_cast<MonoClass*>(klass)) : "";
    }

    Object* FindOrCreateScriptForClass(ScriptingClass* klass)
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return nullptr;
        if (Object* script = manager->FindScriptByClass(reinterpret_cast<MonoClass*>(klass)))
            return script;
        return MonoScript::CreateScriptForClass(reinterpret_cast<MonoClass*>(klass));
    }

    ScriptingObject* WrapObject(Object* object)
    {
        return reinterpret_cast<ScriptingObject*>(ObjectToScriptingObject(object));
    }

    const GameObjectScriptingHooks kGameObjectScriptingHooks = {
        StringToCpp, TypeToClass, IsNativeClass, ClassName, FindOrCreateScriptForClass, WrapObject
    };

    // A wrapper without a cached pointer is not yet dead: its ID may still resolve, and only when
    // that fails too does it count as dead.
    bool IsDead(MonoObject* wrapper)
    {
        if (wrapper == nullptr)
            return true;
        ScriptingObjectWrapper* fields = AsWrapper(wrapper);
        return fields->cachedPtr == nullptr && ResolveObjectReference(fields->instanceID) == nullptr;
    }
}

void InstallManagedWrapperHooks()
{
    SetManagedWrapperHooks(&kMonoWrapperHooks);
}

void InstallGameObjectScriptingHooks()
{
    SetGameObjectScriptingHooks(&kGameObjectScriptingHooks);
}

// Callers have to use the returned wrapper, which need not be the one passed in. If two threads
// each create a wrapper for one object, the second finds the first one's under the lock and its
// own stays unbound.
MonoObject* BindScriptingObject(MonoObject* wrapper, Object* object)
{
    ObjectRegistryLock lock;
    if (ScriptingObject* existing = object->GetManagedWrapper())
        return reinterpret_cast<MonoObject*>(existing);
    AsWrapper(wrapper)->instanceID = object->GetInstanceID();
    AsWrapper(wrapper)->cachedPtr = object;
    object->SetManagedWrapper(reinterpret_cast<ScriptingObject*>(wrapper));
    return wrapper;
}

MonoObject* ObjectToScriptingObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // A quick check without taking the lock here; BindScriptingObject repeats it under the lock
    // before it binds a new wrapper.
    if (ScriptingObject* existing = object->GetManagedWrapper())
        return reinterpret_cast<MonoObject*>(existing);
    // Script components own their instance.
    if (object->GetClassID() == kClassIDMonoBehaviour)
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    MonoObject* wrapper = manager != nullptr ? manager->CreateScriptingObjectForClassID(object->GetClassID()) : nullptr;
    return wrapper != nullptr ? BindScriptingObject(wrapper, object) : nullptr;
}

MonoObject* InstanceIDToScriptingObject(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    return ObjectToScriptingObject(ResolveObjectReference(instanceID));
}

MonoObject* InstanceIDToScriptingObjectThreaded(InstanceID instanceID, bool loadingThread)
{
    if (!loadingThread)
        return InstanceIDToScriptingObject(instanceID);
    if (instanceID == kInstanceIDNone)
        return nullptr;
    {
        // Keeps the lookup and the wrapping in one locked step. BindScriptingObject takes the lock
        // again on this thread, so it has to be recursive. The block ends before the load below,
        // which runs without it.
        ObjectRegistryLock lock;
        if (Object* object = LookupInstanceMap(instanceID))
            return ObjectToScriptingObject(object);
    }
    PersistentObjectSource* source = GetPersistentObjectSource();
    // Negative IDs are not loaded: if the registry does not have the object, the result is null.
    if (instanceID < 0 || source == nullptr)
        return nullptr;
    return ObjectToScriptingObject(source->LoadObjectOnLoadingThread(instanceID));
}

// Two dead references are equal whatever their IDs, so a wrapper of a destroyed object equals
// null. A live one never equals a dead one, and two live ones are equal when their IDs are.
bool CompareBaseObjects(MonoObject* a, MonoObject* b)
{
    bool aDead = IsDead(a);
    bool bDead = IsDead(b);
    if (aDead || bDead)
        return aDead && bDead;
    return AsWrapper(a)->instanceID == AsWrapper(b)->instanceID;
}

Object* ScriptingWrapperToObject(MonoObject* wrapper, ClassID expectedClassID)
{
    if (wrapper == nullptr)
        return nullptr;
    ScriptingObjectWrapper* fields = AsWrapper(wrapper);
    if (fields->cachedPtr != nullptr)
        return fields->cachedPtr;
    // The ID may resolve to an object of another class, so the class is checked before it is
    // handed out.
    Object* object = ResolveObjectReference(fields->instanceID);
    return object != nullptr && IsClassDerivedFrom(*object, expectedClassID) ? object : nullptr;
}

// Climbs from the class to its parents until an engine class has a class ID. A script class Foo
// derived from ScriptableObject has no match itself; its parent is looked up as MonoBehaviour, the
// native class behind scriptable objects. Gives -1 when the chain ends without a match.
ClassID GetScriptingClassID(MonoClass* klass)
{
    for (; klass != nullptr; klass = mono_class_get_parent(klass))
    {
        if (strcmp(mono_class_get_namespace(klass), "CorvidEngine") != 0)
            continue;
        const char* name = mono_class_get_name(klass);
        if (strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        ClassID classID = ClassNameToClassID(name);
        if (classID != -1)
            return classID;
    }
    return -1;
}
