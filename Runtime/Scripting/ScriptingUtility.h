#pragma once
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"

class Object;

// The managed side of an engine object: the two fields after the object header.
struct ScriptingObjectWrapper
{
    MonoObject header;
    InstanceID instanceID;
    Object* cachedPtr;  // null once the native object is gone
};

// Lets the object model keep wrappers alive and clear their cached pointer.
void InstallManagedWrapperHooks();
// Gives script-side game-object creation its string, type and wrapper conversions.
void InstallGameObjectScriptingHooks();

// The object's wrapper, created on demand from the class-ID table; null for a null
// object, a script component without one, or a class without a managed counterpart.
MonoObject* ObjectToScriptingObject(Object* object);
// Under the registry lock: an existing wrapper of the object wins.
MonoObject* BindScriptingObject(MonoObject* wrapper, Object* object);
MonoObject* InstanceIDToScriptingObject(InstanceID instanceID);
// On the loading thread the registry is searched and the object wrapped under its lock,
// and a missing object is loaded through the loading-thread path.
MonoObject* InstanceIDToScriptingObjectThreaded(InstanceID instanceID, bool loadingThread);
// Two dead wrappers are equal; two live ones when their instance IDs are.
bool CompareBaseObjects(MonoObject* a, MonoObject* b);

// The bindings' conversion of a wrapper argument: the cached pointer when set (no class
// check), else the instance ID resolved and checked against the expected class.
Object* ScriptingWrapperToObject(MonoObject* wrapper, ClassID expectedClassID);
// The same for a class T, raising the null exception for a null or dead wrapper.
template<class T>
T& ScriptingWrapperToObjectOrRaise(MonoObject* wrapper)
{
    Object* object = ScriptingWrapperToObject(wrapper, T::kClassID);
    if (object == nullptr)
        RaiseNullException();
    return *static_cast<T*>(object);
}

// The engine class ID of a managed class or its nearest engine base; -1 for none.
ClassID GetScriptingClassID(MonoClass* klass);
