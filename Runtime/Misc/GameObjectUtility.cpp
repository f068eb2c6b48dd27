/*
 * Adds, removes, finds and destroys components and game objects, and carries messages to the
 * active ones. Adding runs through a chain of checks that first brings in the required components,
 * which may add their own in turn. Destroying runs callbacks that can themselves destroy objects,
 * so objects are held by instance ID and looked up again between steps. What concerns scripts goes
 * through the script hooks, which may be absent. Refusals are returned as error text or logged.
 */
#include "Runtime/Misc/GameObjectUtility.h"
#include <algorithm>
#include <cstdarg>
#include <strings.h>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

using Corvid::Component;
using Corvid::GameObject;

namespace
{
const char* const kSourceFile = "Runtime/Misc/GameObjectUtility";
const char* const kEngineNamespacePrefix = "CorvidEngine.";
// Two unrelated constants: the first is a bit tested in an object's flags, the second is the
// reason passed to OnDeactivate.
enum { kObjectFlagGeneratedPrefab = 8, kDeactivateForDestroy = 2 };

// A null error means the caller does not want the text.
void SetError(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
}

void LogError(const std::string& message, InstanceID instanceID)
{
    ReportLogMessageString(message, 0, kSourceFile, __LINE__, kLogModeError, instanceID);
}

// A class the registry does not know counts as not abstract.
bool IsAbstractClass(ClassID classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr && info->isAbstract;
}

bool IsScriptComponent(const Object& object)
{
    return IsClassDerivedFrom(object, kClassIDMonoBehaviour);
}

const ScriptComponentHooks* Hooks()
{
    return GetScriptComponentHooks();
}

// The managed class of a component: its script's class, or the wrapper class of its native class.
ScriptingClass* ComponentManagedClass(Component& component)
{
    const ScriptComponentHooks* hooks = Hooks();
    if (hooks == nullptr)
        return nullptr;
    if (IsScriptComponent(component))
    {
        Object* script = hooks->GetScript(component);
        return script != nullptr ? hooks->GetScriptClass(*script) : nullptr;
    }
    return hooks->GetManagedClassForClassID(component.GetClassID());
}

// Lists the classes that would meet an abstract requirement: two of them, A and B, read "'A' or
// 'B'" in the message.
std::string AbstractRequirementMessage(ClassID required, GameObject& gameObject)
{
    std::vector<ClassID> concrete;
    CollectDerivedClassIDs(required, concrete, true);
    std::string names;
    for (ClassID classID : concrete)
    {
        if (!names.empty())
            names += " or ";
        names += "'" + ClassIDToClassName(classID) + "'";
    }
    return FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.", names.c_str(), gameObject.GetName());
}

// A missing required class: refused when abstract, else added; the text of a refusal is logged.
bool AddRequiredComponent(GameObject& gameObject, ClassID required, Object* script)
{
    // The comma expression fills in the message and yields false for an abstract class. Otherwise
    // AddComponent is entered again and resolves the requirements of the required class: adding a
    // Joint brings in a Rigidbody, which brings in a Transform, where these classes are
    // registered.
    std::string message;
    const bool added = IsAbstractClass(required) ? (message = AbstractRequirementMessage(required, gameObject), false)
                                                 : AddComponent(gameObject, required, script, &message) != nullptr;
    if (!added)
        LogError(message, gameObject.GetInstanceID());
    return added;
}

// The match is by subclass, so a component of a derived script class also meets the requirement.
bool HasComponentOfScriptClass(GameObject& gameObject, ScriptingClass* klass)
{
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsComponentOfScriptClass(*component, klass))
            return true;
    }
    return false;
}

void AddScriptRequirements(GameObject& gameObject, ScriptingClass* scriptClass)
{
    // May be dereferenced because CheckScript, the caller, has already refused when there are no
    // hooks.
    const ScriptComponentHooks& hooks = *Hooks();
    std::vector<ScriptingClass*> required;
    hooks.GetRequiredComponents(scriptClass, required);
    for (ScriptingClass* klass : required)
    {
        // Tested afresh for each class, so a component added for an earlier entry, or by that
        // entry's own requirements, is not added twice.
        if (HasComponentOfScriptClass(gameObject, klass))
            continue;
        ClassID classID = kClassIDNone;
        Object* script = nullptr;
        const ClassID native = ClassNameToClassID(hooks.GetClassName(klass));
        // The namespace is compared without regard to case. It has to match, so a user's class
        // that shares its name with a native component is looked up as a script instead.
        if (strcasecmp(hooks.GetClassNamespace(klass).c_str(), "CorvidEngine") == 0 && native != kClassIDNone && IsClassIDDerivedFrom(native, kClassIDComponent))
            classID = native;
        else if ((script = hooks.FindScriptForClass(klass)) != nullptr)
            classID = kClassIDMonoBehaviour;
        else
            continue;
        // The result is not used: a refusal is logged inside, and the loop goes on with the next
        // class.
        AddRequiredComponent(gameObject, classID, script);
    }
}

// False (error filled in) when the script cannot be attached.
bool CheckScript(GameObject& gameObject, Object* script, std::string* error)
{
    const ScriptComponentHooks* hooks = Hooks();
    if (script == nullptr || hooks == nullptr)
    {
        SetError(error, "Can't add script behaviour because the script couldn't be found.");
        return false;
    }
    const char* name = script->GetName();
    const int scriptType = hooks->GetScriptType(*script);
    ScriptingClass* klass = hooks->GetScriptClass(*script);
    // Type 4 is reported before the editor test below. Type 0 is the one value that goes on to the
    // checks of the class itself.
    if (scriptType == 4)
    {
        SetError(error, FormatString("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", name));
        return false;
    }
    if (scriptType != 0)
    {
        // Comes ahead of the type tests, so an editor script gets this message whether its type is
        // -1, 5 or another value.
        if (hooks->IsEditorScript(*script))
            SetError(error, FormatString("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", name));
        else if (scriptType == -1)
            SetError(error, FormatString("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", name));
        else if (scriptType == 5 && klass != nullptr && hooks->IsInterface(klass))
            SetError(error, FormatString("Can't add script behaviour %s. The script can't be an interface!", name));
        else if (scriptType == 5)
            SetError(error, FormatString("Can't add script behaviour %s. The script class can't be abstract!", name));
        else
            SetError(error, FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name));
        return false;
    }
    if (klass == nullptr)
    {
        SetError(error, FormatString("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!", name));
        return false;
    }
    if (hooks->IsGeneric(klass))
    {
        SetError(error, FormatString("Can't add script behaviour '%s'. Generic MonoBehaviours are not supported.", name));
        return false;
    }
    // Done last, so that a script refused above leaves no required components behind on the game
    // object.
    AddScriptRequirements(gameObject, klass);
    return true;
}

void LogDestroyedTwice(InstanceID instanceID)
{
    LogError("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.", instanceID);
}

void DestroyComponentImmediate(Component& component, bool skipDependencyCheck)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // Read up front, because the component may no longer exist when the ID is needed for lookups
    // and messages after the callbacks.
    const InstanceID instanceID = component.GetInstanceID();
    const ScriptComponentHooks* hooks = Hooks();
    // A script component carries its own mark for a destruction in progress. For the rest, the
    // mark on the game object decides, and either one ends the call with a log entry.
    const bool scriptBeingDestroyed = IsScriptComponent(component) && hooks != nullptr && hooks->IsBeingDestroyed(component);
    if (scriptBeingDestroyed || (gameObject != nullptr && gameObject->IsBeingDestroyed()))
    {
        LogDestroyedTwice(instanceID);
        return;
    }
    // A component without a game object has no dependents to check, no deactivation and no list to
    // leave.
    if (gameObject == nullptr)
    {
        component.OnWillDestroy();
        DestroyObjectNow(&component);
        return;
    }
    std::string error;
    if (!skipDependencyCheck && !CanRemoveComponent(component, &error))
    {
        LogError(error, instanceID);
        return;
    }
    // The callbacks may destroy the component themselves.
    if (gameObject->IsActive())
    {
        // Components of an inactive game object get no deactivation call here and go straight to
        // OnWillDestroy.
        component.OnDeactivate(kDeactivateForDestroy);
        if (LookupInstanceMap(instanceID) == nullptr)
            return;
    }
    component.OnWillDestroy();
    if (LookupInstanceMap(instanceID) == nullptr)
        return;
    // The owner is read again, since the callbacks may have changed it or the order of its
    // components.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner != nullptr ? owner->IndexOfComponent(&component) : -1;
    // A component missing from its owner's list is logged, yet still destroyed below.
    if (index < 0)
        LogError("Component Removing internal failure", instanceID);
    else
        owner->RemoveComponentAtIndex(index);
    DestroyObjectNow(&component);
}

void CollectChildren(GameObject& gameObject, std::vector<GameObject*>& children)
{
    CollectTransformChildGameObjects(gameObject, children);
}

// Destruction callbacks may destroy or move any object of the hierarchy, so
// children are held by instance ID and looked up again at each step: this is the
// child's game object while it still exists and is still a child of the parent.
GameObject* LookupChild(InstanceID childID, const Transform* parent)
{
    GameObject* child = DynamicCastGameObject(LookupInstanceMap(childID));
    const Transform* transform = child != nullptr ? child->QueryComponent<Transform>() : nullptr;
    return transform != nullptr && transform->GetParent() == parent ? child : nullptr;
}

// Tells the parent before its children. The game object is looked up again after its own callback,
// and each child just before its turn, so objects destroyed or moved away in the meantime are left
// out.
void WillDestroyHierarchy(InstanceID gameObjectID)
{
    GameObject* gameObject = DynamicCastGameObject(LookupInstanceMap(gameObjectID));
    if (gameObject == nullptr)
        return;
    gameObject->WillDestroyGameObject();
    gameObject = DynamicCastGameObject(LookupInstanceMap(gameObjectID));
    if (gameObject == nullptr)
        return;
    const Transform* transform = gameObject->QueryComponent<Transform>();
    for (InstanceID childID : TransformChildGameObjectIDs(*gameObject))
    {
        if (LookupChild(childID, transform) != nullptr)
            WillDestroyHierarchy(childID);
    }
}

// Frees from the leaves upwards. For a root R with child A and grandchild B the order is B, A, R,
// whereas WillDestroyHierarchy notified them as R, A, B.
void DestroyHierarchyChildrenFirst(GameObject& gameObject)
{
    const Transform* transform = gameObject.QueryComponent<Transform>();
    for (InstanceID childID : TransformChildGameObjectIDs(gameObject))
    {
        if (GameObject* child = LookupChild(childID, transform))
            DestroyHierarchyChildrenFirst(*child);
    }
    // Slot 0 is emptied until the list is empty, so components go in list order. Each leaves the
    // list before it is destroyed, and the game object does not hold on to a freed one.
    while (gameObject.CountComponents() > 0)
    {
        Component* component = gameObject.GetComponentAtIndex(0);
        gameObject.RemoveComponentAtIndex(0);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(&gameObject);
}

Component* AddComponentForServices(GameObject& gameObject, ClassID classID, Object* script, std::string* error)
{
    return AddComponent(gameObject, classID, script, error);
}

// Handed out by address in InstallGameObjectUtilityServices, so it needs to live until exit.
const GameObjectServices kUtilityServices = {&AddComponentForServices, &AddComponentByName, &CreateGameObjectWithComponents, &CollectChildren};
}

// The checks run from cheap to costly, and the component itself is created after all of them have
// passed. It is then reset, attached, given its script and woken, in that order.
Component* AddComponent(GameObject& gameObject, ClassID classID, Object* script, std::string* error)
{
    const char* className = ClassIDToClassName(classID).c_str();
    if (!IsClassIDDerivedFrom(classID, kClassIDComponent))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
        return nullptr;
    }
    // Counts components of derived classes too, while the permission is looked up for the exact
    // class. A second Rigidbody is refused; a second AudioSource is accepted because its class is
    // listed as allowing several.
    if (gameObject.CountDerivedComponents(classID) > 0 && !ComponentAllowsMultiple(classID))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!", className, gameObject.GetName()));
        return nullptr;
    }
    // Both conditions must hold: the flag alone does not block a game object that is not
    // persistent.
    if (gameObject.IsPersistent() && (gameObject.GetObjectFlags() & kObjectFlagGeneratedPrefab) != 0)
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.", className, gameObject.GetName()));
        return nullptr;
    }
    for (ClassID required : GetComponentRequirements(classID))
    {
        // A derived component meets the requirement, so one of any AudioBehaviour subclass is
        // enough for an audio filter. When a requirement is refused, its reason has already been
        // logged and error stays as the caller passed it.
        if (gameObject.CountDerivedComponents(required) == 0 && !AddRequiredComponent(gameObject, required, nullptr))
            return nullptr;
    }
    // The script is looked at for MonoBehaviour alone; for other classes the argument has no
    // effect.
    if (classID == kClassIDMonoBehaviour && !CheckScript(gameObject, script, error))
        return nullptr;
    if (IsAbstractClass(classID))
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.", className, className));
        return nullptr;
    }

    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreationModeNormal);
    if (object == nullptr)
    {
        SetError(error, FormatString("Can't add component because the component '%s' can't be produced.", className));
        return nullptr;
    }
    Component* component = static_cast<Component*>(object);
    component->ResetToDefaults();
    gameObject.AttachComponent(*component);
    // Hooks exist here, because CheckScript refuses every script component without them.
    if (classID == kClassIDMonoBehaviour)
        Hooks()->SetScript(*component, script != nullptr ? script->GetInstanceID() : 0);
    // Reset a second time because the component now has its owner and, for a script, its script.
    // The reset before attaching ran without either.
    component->ResetToDefaults();
    component->ResetToSceneDefaults();
    // Waking comes last so that it meets an attached component with its defaults in place.
    component->WakeUp(kWakeUpCreatedByCode);
    return component;
}

Component* AddComponentByName(GameObject& gameObject, const char* className, std::string* error)
{
    std::string name = className != nullptr ? className : "";
    // "CorvidEngine.Light" is looked up as "Light"; a name without the prefix is used unchanged.
    if (name.compare(0, strlen(kEngineNamespacePrefix), kEngineNamespacePrefix) == 0)
        name.erase(0, strlen(kEngineNamespacePrefix));
    const ClassID classID = ClassNameToClassID(name);
    // Native components win over scripts of the same name, since the script search is reached when
    // no native component class fits.
    if (classID != kClassIDNone && IsClassIDDerivedFrom(classID, kClassIDComponent))
        return AddComponent(gameObject, classID, nullptr, error);
    const ScriptComponentHooks* hooks = Hooks();
    // Also tried when the name belongs to a native class that is not a component. If no script is
    // found either, the messages below tell that case from an unknown name.
    if (Object* script = hooks != nullptr ? hooks->FindScriptByClassName(name.c_str()) : nullptr)
        return AddComponent(gameObject, kClassIDMonoBehaviour, script, error);
    if (classID == kClassIDNone)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name.c_str()));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", name.c_str()));
    return nullptr;
}

// The class names must end with a null pointer of type const char*, because the loop has no other
// way to know where the arguments stop. A null first name gives a game object without added
// components.
GameObject* CreateGameObjectWithComponents(const char* name, const char* firstClassName, ...)
{
    GameObject* gameObject = static_cast<GameObject*>(AssignNewInstanceID(CORVID_NEW(GameObject, kMemBaseObject)(kMemBaseObject, kCreationModeNormal)));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->WakeUp(kWakeUpCreatedByCode);
    // Made active before the components arrive, so each of them is woken on an active game object.
    gameObject->MakeActive();

    va_list classNames;
    va_start(classNames, firstClassName);
    for (const char* className = firstClassName; className != nullptr; className = va_arg(classNames, const char*))
    {
        std::string error;
        // A class that cannot be added is logged and the loop goes on, so the caller gets the game
        // object with the components that did succeed.
        if (AddComponentByName(*gameObject, className, &error) == nullptr)
            LogError(error, gameObject->GetInstanceID());
    }
    va_end(classNames);
    return gameObject;
}

// Refuses the transform outright, and other components while something on the same game object
// depends on them and no second one of the same kind is there to take over.
bool CanRemoveComponent(Component& component, std::string* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    // This refusal leaves error untouched, unlike the ones below.
    if (gameObject == nullptr || gameObject->IndexOfComponent(&component) < 0)
        return false;
    if (IsClassDerivedFrom(component, kClassIDTransform))
    {
        SetError(error, "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.");
        return false;
    }

    const ScriptComponentHooks* hooks = Hooks();
    const bool removedIsScript = IsScriptComponent(component);
    // Script components share native class IDs, so they are told apart by their managed class.
    ScriptingClass* removedClass = removedIsScript ? ComponentManagedClass(component) : nullptr;
    std::string dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->CountComponents(); ++i)
    {
        Component* other = gameObject->GetComponentAtIndex(i);
        if (other == nullptr)
            continue;
        std::string dependent;
        const std::vector<ClassID>& required = GetComponentRequirements(other->GetClassID());
        if (std::find(required.begin(), required.end(), component.GetClassID()) != required.end())
            dependent = ClassIDToClassName(other->GetClassID());
        else if (IsScriptComponent(*other) && hooks != nullptr)
        {
            // Reached when the native table shows no dependency. A script's requirements come from
            // its managed class, and a component of a derived class counts as meeting them.
            if (ScriptingClass* otherClass = ComponentManagedClass(*other))
            {
                std::vector<ScriptingClass*> scriptRequired;
                hooks->GetRequiredComponents(otherClass, scriptRequired);
                for (ScriptingClass* klass : scriptRequired)
                {
                    if (IsComponentOfScriptClass(component, klass))
                    {
                        dependent = hooks->GetClassName(otherClass) + " (Script)";
                        // One match is enough; a dependent component is named once however many of
                        // its requirements point here.
                        break;
                    }
                }
            }
        }
        if (!dependent.empty())
            dependents += (dependents.empty() ? "" : ", ") + dependent;
        // The loop meets the component itself as well, so a lone one gives 1. With two
        // AudioSources and a script that requires one, the count is 2 and one of them may go; for
        // the last one the count is 1 and removal is refused.
        if (removedIsScript ? IsScriptComponent(*other) && ComponentManagedClass(*other) == removedClass : other->GetClassID() == component.GetClassID())
            ++sameKind;
    }
    if (dependents.empty() || sameKind > 1)
    {
        // Clears leftover text from an earlier call, so an empty string goes with success.
        if (error != nullptr)
            error->clear();
        return true;
    }
    SetError(error, FormatString("Can't remove %s because %s depends on it", GetComponentDisplayName(component).c_str(), dependents.c_str()));
    return false;
}

void DestroyObjectImmediate(Object* object, bool skipDependencyCheck)
{
    // Tested before the null check, so a null object is also reported while immediate destruction
    // is disabled.
    if (IsImmediateDestroyDisabled())
    {
        LogError("Destroying object immediately is not permitted during physics trigger and contact callbacks. You must use Destroy instead.", object != nullptr ? object->GetInstanceID() : 0);
        return;
    }
    if (object == nullptr)
        return;
    // The dependency flag matters for components alone; a game object goes with its whole
    // hierarchy and without that check.
    if (IsClassDerivedFrom(*object, kClassIDComponent))
        DestroyComponentImmediate(static_cast<Component&>(*object), skipDependencyCheck);
    else if (IsClassDerivedFrom(*object, kClassIDGameObject))
    {
        GameObject& gameObject = static_cast<GameObject&>(*object);
        if (gameObject.IsBeingDestroyed())
            LogDestroyedTwice(gameObject.GetInstanceID());
        else
            DestroyGameObjectHierarchy(gameObject);
    }
    else if (IsClassDerivedFrom(*object, kClassIDAssetBundle))
        LogError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.", object->GetInstanceID());
    else
        DestroyObjectNow(object);
}

// Works in two phases: first the callbacks for the whole hierarchy, then the freeing. No object is
// freed by the second phase while others still wait for their callbacks.
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    const InstanceID gameObjectID = gameObject.GetInstanceID();
    WillDestroyHierarchy(gameObjectID);
    // A callback may already have destroyed the root, in which case nothing is left to do.
    GameObject* root = DynamicCastGameObject(LookupInstanceMap(gameObjectID));
    if (root == nullptr)
        return;
    // Takes the root out of its parent's child list, so that a surviving parent does not keep a
    // freed child.
    if (Transform* transform = root->QueryComponent<Transform>())
        transform->RemoveFromParentList();
    DestroyHierarchyChildrenFirst(*root);
}

namespace
{
void DestroyDelayedCallback(Object* object, void*)
{
    // Dependencies are checked when the call runs, not when it was requested, so a delayed
    // destruction can still be refused and logged at that moment.
    DestroyObjectImmediate(object, false);
}
}

void DestroyObjectDelayed(Object* object, float delay)
{
    CallDelayed(&DestroyDelayedCallback, object, delay, nullptr, 0.0f, nullptr, DelayedCallManager::kAfterFixedUpdate | DelayedCallManager::kRunDynamicFrameRate);
}

GameObject* FindGameObjectWithTag(uint16_t tag)
{
    // Searches the list of active tagged game objects, so inactive ones are not found. Of several
    // matches, the first in list order is returned.
    for (GameObject* gameObject : Corvid::GetActiveGameObjectLists().tagged)
    {
        if (gameObject->GetTag() == tag)
            return gameObject;
    }
    return nullptr;
}

// Matches are appended; whatever out already holds stays in it.
void FindGameObjectsWithTag(uint16_t tag, std::vector<GameObject*>& out)
{
    for (GameObject* gameObject : Corvid::GetActiveGameObjectLists().tagged)
    {
        if (gameObject->GetTag() == tag)
            out.push_back(gameObject);
    }
}

Behaviour* FindMainCamera()
{
    std::vector<GameObject*> tagged;
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // One camera component is looked at per game object. If it is disabled, the search moves
        // on to the next tagged object.
        Component* camera = Corvid::FindComponentOfClass(*gameObject, kClassIDCamera);
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return static_cast<Behaviour*>(camera);
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // Sorted before the objects are read, so both passes meet them in the order they
    // were made, mostly side by side in memory; IDs are unique, so the sorted list
    // gives an ordered set's order.
    std::vector<InstanceID> active;
    FindAllDerivedObjects(kClassIDGameObject, &active, true);
    // The lookup needs no null check here, because nothing is destroyed between gathering the IDs
    // and this test. Objects that become active during sending are not in the list and do not get
    // the message.
    std::erase_if(active, [](InstanceID instanceID) { return !static_cast<GameObject*>(LookupInstanceMap(instanceID))->IsActive(); });
    for (InstanceID instanceID : active)
    {
        GameObject* gameObject = static_cast<GameObject*>(LookupInstanceMap(instanceID));
        // Handlers run during this loop, so each object is checked again. If the first receiver
        // destroys or deactivates the second, the second is skipped.
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageToComponents(message, data);
    }
}

// For a class other than MonoBehaviour the script is ignored and the class ID decides. For
// MonoBehaviour a script with a managed class is needed; without one the result is null.
Component* FindComponentOfScriptClass(GameObject& gameObject, ClassID classID, Object* script)
{
    if (classID != kClassIDMonoBehaviour)
        return Corvid::FindComponentOfClass(gameObject, classID);
    const ScriptComponentHooks* hooks = Hooks();
    ScriptingClass* scriptClass = script != nullptr && hooks != nullptr ? hooks->GetScriptClass(*script) : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        // A component whose script instance is missing is passed over, even if its script asset
        // would match.
        if (component != nullptr && IsScriptComponent(*component) && hooks->HasScriptInstance(*component) && IsComponentOfScriptClass(*component, scriptClass))
            return component;
    }
    return nullptr;
}

bool IsComponentOfScriptClass(Component& component, ScriptingClass* managedClass)
{
    ScriptingClass* componentClass = ComponentManagedClass(component);
    // A managed class for the component implies that hooks exist, as ComponentManagedClass returns
    // null without them. This is why the null tests must stand before the call through Hooks.
    return componentClass != nullptr && managedClass != nullptr && Hooks()->IsSubclassOf(componentClass, managedClass);
}

// Gives the name followed by the type in brackets. A native type carries the engine prefix, as in
// "Lamp (CorvidEngine.Light)"; a script type stands without it, and the brackets are empty when
// its class cannot be found.
std::string ObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    std::string typeName;
    const ScriptComponentHooks* hooks = Hooks();
    if (IsScriptComponent(*object))
    {
        Object* script = hooks != nullptr ? hooks->GetScript(static_cast<Component&>(*object)) : nullptr;
        ScriptingClass* klass = script != nullptr ? hooks->GetScriptClass(*script) : nullptr;
        typeName = klass != nullptr ? hooks->GetClassName(klass) : "";
    }
    else
        typeName = kEngineNamespacePrefix + std::string(object->QueryClassName());
    return FormatString("%s (%s)", object->GetName(), typeName.c_str());
}

std::string GetComponentDisplayName(Component& component)
{
    const ScriptComponentHooks* hooks = Hooks();
    if (IsScriptComponent(component) && hooks != nullptr)
    {
        // A script component is shown by its script asset's name, such as "Mover (Script)".
        // Without an asset it falls through to the native class name.
        if (Object* script = hooks->GetScript(component))
            return std::string(script->GetName()) + " (Script)";
    }
    return component.QueryClassName();
}

// Puts an existing object back to its defaults and wakes it again. CreatePrimitive calls this on
// the collider after setting the mesh; settings made on the object beforehand do not survive the
// reset.
void ResetAndWakeUp(Object& object)
{
    object.ResetToDefaults();
    object.ResetToSceneDefaults();
    object.WakeUp(kWakeUpInactiveGameObject);
}

// Hands the table to the game object code. InitializeEngine calls this before either the screen
// manager or the GUI manager is created.
void InstallGameObjectUtilityServices()
{
    SetGameObjectServices(&kUtilityServices);
}
