/*
 * Implements the script calls for objects, components, behaviours, resources, text assets,
 * asynchronous operations and coroutines. A call usually resolves its managed wrapper to a native
 * object through one of the OrRaise helpers, does the native work and wraps the result for the
 * script. Async operation and coroutine wrappers keep a native pointer in their first field, which
 * their finaliser calls release and clear. The register functions at the end bind these functions
 * to their script names.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/BaseClass.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"

#include <cstring>

namespace
{
    // Class IDs of the components scripts reach through a component's shortcuts.
    enum
    {
        // These values serve as template arguments of Component_GetDerived, so they must be
        // compile-time constants and match the engine's class IDs.
        kShortcutRendererClassID = 25,
        kShortcutRigidbodyClassID = 54,
        kShortcutCameraClassID = 20,
        kShortcutColliderClassID = 56,
        kShortcutAudioSourceClassID = 82
    };

    // Callers cast the result down without a further check, so the class ID passed here must be
    // that of the type they cast to. RaiseNullException must not return, or the null pointer would
    // be dereferenced.
    Object& ObjectOrRaise(MonoObject* self, ClassID classID)
    {
        Object* object = ScriptingWrapperToObject(self, classID);
        if (object == nullptr)
            RaiseNullException();
        return *object;
    }

    InstanceID InstanceIDOfWrapper(MonoObject* wrapper)
    {
        // Reads the ID stored in the wrapper without looking up the object, so it also works when
        // the native object is already gone.
        return wrapper != nullptr ? reinterpret_cast<ScriptingObjectWrapper*>(wrapper)->instanceID : kInstanceIDNone;
    }

    MonoArray* Object_FindObjectsOfType(MonoReflectionType* type)
    {
        // Limited to active scene objects, unlike Resources_FindObjectsOfTypeAll, which uses the
        // same search with kFindAnyObjects.
        return FindAllObjectsOfType(type, kFindActiveSceneObjects);
    }

    // A null or dead object is DestroyObjectFromScript's to ignore.
    void Object_Destroy(MonoObject* object, float delay)
    {
        DestroyObjectFromScript(InstanceIDOfWrapper(object), delay);
    }

    MonoBoolean Object_CompareBaseObjects(MonoObject* a, MonoObject* b)
    {
        return CompareBaseObjects(a, b);
    }

    MonoString* Object_get_name(MonoObject* self)
    {
        return CreateScriptingString(ObjectOrRaise(self, kClassIDObject).GetName());
    }

    void Object_set_name(MonoObject* self, MonoString* name)
    {
        Object& object = ObjectOrRaise(self, kClassIDObject);
        // The temporary string lives until the end of this statement, so its pointer is valid
        // during SetName only.
        object.SetName(ScriptingStringToCpp(name).c_str());
    }

    MonoString* Object_ToString(MonoObject* self)
    {
        // Uses the plain lookup, so a missing object reaches ObjectToString as null and does not
        // raise.
        return CppStringToScripting(ObjectToString(ScriptingWrapperToObject(self, kClassIDObject)));
    }

    MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f& position, const Quaternionf& rotation)
    {
        // Only a missing source raises here; the clone itself is made by InstantiateObject.
        Object& original = ObjectOrRaise(source, kClassIDObject);
        return ObjectToScriptingObject(InstantiateObject(original, position, rotation));
    }

    Corvid::Component& ComponentOrRaise(MonoObject* self)
    {
        return static_cast<Corvid::Component&>(ObjectOrRaise(self, kClassIDComponent));
    }

    // Every component accessor but the game object itself needs one.
    Corvid::GameObject& AttachedGameObjectOrRaise(MonoObject* self)
    {
        // Two failures are told apart: a missing component raises a null exception in
        // ComponentOrRaise, a component without a game object raises the message below.
        Corvid::GameObject* gameObject = ComponentOrRaise(self).GetGameObjectPtr();
        if (gameObject == nullptr)
            RaiseEngineException("The component is not attached to any game object!");
        return *gameObject;
    }

    MonoObject* Component_get_gameObject(MonoObject* self)
    {
        // Skips the attachment check, so an unattached component hands a null pointer to the
        // wrapper function and raises nothing.
        return ObjectToScriptingObject(ComponentOrRaise(self).GetGameObjectPtr());
    }

    MonoObject* Component_get_transform(MonoObject* self)
    {
        // Asks for exactly the Transform class, whereas the other shortcuts go through
        // FindComponentOfClass.
        return ObjectToScriptingObject(AttachedGameObjectOrRaise(self).QueryComponentExactClass(kClassIDTransform));
    }

    // The class ID is a template argument because an internal call has no spare parameter for it;
    // each instantiation has its own address to register.
    template<int classID>
    MonoObject* Component_GetDerived(MonoObject* self)
    {
        return ObjectToScriptingObject(Corvid::FindComponentOfClass(AttachedGameObjectOrRaise(self), classID));
    }

    MonoObject* Component_GetComponent(MonoObject* self, MonoReflectionType* type)
    {
        return GetComponentOfType(AttachedGameObjectOrRaise(self), type);
    }

    void Behaviour_set_enabled(MonoObject* self, MonoBoolean enabled)
    {
        static_cast<Behaviour&>(ObjectOrRaise(self, kClassIDBehaviour)).SetEnabled(enabled != 0);
    }

    // Script components are made by the engine; their constructor has no native work.
    void MonoBehaviour_ctor(MonoObject*)
    {
    }

    MonoArray* Resources_FindObjectsOfTypeAll(MonoReflectionType* type)
    {
        return FindAllObjectsOfType(type, kFindAnyObjects);
    }

    MonoObject* Resources_UnloadUnusedAssets()
    {
        // This function owns a reference to the returned operation and gives it up below. The
        // wrapper takes its own in WrapAsyncOperation, so a count of 1 rises to 2 and falls back
        // to 1.
        UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsOperation::UnloadUnusedAssets();
        MonoObject* wrapper = WrapAsyncOperation(operation);
        // Released even when no wrapper could be made, otherwise this reference would never be
        // dropped.
        if (operation != nullptr)
            operation->Release();
        return wrapper;
    }

    // The stored bytes up to the first zero byte.
    MonoString* TextAsset_get_text(MonoObject* self)
    {
        const std::string& script = static_cast<TextAsset&>(ObjectOrRaise(self, kClassIDTextAsset)).GetScript();
        // Five stored bytes 'a', 'b', 0, 'c', 'd' give "ab". The size bounds the scan, so text
        // without a zero byte is returned whole.
        return CppStringToScripting(std::string(script.c_str(), strnlen(script.c_str(), script.size())));
    }

    MonoBehaviour& BehaviourOrRaise(MonoObject* self)
    {
        Object* behaviour = ScriptingWrapperToObject(self, kClassIDMonoBehaviour);
        if (behaviour == nullptr)
            RaiseNullException();
        return *static_cast<MonoBehaviour*>(behaviour);
    }

    // Finaliser thread: only the operation's guarded count is touched.
    void AsyncOperation_InternalDestroy(MonoObject* self)
    {
        // A reference to the field itself, so that setting it to null below changes the wrapper. A
        // repeated call then finds null and cannot release twice.
        AsyncOperation*& operation = FirstFieldOf<AsyncOperation*>(self);
        if (operation == nullptr)
            return;
        // Gives back the reference that WrapAsyncOperation took.
        operation->Release();
        operation = nullptr;
    }

    // Finaliser thread.
    void Coroutine_ReleaseCoroutine(MonoObject* self)
    {
        Coroutine*& coroutine = FirstFieldOf<Coroutine*>(self);
        ReleaseCoroutine(coroutine);
        // Cleared so that the wrapper does not keep a pointer it has given up.
        coroutine = nullptr;
    }

    MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
    {
        // Resolved before the name is converted, so a missing behaviour raises before any other
        // work is done.
        MonoBehaviour& behaviour = BehaviourOrRaise(self);
        const std::string name = ScriptingStringToCpp(methodName);
        // The name is only lent for the call, while value is passed on as the managed object it
        // is.
        return WrapCoroutineRecord(StartCoroutineByMethodName(behaviour, name.c_str(), value));
    }

    MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
    {
        // Checked ahead of the behaviour, so a null routine is the error reported when both are
        // missing.
        if (routine == nullptr)
            RaiseNullReferenceException("(null)");
        MonoBehaviour& behaviour = BehaviourOrRaise(self);
        return WrapCoroutineRecord(StartCoroutineFromEnumerator(behaviour, routine));
    }
}

// Defined outside the unnamed namespace so other code can link to it; RegisterObjectBindings also
// binds it directly. A null lookup result is ignored without raising.
void DontDestroyOnLoadFromScript(MonoObject* object)
{
    if (Object* target = ScriptingWrapperToObject(object, kClassIDObject))
        MarkDontDestroyOnLoad(target);
}

// Gives a script its own counted hold on an operation. The caller keeps its reference and must
// still release it, as Resources_UnloadUnusedAssets does.
MonoObject* WrapAsyncOperation(AsyncOperation* operation)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* wrapper = GetMonoManager().NewScriptObjectOfClass(GetMonoManager().GetCommonClasses().asyncOperation);
    if (wrapper == nullptr)
        return nullptr;
    // Retained only once the wrapper exists, so a failed allocation leaves the count unchanged.
    // AsyncOperation_InternalDestroy later undoes this.
    operation->Retain();
    FirstFieldOf<AsyncOperation*>(wrapper) = operation;
    return wrapper;
}

void RegisterBehaviourBindings()
{
    RegisterInternalCall("CorvidEngine.Behaviour::set_enabled", (const void*)&Behaviour_set_enabled);
}

void RegisterComponentBindings()
{
    RegisterInternalCall("CorvidEngine.Component::get_transform", (const void*)&Component_get_transform);
    // The cast picks one instantiation per shortcut, so a wrong constant here would compile and
    // return a component of another class.
    RegisterInternalCall("CorvidEngine.Component::get_rigidbody", (const void*)&Component_GetDerived<kShortcutRigidbodyClassID>);
    RegisterInternalCall("CorvidEngine.Component::get_camera", (const void*)&Component_GetDerived<kShortcutCameraClassID>);
    RegisterInternalCall("CorvidEngine.Component::get_renderer", (const void*)&Component_GetDerived<kShortcutRendererClassID>);
    RegisterInternalCall("CorvidEngine.Component::get_audio", (const void*)&Component_GetDerived<kShortcutAudioSourceClassID>);
    RegisterInternalCall("CorvidEngine.Component::get_collider", (const void*)&Component_GetDerived<kShortcutColliderClassID>);
    RegisterInternalCall("CorvidEngine.Component::get_gameObject", (const void*)&Component_get_gameObject);
    RegisterInternalCall("CorvidEngine.Component::GetComponent", (const void*)&Component_GetComponent);
}

void RegisterObjectBindings()
{
    RegisterInternalCall("CorvidEngine.Object::CompareBaseObjects", (const void*)&Object_CompareBaseObjects);
    RegisterInternalCall("CorvidEngine.Object::ToString", (const void*)&Object_ToString);
    RegisterInternalCall("CorvidEngine.Object::get_name", (const void*)&Object_get_name);
    RegisterInternalCall("CorvidEngine.Object::set_name", (const void*)&Object_set_name);
    RegisterInternalCall("CorvidEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", (const void*)&Object_INTERNAL_CALL_Internal_InstantiateSingle);
    RegisterInternalCall("CorvidEngine.Object::Destroy", (const void*)&Object_Destroy);
    // Destroy and DestroyObject share one native function, so a change to Object_Destroy affects
    // both.
    RegisterInternalCall("CorvidEngine.Object::DestroyObject", (const void*)&Object_Destroy);
    RegisterInternalCall("CorvidEngine.Object::DontDestroyOnLoad", (const void*)&DontDestroyOnLoadFromScript);
    RegisterInternalCall("CorvidEngine.Object::FindObjectsOfType", (const void*)&Object_FindObjectsOfType);
}

void RegisterResourcesBindings()
{
    RegisterInternalCall("CorvidEngine.Resources::FindObjectsOfTypeAll", (const void*)&Resources_FindObjectsOfTypeAll);
    RegisterInternalCall("CorvidEngine.Resources::UnloadUnusedAssets", (const void*)&Resources_UnloadUnusedAssets);
}

// The constructor call is bound directly to BindConstructedScriptableObject, with no wrapper
// function in between.
void RegisterScriptableObjectBindings()
{
    RegisterInternalCall("CorvidEngine.ScriptableObject::.ctor", (const void*)&BindConstructedScriptableObject);
}

void RegisterTextAssetBindings()
{
    RegisterInternalCall("CorvidEngine.TextAsset::get_text", (const void*)&TextAsset_get_text);
}

// Binds only the release; the wrappers it acts on come from WrapAsyncOperation.
void RegisterAsyncOperationBindings()
{
    RegisterInternalCall("CorvidEngine.AsyncOperation::InternalDestroy", (const void*)&AsyncOperation_InternalDestroy);
}

// Pairs with the wrappers that the StartCoroutine bindings return; unbound, their finaliser could
// not release the native record.
void RegisterCoroutineBindings()
{
    RegisterInternalCall("CorvidEngine.Coroutine::ReleaseCoroutine", (const void*)&Coroutine_ReleaseCoroutine);
}

void RegisterMonoBehaviourBindings()
{
    // Bound although it does nothing, because Mono cannot run an internal call that has no native
    // function behind it.
    RegisterInternalCall("CorvidEngine.MonoBehaviour::.ctor", (const void*)&MonoBehaviour_ctor);
    RegisterInternalCall("CorvidEngine.MonoBehaviour::StartCoroutine", (const void*)&MonoBehaviour_StartCoroutine);
    RegisterInternalCall("CorvidEngine.MonoBehaviour::StartCoroutine_Auto", (const void*)&MonoBehaviour_StartCoroutine_Auto);
}
