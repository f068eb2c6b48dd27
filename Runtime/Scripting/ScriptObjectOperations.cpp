/*
 * Carries out what scripts ask of engine objects: destroying them, querying components, looking up
 * tags, creating scriptable objects, searching by type and sending messages by method name.
 * Queries and searches gather native pointers first and turn them into an array of managed
 * wrappers at the end through WrapperArray. Destroying and messaging run script code in the middle
 * of their work, and that code may destroy or move the very objects being walked. These paths
 * therefore carry instance IDs across the calls and look the objects up again afterwards.
 */
#include "Runtime/Scripting/ScriptObjectOperations.h"

#include "Runtime/Allocator/TempArray.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <vector>

using Corvid::Component;
using Corvid::GameObject;

namespace
{
    const char* const kSourceFile = "Runtime/Scripting/ScriptObjectOperations";
    // Objects that are not saved and not unloaded with their scene.
    const int kObjectFlagDontFind = 4;
    // The tag message is copied here so no native string is left behind by the raise.
    const size_t kTagNameBufferSize = 1024;

    void ReportError(const std::string& message, int instanceID = 0)
    {
        ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, instanceID);
    }

    // The game object is looked up again after each behaviour's OnDisable, which may destroy it.
    void DisableBehaviours(InstanceID gameObjectID)
    {
        // The loop has no bound of its own because the component count has to be read from the
        // game object found in this turn. dynamic_cast turns null into null, so a destroyed game
        // object and an ID of some other class both end it.
        for (int i = 0;; ++i)
        {
            GameObject* gameObject = dynamic_cast<GameObject*>(LookupInstanceMapLocked(gameObjectID));
            if (gameObject == nullptr || i >= gameObject->CountComponents())
                return;
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && IsClassIDDerivedFrom(gameObject->GetComponentClassIDAtIndex(i), kClassIDBehaviour))
                static_cast<Behaviour*>(component)->SetEnabled(false);
        }
    }

    Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.QueryComponentExactClass(kClassIDTransform));
    }

    // What a component query looks for: an engine class ID, or a script class.
    struct ComponentQuery
    {
        bool valid = false;
        ClassID nativeClassID = -1;
        MonoClass* scriptClass = nullptr;
        MonoClass* requestedClass = nullptr;

        explicit ComponentQuery(MonoReflectionType* type)
        {
            requestedClass = GetClassFromReflectionType(type);
            if (requestedClass == nullptr)
                return;
            if (IsEngineNativeClass(requestedClass))
            {
                // An engine class unknown to the class registry gives -1 and leaves the query
                // invalid.
                nativeClassID = ClassNameToClassID(mono_class_get_name(requestedClass));
                valid = nativeClassID != -1;
            }
            else
            {
                scriptClass = requestedClass;
                valid = true;
            }
        }

        // scriptClass decides which comparison applies; it is null exactly for engine class
        // queries that are valid.
        bool Matches(GameObject& gameObject, int index) const
        {
            ClassID classID = gameObject.GetComponentClassIDAtIndex(index);
            if (scriptClass == nullptr)
                return IsClassIDDerivedFrom(classID, nativeClassID);
            // Has to come before the cast below, which is right only for script components.
            if (!IsClassIDDerivedFrom(classID, kClassIDMonoBehaviour))
                return false;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(index));
            MonoScript* script = behaviour != nullptr ? behaviour->GetScript() : nullptr;
            MonoClass* klass = script != nullptr ? script->GetScriptClass() : nullptr;
            // The last argument leaves interfaces out: the class itself and classes derived from
            // it match. A component whose script is missing or has no class does not match.
            return klass != nullptr && mono_class_is_subclass_of(klass, scriptClass, false);
        }
    };

    // Components whose wrapper exists: the native object pins it, so native pointers are kept.
    void CollectComponents(GameObject& gameObject, const ComponentQuery& query, bool recursive, bool includeInactive, std::vector<Component*>& out)
    {
        if (includeInactive || gameObject.IsActive())
        {
            for (int i = 0; i < gameObject.CountComponents(); ++i)
            {
                if (!query.Matches(gameObject, i))
                    continue;
                Component* component = gameObject.GetComponentAtIndex(i);
                // The call creates the wrapper if there is none yet, which is why WrapperArray can
                // later read it straight from the object. A script component without an instance
                // gives null and is left out.
                if (ObjectToScriptingObject(component) != nullptr)
                    out.push_back(component);
            }
        }
        if (!recursive)
            return;
        Transform* transform = TransformOf(gameObject);
        for (int i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
        {
            if (Transform* child = transform->GetChild(i))
                CollectComponents(child->GetGameObject(), query, true, includeInactive, out);
        }
    }

    // A count of 0 gives an empty array, not null, and objects is then not read. Elements are
    // stored with mono_array_setref because a reference written into a managed array has to go
    // through the collector's write barrier.
    template<class T>
    MonoArray* WrapperArray(MonoClass* elementClass, T* const* objects, size_t count)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, count);
        for (size_t i = 0; i < count; ++i)
            mono_array_setref(array, i, objects[i]->GetManagedWrapper() != nullptr ? reinterpret_cast<MonoObject*>(objects[i]->GetManagedWrapper()) : nullptr);
        return array;
    }

    // Persistent objects are left out first. Game objects and components then depend on being
    // active, with one exception: a scriptable object is a MonoBehaviour too and so a Component
    // here, and it is taken by the state of its script. Objects that are neither, such as a mesh
    // created at run time, are taken.
    bool IsTakenByActiveSearch(Object& object)
    {
        if (object.IsPersistent())
            return false;
        if (GameObject* gameObject = dynamic_cast<GameObject*>(&object))
            return gameObject->IsActive();
        if (Component* component = dynamic_cast<Component*>(&object))
        {
            if (component->IsGameObjectActive())
                return true;
            MonoScript* script = object.GetClassID() == kClassIDMonoBehaviour ? static_cast<MonoBehaviour*>(component)->GetScript() : nullptr;
            return script != nullptr && script->GetScriptState() == kScriptStateScriptableObject;
        }
        return true;
    }

    // Script components and cubemaps have managed classes that do not follow their native class.
    bool WrapperHasRequestedClass(Object& object, MonoObject* wrapper, MonoClass* requested)
    {
        ClassID classID = object.GetClassID();
        if (classID != kClassIDMonoBehaviour && classID != kClassIDCubemap)
            return true;
        return mono_class_is_subclass_of(mono_object_get_class(wrapper), requested, false);
    }

    // Calls the method on each script component that has it and reports whether there was one. An
    // inactive game object receives nothing and counts as having no receiver.
    bool SendToOneGameObject(GameObject& gameObject, const char* methodName, MonoObject* argument)
    {
        if (!gameObject.IsActive())
            return false;
        InstanceID gameObjectID = gameObject.GetInstanceID();
        bool hadReceiver = false;
        for (int i = 0; i < gameObject.CountComponents(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
            if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
                continue;
            MonoMethod* method = behaviour->FindScriptMethodByName(methodName);
            if (method == nullptr)
                continue;
            // Set before the call, so a method that throws still counts as a receiver. The
            // exception is logged and the remaining components get the message too.
            hadReceiver = true;
            MonoObject* exception = nullptr;
            behaviour->CallMethodWithOptionalArgument(method, nullptr, argument, &exception);
            if (exception != nullptr)
                LogScriptingException(exception, behaviour->GetInstanceID());
            // The script may have destroyed the game object.
            if (LookupInstanceMap(gameObjectID) != &gameObject)
                break;
        }
        return hadReceiver;
    }

    // Receivers may destroy or move any game object of the hierarchy: the children
    // are taken by instance ID once this game object has been sent to, and each is
    // looked up again when its turn comes.
    bool BroadcastRecursively(InstanceID gameObjectID, const char* methodName, MonoObject* argument)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(LookupInstanceMap(gameObjectID));
        if (gameObject == nullptr)
            return false;
        bool hadReceiver = SendToOneGameObject(*gameObject, methodName, argument);
        gameObject = dynamic_cast<GameObject*>(LookupInstanceMap(gameObjectID));
        if (gameObject == nullptr)
            return hadReceiver;
        // The call stands on the right of |=, so it runs for each child even when a receiver was
        // already found; with || the broadcast would stop at the first one. Children of an
        // inactive game object are still visited.
        for (InstanceID childID : TransformChildGameObjectIDs(*gameObject))
            hadReceiver |= BroadcastRecursively(childID, methodName, argument);
        return hadReceiver;
    }
}

// With a delay of 0 or less, behaviours are disabled now and the object is then handed on for
// destruction. With a delay of 2.5 the disabling is skipped and the object stays enabled while it
// waits. An ID that resolves to nothing is ignored.
void DestroyObjectFromScript(InstanceID instanceID, float delay)
{
    if (!IsPlayModeActive())
    {
        ReportError("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = ResolveObjectReference(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        // Every OnDisable may destroy this object, its game object or its parent: after each
        // the objects are found again by instance ID.
        if (Behaviour* behaviour = dynamic_cast<Behaviour*>(object))
            behaviour->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            // The IDs of the direct children are taken before the first OnDisable runs, because
            // that code may detach or destroy children and change the list being walked.
            std::vector<InstanceID> children;
            if (Transform* transform = TransformOf(*gameObject))
            {
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (Transform* child = transform->GetChild(i))
                        children.push_back(child->GetGameObject().GetInstanceID());
            }
            DisableBehaviours(instanceID);
            for (InstanceID child : children)
                DisableBehaviours(child);
        }
        // The pointer from the start may be stale after the OnDisable calls. When the object has
        // already gone there is nothing left to destroy.
        object = LookupInstanceMapLocked(instanceID);
        if (object == nullptr)
            return;
    }
    DestroyObjectDelayed(object, delay);
}

MonoObject* GetComponentOfType(GameObject& gameObject, MonoReflectionType* type)
{
    ComponentQuery query(type);
    if (!query.valid)
        return nullptr;
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        if (query.Matches(gameObject, i))
            return ObjectToScriptingObject(gameObject.GetComponentAtIndex(i));
    }
    return nullptr;
}

// A type that cannot be queried gives an empty array, not null. Its element class falls back to
// Component when the type has no class, even if a typed result was asked.
MonoArray* GetComponentsOfType(GameObject& gameObject, MonoReflectionType* type, bool typedResult, bool recursive, bool includeInactive)
{
    ComponentQuery query(type);
    std::vector<Component*> found;
    if (query.valid)
        CollectComponents(gameObject, query, recursive, includeInactive, found);
    MonoClass* elementClass = typedResult && query.requestedClass != nullptr ? query.requestedClass : GetScriptingClassForClassID(kClassIDComponent);
    return WrapperArray(elementClass, found.data(), found.size());
}

// Engine names come first, so a script class named like an engine component cannot be reached
// here. An engine class that is not a component falls through to the script lookup.
MonoObject* GetComponentByName(GameObject& gameObject, const std::string& name)
{
    ClassID classID = ClassNameToClassID(name);
    if (classID != -1 && IsClassIDDerivedFrom(classID, kClassIDComponent))
        return ObjectToScriptingObject(Corvid::FindComponentOfClass(gameObject, classID));

    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? static_cast<MonoScript*>(manager->FindScriptByClassName(name)) : nullptr;
    MonoClass* scriptClass = script != nullptr ? script->GetScriptClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        if (!IsClassIDDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), kClassIDMonoBehaviour))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentAtIndex(i));
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        // Compares the class of the live instance, so components of classes derived from the named
        // script match and those without an instance are passed over.
        if (instance != nullptr && mono_class_is_subclass_of(mono_object_get_class(instance), scriptClass, false))
            return instance;
    }
    return nullptr;
}

int TagFromString(MonoString* name)
{
    // The raise leaves this function without running destructors. The inner block therefore ends
    // before it, so that text has already freed its memory, and the name travels in this plain
    // array, cut to 1023 characters plus the terminator.
    char undefined[kTagNameBufferSize];
    {
        std::string text = ScriptingStringToCpp(name);
        int tag = StringToTag(text);
        if (tag != -1)
            return tag;
        snprintf(undefined, sizeof(undefined), "%s", text.c_str());
    }
    RaiseEngineException("Tag: %s is not defined!", undefined);
}

// The checks go from the class to its script asset, the kind of script and the compiled class, and
// the first that fails is reported. A missing script manager is reported as a missing script.
Object* CheckScriptableObjectClass(MonoClass* klass)
{
    if (klass == nullptr)
    {
        ReportError("Instance couldn't be created because type was null.");
        return nullptr;
    }
    const char* className = mono_class_get_name(klass);
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager != nullptr ? static_cast<MonoScript*>(manager->FindScriptByClass(klass)) : nullptr;
    if (script == nullptr)
    {
        ReportError(FormatString("Instance of %s couldn't be created because there is no script with that name.", className));
        return nullptr;
    }
    ScriptState state = script->GetScriptState();
    if (state != kScriptStateScriptableObject && state != kScriptStateUsableAsScriptableObject)
    {
        ReportError(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className));
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ReportError(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
        return nullptr;
    }
    return script;
}

void BindConstructedScriptableObject(MonoObject* object)
{
    // An ID is already there when the native side exists, in which case the constructor has
    // nothing to do. Without this test such an object would get a second MonoBehaviour.
    if (reinterpret_cast<ScriptingObjectWrapper*>(object)->instanceID != kInstanceIDNone)
        return;
    MonoClass* klass = mono_object_get_class(object);
    const char* nameSpace = mono_class_get_namespace(klass);
    const char* className = mono_class_get_name(klass);
    // The dot appears only with a namespace: Game and Foo give "Game.Foo must be instantiated", an
    // empty namespace gives "Foo must be instantiated".
    ReportLogMessageString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                                        nameSpace, *nameSpace != '\0' ? "." : "", className, className),
                           0, kSourceFile, __LINE__, kLogModeWarning, 0);
    MonoScript* script = static_cast<MonoScript*>(CheckScriptableObjectClass(klass));
    if (script == nullptr)
        return;
    Object* created = CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(created);
    if (behaviour == nullptr)
        return;
    // The script and the existing managed object are attached first, since the resets and the
    // wake-up that follow work on a behaviour that has its instance.
    behaviour->SetScript(PPtr<MonoScript>(script), object);
    behaviour->ResetToDefaults();
    behaviour->ResetToSceneDefaults();
    behaviour->WakeUp(kWakeUpCreatedByCode);
}

// Finds candidates by native class and then narrows them down. Flags and activity are tested
// before the wrapper is asked for, so no wrapper is created for an object these tests reject.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, FindObjectsMode mode)
{
    MonoClass* klass = GetClassFromReflectionType(type);
    if (klass == nullptr)
    {
        ReportError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    ClassID classID = GetScriptingClassID(klass);
    if (classID == -1)
    {
        ReportError(std::string("FindAllObjectsOfType: The type has to be derived from CorvidEngine.Object. Type is ") + mono_class_get_name(klass) + ".");
        return nullptr;
    }

    std::vector<InstanceID> instanceIDs;
    FindAllDerivedObjects(classID, &instanceIDs, true);
    // Sized for the case that every candidate is kept; count never passes it, as each ID adds one
    // entry at the most.
    CORVID_TEMP_ARRAY(Object*, taken, instanceIDs.size(), kMemScriptManagerTemp);
    size_t count = 0;
    for (InstanceID instanceID : instanceIDs)
    {
        Object* object = ResolveObjectReference(instanceID);
        if (object == nullptr)
            continue;
        if ((object->GetObjectFlags() & kObjectFlagDontFind) != 0 && mode != kFindAnyObjects)
            continue;
        if (mode == kFindActiveSceneObjects && !IsTakenByActiveSearch(*object))
            continue;
        MonoObject* wrapper = ObjectToScriptingObject(object);
        if (wrapper == nullptr || !WrapperHasRequestedClass(*object, wrapper, klass))
            continue;
        taken[count++] = object;
    }
    return WrapperArray(klass, taken, count);
}

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    return SendToOneGameObject(gameObject, methodName, argument);
}

// The parent is read after the message was delivered, so a receiver that moves its game object
// changes the route. If Hand sits under Arm and its receiver moves it under Body, Body comes next
// and Arm gets nothing. The walk ends at the root, or when a receiver destroys the current game
// object. Inactive game objects are passed through without receiving.
bool SendMessageUpwards(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    bool hadReceiver = false;
    InstanceID currentID = gameObject.GetInstanceID();
    while (GameObject* current = dynamic_cast<GameObject*>(LookupInstanceMap(currentID)))
    {
        hadReceiver |= SendToOneGameObject(*current, methodName, argument);
        current = dynamic_cast<GameObject*>(LookupInstanceMap(currentID));
        Transform* transform = current != nullptr ? TransformOf(*current) : nullptr;
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        currentID = parent != nullptr ? parent->GetGameObject().GetInstanceID() : kInstanceIDNone;
    }
    return hadReceiver;
}

bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, MonoObject* argument)
{
    return BroadcastRecursively(gameObject.GetInstanceID(), methodName, argument);
}

// The temporary string lives until the full expression ends, so the character pointer stays valid
// while the receivers run. The two overloads below rely on the same rule.
bool SendMessageToScripts(GameObject& gameObject, MonoString* methodName, MonoObject* argument)
{
    return SendMessageToScripts(gameObject, ScriptingStringToCpp(methodName).c_str(), argument);
}

bool SendMessageUpwards(GameObject& gameObject, MonoString* methodName, MonoObject* argument)
{
    return SendMessageUpwards(gameObject, ScriptingStringToCpp(methodName).c_str(), argument);
}

bool BroadcastMessageToScripts(GameObject& gameObject, MonoString* methodName, MonoObject* argument)
{
    return BroadcastMessageToScripts(gameObject, ScriptingStringToCpp(methodName).c_str(), argument);
}
