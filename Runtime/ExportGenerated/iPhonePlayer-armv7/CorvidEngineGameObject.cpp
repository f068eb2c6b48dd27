/*
 * Answers the script calls on game objects: creating and finding them, reaching their components,
 * sending messages, and reading or changing tag, layer, active and static state. An instance call
 * first turns the managed wrapper into the native object through Self, which raises a null
 * exception when there is none, and then forwards to the engine. Native objects go back to scripts
 * through Wrap. Tag names are turned into numbers at this border, as the engine stores and
 * searches numbers. RegisterGameObjectBindings ties every function to its script name.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGameObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Export/GameObjectExport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CreatePrimitive.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptObjectOperations.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

using Corvid::GameObject;

namespace
{
    // Given to the log together with the line number by the two retired animation calls.
    const char* const kSourceFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/CorvidEngineGameObject";

    // Class IDs of the game object's component shortcuts.
    enum
    {
        kLightClassID = 108,
        kRigidbodyClassID = 54,
        kCameraClassID = 20,
        kAnimationClassID = 111,
        kConstantForceClassID = 75,
        kRendererClassID = 25,
        kAudioSourceClassID = 82,
        kGUITextClassID = 132,
        kNetworkViewClassID = 148,
        kGUIElementClassID = 133,
        kGUITextureClassID = 131,
        kColliderClassID = 56,
        kHingeJointClassID = 59,
        kParticleEmitterClassID = 88
    };

    // Refilled by every tag search; the managed arrays are new each time.
    std::vector<GameObject*> s_TaggedGameObjects;

    // Used by the instance calls to get the native object. The dereference at the end relies on
    // RaiseNullException not returning: it leaves through a Mono exception, so callers get a valid
    // reference and need no check of their own.
    GameObject& Self(MonoObject* self)
    {
        Object* gameObject = ScriptingWrapperToObject(self, kClassIDGameObject);
        if (gameObject == nullptr)
            RaiseNullException();
        return *static_cast<GameObject*>(gameObject);
    }

    MonoObject* Wrap(Object* object)
    {
        return ObjectToScriptingObject(object);
    }

    // The script constructor has already allocated self, so the new native object is bound to that
    // wrapper and none is returned. If creation yields null, self stays unbound.
    void GameObject_Internal_CreateGameObject(MonoObject* self, MonoString* name)
    {
        if (GameObject* created = CreateGameObjectForScript(reinterpret_cast<ScriptingString*>(name)))
            BindScriptingObject(self, created);
    }

    // The search works on transforms, so the match is turned back into its game object before it
    // is wrapped. Both an empty name and a failed search answer null.
    MonoObject* GameObject_Find(MonoString* name)
    {
        const std::string path = ScriptingStringToCpp(name);
        // An empty name stops here, before the scene is searched.
        if (path.empty())
            return nullptr;
        Transform* found = FindTransformByScenePath(path.c_str());
        return found != nullptr ? Wrap(found->GetGameObjectPtr()) : nullptr;
    }

    // The tag's number is narrowed to 16 bits because that is the width the tag search takes.
    MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
    {
        return Wrap(FindGameObjectWithTag(static_cast<uint16_t>(TagFromString(tag))));
    }

    // Collects the matches natively first, since the managed array needs its length when it is
    // created. Three matches give an array of length 3 with slots 0 to 2 filled; no match gives an
    // empty array, not null.
    MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
    {
        // The name is converted before the shared list is touched, so an exception raised for a
        // bad name leaves the list as it was.
        const int index = TagFromString(tag);
        // The list outlives the call, so the last search's pointers must go first. Clearing keeps
        // the vector's capacity, and later searches can reuse the memory.
        s_TaggedGameObjects.clear();
        FindGameObjectsWithTag(static_cast<uint16_t>(index), s_TaggedGameObjects);
        // The element class makes this a GameObject[] for the script rather than a plain object
        // array.
        MonoClass* elementClass = GetScriptingClassForClassID(kClassIDGameObject);
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, s_TaggedGameObjects.size());
        for (size_t i = 0; i < s_TaggedGameObjects.size(); ++i)
            mono_array_setref(array, i, Wrap(s_TaggedGameObjects[i]));
        return array;
    }

    MonoObject* GameObject_CreatePrimitive(int type)
    {
        return Wrap(CreatePrimitive(type));
    }

    // Transform and light are asked for by exact class, unlike the other shortcuts, which go
    // through GameObject_GetDerived.
    MonoObject* GameObject_get_transform(MonoObject* self)
    {
        return Wrap(Self(self).QueryComponentExactClass(kClassIDTransform));
    }

    MonoObject* GameObject_get_light(MonoObject* self)
    {
        return Wrap(Self(self).QueryComponentExactClass(kLightClassID));
    }

    // One body for thirteen component shortcuts. Each class ID produces a separate function with
    // its own address, which is what the registration needs, since the script passes only the
    // object and no ID.
    template<int classID>
    MonoObject* GameObject_GetDerived(MonoObject* self)
    {
        return Wrap(Corvid::FindComponentOfClass(Self(self), classID));
    }

    MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
    {
        // Resolved before the type is looked at, so a dead object raises even when the type is
        // null; a live object with a null type answers null.
        GameObject& gameObject = Self(self);
        return type != nullptr ? GetComponentOfType(gameObject, type) : nullptr;
    }

    // The three Mono booleans are reduced to real bools, so any nonzero byte counts as true. The
    // type is passed on without the null check that GetComponent makes.
    MonoArray* GameObject_GetComponentsInternal(MonoObject* self, MonoReflectionType* type, MonoBoolean typedArray, MonoBoolean recursive, MonoBoolean includeInactive)
    {
        return GetComponentsOfType(Self(self), type, typedArray != 0, recursive != 0, includeInactive != 0);
    }

    MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* name)
    {
        // Resolved ahead of the name: an exception raised by Self skips destructors, and at this
        // point no std::string exists yet that it could leave behind.
        GameObject& gameObject = Self(self);
        return GetComponentByName(gameObject, ScriptingStringToCpp(name));
    }

    // Takes a type object, while AddComponent takes a class name. The casts only change the
    // pointer type between Mono's and the scripting layer's view of the same object.
    MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* type)
    {
        return reinterpret_cast<MonoObject*>(AddComponentByScriptType(Self(self), reinterpret_cast<ScriptingType*>(type)));
    }

    MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
    {
        return reinterpret_cast<MonoObject*>(AddComponentByClassName(Self(self), reinterpret_cast<ScriptingString*>(className)));
    }

    // The managed options argument does not reach the engine.
    void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
    {
        SendMessageToScripts(Self(self), methodName, value);
    }

    // Like SendMessage, it takes the script's options argument to keep the signature matched, and
    // ignores it.
    void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int)
    {
        SendMessageUpwards(Self(self), methodName, value);
    }

    void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
    {
        BroadcastMessageToScripts(Self(self), methodName, value);
    }

    MonoString* GameObject_get_tag(MonoObject* self)
    {
        // Held by reference, not copied, so raising below skips no string destructor. An empty
        // name means the stored number has no tag name, and the script gets an exception rather
        // than an empty string.
        const std::string& name = TagToString(Self(self).GetTag());
        if (name.empty())
            RaiseEngineException("GameObject has undefined tag!");
        return CppStringToScripting(name);
    }

    // The object is checked first here, the other way round from CompareTag, so a dead object is
    // reported before a bad name. A name that raises does so before SetTag runs, which leaves the
    // old tag in place.
    void GameObject_set_tag(MonoObject* self, MonoString* tag)
    {
        GameObject& gameObject = Self(self);
        gameObject.SetTag(static_cast<uint16_t>(TagFromString(tag)));
    }

    // The tag name is converted first: an undefined name raises even on a dead object.
    MonoBoolean GameObject_CompareTag(MonoObject* self, MonoString* tag)
    {
        const int index = TagFromString(tag);
        return Self(self).GetTag() == index;
    }

    int GameObject_get_layer(MonoObject* self)
    {
        return static_cast<int>(Self(self).GetLayer());
    }

    // Negative layers are refused as the large unsigned numbers they are.
    void GameObject_set_layer(MonoObject* self, int layer)
    {
        // A layer of -1, for example, reaches SetLayer as 4294967295.
        Self(self).SetLayer(static_cast<uint32_t>(layer));
    }

    MonoBoolean GameObject_get_active(MonoObject* self)
    {
        return Self(self).IsActive();
    }

    // The script's one boolean is split over two engine calls, as activating and deactivating are
    // separate operations on the object.
    void GameObject_set_active(MonoObject* self, MonoBoolean active)
    {
        GameObject& gameObject = Self(self);
        if (active != 0)
            gameObject.MakeActive();
        else
            gameObject.MakeInactive(0);
    }

    void GameObject_SetActiveRecursively(MonoObject* self, MonoBoolean active)
    {
        Self(self).SetActiveRecursively(active != 0);
    }

    MonoBoolean GameObject_get_isStatic(MonoObject* self)
    {
        return Self(self).GetIsStatic();
    }

    MonoBoolean GameObject_get_isStaticBatchable(MonoObject* self)
    {
        return Self(self).IsStaticBatchable();
    }

    void GameObject_set_isStatic(MonoObject* self, MonoBoolean value)
    {
        Self(self).SetIsStatic(value != 0);
    }

    // The name stays bound, so a script that calls it gets a logged error instead of a failed
    // lookup. Neither argument is read, so the outcome is the same for a dead object.
    void GameObject_PlayAnimation(MonoObject*, MonoObject*)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "gameObject.PlayAnimation(); is not supported anymore. Use animation.Play();");
    }

    void GameObject_StopAnimation(MonoObject*)
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
    }
}

// Signatures are lost in the cast to const void*, so each function's parameters have to be kept in
// step with its managed declaration by hand.
void RegisterGameObjectBindings()
{
    RegisterInternalCall("CorvidEngine.GameObject::Internal_CreateGameObject", (const void*)&GameObject_Internal_CreateGameObject);
    RegisterInternalCall("CorvidEngine.GameObject::CreatePrimitive", (const void*)&GameObject_CreatePrimitive);
    RegisterInternalCall("CorvidEngine.GameObject::GetComponent", (const void*)&GameObject_GetComponent);
    RegisterInternalCall("CorvidEngine.GameObject::GetComponentByName", (const void*)&GameObject_GetComponentByName);
    RegisterInternalCall("CorvidEngine.GameObject::GetComponentsInternal", (const void*)&GameObject_GetComponentsInternal);
    RegisterInternalCall("CorvidEngine.GameObject::get_transform", (const void*)&GameObject_get_transform);
    // Each shortcut of this form names a different instantiation of the template; a new one needs
    // a class ID in the enum above and a line here.
    RegisterInternalCall("CorvidEngine.GameObject::get_rigidbody", (const void*)&GameObject_GetDerived<kRigidbodyClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_camera", (const void*)&GameObject_GetDerived<kCameraClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_light", (const void*)&GameObject_get_light);
    RegisterInternalCall("CorvidEngine.GameObject::get_animation", (const void*)&GameObject_GetDerived<kAnimationClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_constantForce", (const void*)&GameObject_GetDerived<kConstantForceClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_renderer", (const void*)&GameObject_GetDerived<kRendererClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_audio", (const void*)&GameObject_GetDerived<kAudioSourceClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_guiText", (const void*)&GameObject_GetDerived<kGUITextClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_networkView", (const void*)&GameObject_GetDerived<kNetworkViewClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_guiElement", (const void*)&GameObject_GetDerived<kGUIElementClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_guiTexture", (const void*)&GameObject_GetDerived<kGUITextureClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_collider", (const void*)&GameObject_GetDerived<kColliderClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_hingeJoint", (const void*)&GameObject_GetDerived<kHingeJointClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_particleEmitter", (const void*)&GameObject_GetDerived<kParticleEmitterClassID>);
    RegisterInternalCall("CorvidEngine.GameObject::get_isStaticBatchable", (const void*)&GameObject_get_isStaticBatchable);
    RegisterInternalCall("CorvidEngine.GameObject::get_layer", (const void*)&GameObject_get_layer);
    RegisterInternalCall("CorvidEngine.GameObject::set_layer", (const void*)&GameObject_set_layer);
    RegisterInternalCall("CorvidEngine.GameObject::get_active", (const void*)&GameObject_get_active);
    RegisterInternalCall("CorvidEngine.GameObject::set_active", (const void*)&GameObject_set_active);
    RegisterInternalCall("CorvidEngine.GameObject::SetActiveRecursively", (const void*)&GameObject_SetActiveRecursively);
    RegisterInternalCall("CorvidEngine.GameObject::get_isStatic", (const void*)&GameObject_get_isStatic);
    RegisterInternalCall("CorvidEngine.GameObject::set_isStatic", (const void*)&GameObject_set_isStatic);
    RegisterInternalCall("CorvidEngine.GameObject::get_tag", (const void*)&GameObject_get_tag);
    RegisterInternalCall("CorvidEngine.GameObject::set_tag", (const void*)&GameObject_set_tag);
    RegisterInternalCall("CorvidEngine.GameObject::CompareTag", (const void*)&GameObject_CompareTag);
    RegisterInternalCall("CorvidEngine.GameObject::FindGameObjectWithTag", (const void*)&GameObject_FindGameObjectWithTag);
    RegisterInternalCall("CorvidEngine.GameObject::FindGameObjectsWithTag", (const void*)&GameObject_FindGameObjectsWithTag);
    RegisterInternalCall("CorvidEngine.GameObject::Find", (const void*)&GameObject_Find);
    RegisterInternalCall("CorvidEngine.GameObject::SendMessageUpwards", (const void*)&GameObject_SendMessageUpwards);
    RegisterInternalCall("CorvidEngine.GameObject::SendMessage", (const void*)&GameObject_SendMessage);
    RegisterInternalCall("CorvidEngine.GameObject::BroadcastMessage", (const void*)&GameObject_BroadcastMessage);
    RegisterInternalCall("CorvidEngine.GameObject::Internal_AddComponentWithType", (const void*)&GameObject_Internal_AddComponentWithType);
    RegisterInternalCall("CorvidEngine.GameObject::AddComponent", (const void*)&GameObject_AddComponent);
    RegisterInternalCall("CorvidEngine.GameObject::PlayAnimation", (const void*)&GameObject_PlayAnimation);
    RegisterInternalCall("CorvidEngine.GameObject::StopAnimation", (const void*)&GameObject_StopAnimation);
}
