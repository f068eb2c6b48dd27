/*
 * Keeps a game object's component list, active state and message mask consistent with the
 * components that point back to it. Loading fills the fields directly, CheckConsistency repairs
 * the links between both sides, and WakeUp then derives the mask and the active-list membership
 * from the result. Class queries and message filters work on the class IDs stored in the list and
 * resolve a component only once its entry matches. Changes to the list must drop the cached
 * transform, and attaching or removing a component also refreshes the mask. Components without a
 * usable game object are noted in a registry until they are destroyed.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Misc/NotificationManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Corvid
{
CORVID_IMPLEMENT_CLASS(GameObject)
CORVID_IMPLEMENT_TRANSFER(GameObject)
CORVID_IMPLEMENT_CLASS(Component)
CORVID_IMPLEMENT_TRANSFER(Component)

namespace
{
const char* const kGameObjectSourceFile = "Runtime/BaseClasses/GameObject";
const char* const kInvalidGameObjectReason = "GameObject pointer is invalid";

// Both ends of the link, m_Component here and m_GameObject in Component, are transferred with the
// same meta flags.
enum { kLinkMetaFlags = 0x10041, kGameObjectTypeTreeVersion = 3 };

std::vector<InvalidObjectRecord>& InvalidObjects()
{
    // Allocated once and never freed, so a component destroyed during static destruction can still
    // have its record removed.
    static std::vector<InvalidObjectRecord>* records = new std::vector<InvalidObjectRecord>();
    return *records;
}

bool HasInvalidObjectRecord(InstanceID instanceID)
{
    const std::vector<InvalidObjectRecord>& records = InvalidObjects();
    return std::any_of(records.begin(), records.end(), [instanceID](const InvalidObjectRecord& r) { return r.instanceID == instanceID; });
}

// Observer callback for kOnDestroyedComponent, fired from ~Component. It matches by instance ID
// alone, since by then only the base part of the receiver is left.
void ForgetInvalidObject(Object* receiver, void*)
{
    const InstanceID instanceID = receiver->GetInstanceID();
    std::vector<InvalidObjectRecord>& records = InvalidObjects();
    records.erase(std::remove_if(records.begin(), records.end(), [instanceID](const InvalidObjectRecord& r) { return r.instanceID == instanceID; }), records.end());
}

void RecordInvalidObject(Component& component)
{
    // One record per component, and with it one observer: repeated consistency checks of the same
    // component stop here.
    if (HasInvalidObjectRecord(component.GetInstanceID()))
        return;
    InvalidObjects().push_back({component.GetInstanceID(), kInvalidGameObjectReason});
    // Ties the record's lifetime to the component. Without a notification manager the record is
    // still made, but nothing removes it later.
    if (NotificationManager* notifications = GetNotificationManagerPtr())
        notifications->AddObserver(kOnDestroyedComponent, &ForgetInvalidObject, nullptr, &component);
}

// The pointer belongs to the string ClassIDToClassName refers to, so callers must not free it.
const char* ClassNameOf(ClassID classID)
{
    return ClassIDToClassName(classID).c_str();
}
}

template<class TransferFunction>
void GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.TransferWithTypeString(second, "second", "PPtr<Component>");
}

// The mask starts at 0, not at kMessageMaskUnknown, so a first UpdateMessageMask that also finds 0
// tells no component. Only an object made with kCreationModeLoadingThread holds back its
// components' flags until WakeUp.
GameObject::GameObject(MemoryLabel label, CreationMode mode)
    : EditorExtension(label, mode)
    , m_CachedTransform(nullptr)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_IsDestroying(false)
    , m_MessageMask(0)
    , m_AwaitsIntegration(mode == kCreationModeLoadingThread)
    , m_FlagsAwaitIntegration(false)
    , m_ActiveNode(this)
{
}

GameObject::~GameObject()
{
    // The list node is a member of this object, so it has to leave its list before the memory
    // goes.
    UnlinkActiveList();
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is set only while a type tree is being generated; other transfers skip the call.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kGameObjectTypeTreeVersion);
    if (!transfer.LeavesOutLinks())
    {
        // Reading and remapping store new references.
        ForgetCachedTransform();
        transfer.Transfer(m_Component, "m_Component", kLinkMetaFlags);
    }
    transfer.Transfer(m_Layer, "m_Layer");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    // Reading sets the bare flag: no component wakes and no active list changes until WakeUp runs.
    transfer.Transfer(m_IsActive, "m_IsActive");
}

void GameObject::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (m_AwaitsIntegration)
    {
        // Both flags are cleared before the components are touched. However many SetObjectFlags
        // calls came in while waiting, one pass with the current flags replaces them.
        m_AwaitsIntegration = false;
        if (m_FlagsAwaitIntegration)
        {
            m_FlagsAwaitIntegration = false;
            SetComponentObjectFlags(GetObjectFlags());
        }
    }
    // The components may have been read or repaired since the mask was last computed, and the tag
    // and active flag decide the list, so both are derived anew here.
    UpdateMessageMask();
    RelinkActiveList();
}

void GameObject::ResetToDefaults()
{
    // Only the layer and the tag are reset; the name, the active flag and the components stay as
    // they are.
    Super::ResetToDefaults();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::ClearBaseLinks()
{
    Super::ClearBaseLinks();
    // The entries go without a word to the components, whose own m_GameObject links are left as
    // they were.
    m_Component.clear();
    ForgetCachedTransform();
}

void GameObject::SetObjectFlags(int flags)
{
    Super::SetObjectFlags(flags);
    // Read on the loading thread, the components may not be in the instance map
    // yet, and only the main thread may load them into it: they follow at integration.
    if (m_AwaitsIntegration)
    {
        m_FlagsAwaitIntegration = true;
        return;
    }
    SetComponentObjectFlags(flags);
}

void GameObject::SetComponentObjectFlags(int flags)
{
    for (ComponentPair& pair : m_Component)
    {
        // Entries that do not resolve to a component are skipped, not removed; removal is left to
        // CheckConsistency.
        if (Component* component = ResolveComponent(pair.second))
            component->SetObjectFlags(flags);
    }
}

// A damaged file can name any object where a component belongs.
Component* GameObject::ResolveComponent(TaggedObjectRef& reference)
{
    Object* object = ResolveTaggedObjectRef(reference);
    return object != nullptr && IsClassDerivedFrom(*object, kClassIDComponent) ? static_cast<Component*>(object) : nullptr;
}

Component* GameObject::GetComponentAtIndex(int index)
{
    // The index is not checked: it must lie in 0 to CountComponents() - 1. The result can still be
    // null when the entry does not resolve to a component.
    return ResolveComponent(m_Component[size_t(index)].second);
}

int GameObject::IndexOfComponent(const Component* component)
{
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (GetComponentAtIndex(i) == component)
            return i;
    }
    return -1;
}

Component* GameObject::FindComponentExactClass(ClassID classID)
{
    // The first entry with exactly this class ID decides the answer, even when it does not
    // resolve: null is returned then, without trying later entries.
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (m_Component[size_t(i)].first != classID)
            continue;
        Component* component = GetComponentAtIndex(i);
        // A null stored here does no harm to later queries, because QueryComponentExactClass takes
        // null as not known and searches again.
        if (classID == kClassIDTransform)
            m_CachedTransform = component;
        return component;
    }
    return nullptr;
}

int GameObject::CountDerivedComponents(ClassID classID) const
{
    // Counts by stored class ID without resolving, so an entry whose component cannot be loaded is
    // counted too.
    return int(std::count_if(m_Component.begin(), m_Component.end(), [classID](const ComponentPair& pair) { return IsClassIDDerivedFrom(pair.first, classID); }));
}

Component* FindComponentOfClass(GameObject& gameObject, ClassID classID)
{
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        // Unlike FindComponentExactClass, this also accepts subclasses: asking for
        // kClassIDComponent matches the first entry of any class derived from Component.
        if (IsClassIDDerivedFrom(gameObject.GetComponentClassIDAtIndex(i), classID))
            return gameObject.GetComponentAtIndex(i);
    }
    return nullptr;
}

// The entry, flags and back link are all in place before the component wakes, so its WakeUp can
// already reach the game object and find itself in the list. The mask comes last because the
// kOnDidAddComponent handlers may add further components, whose bits then count as well.
void GameObject::AttachComponent(Component& component)
{
    m_Component.push_back({component.GetClassID(), TaggedObjectRef(&component)});
    ForgetCachedTransform();
    component.SetObjectFlags(GetObjectFlags());
    component.SetGameObjectInternal(this);
    component.WakeUp(m_IsActive ? kWakeUpActivated : kWakeUpInactiveGameObject);
    MessageData data = MessageData::Pointer(kClassIDComponent, &component);
    SendMessageToComponents(kOnDidAddComponent, data);
    UpdateMessageMask();
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // Resolved before the erase, because the reference disappears with the entry. The index must
    // be in range.
    Component* component = GetComponentAtIndex(index);
    EraseComponentEntry(size_t(index));
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    // The removed component may have been the only one asking for some bit, so the mask is
    // combined again.
    UpdateMessageMask();
}

void GameObject::EraseComponentEntry(size_t index)
{
    m_Component.erase(m_Component.begin() + ptrdiff_t(index));
    ForgetCachedTransform();
}

void GameObject::RemoveEntriesOwnedElsewhere()
{
    std::erase_if(m_Component, [this](ComponentPair& pair) {
        // Ownership is judged by the component's own link: an entry stays only if that link leads
        // back to this object.
        const Component* component = ResolveComponent(pair.second);
        return component == nullptr || component->GetGameObjectPtr() != this;
    });
    ForgetCachedTransform();
}

// Asks in two steps: first whether the class has a callback at all, which needs only the stored
// ID, then whether this particular component will take the message. The first yes ends the search.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < CountComponents(); ++i)
    {
        const ClassID classID = m_Component[size_t(i)].first;
        if (!handler.HasMessageCallback(classID, message.messageID))
            continue;
        Component* component = GetComponentAtIndex(i);
        if (component != nullptr && handler.WillHandleMessage(component, classID, message.messageID))
            return true;
    }
    return false;
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler& handler = GetMessageHandler();
    for (int i = 0; i < CountComponents(); ++i)
    {
        // Copied out of the entry, since a handler that adds components can make the vector
        // reallocate.
        const ClassID classID = m_Component[size_t(i)].first;
        if (!handler.HasMessageCallback(classID, message.messageID))
            continue;
        if (Component* component = GetComponentAtIndex(i))
            handler.HandleMessage(component, classID, message.messageID, data);
    }
}

// Ors the bits of the components that resolve. One asking for kCollisionStayMessageMask (1) and
// another for kTransformChangedMessageMask (8) give 9; no components give 0.
int GameObject::CombinedComponentMessageMask()
{
    int mask = 0;
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (Component* component = GetComponentAtIndex(i))
            mask |= component->GetMessageMask();
    }
    return mask;
}

void GameObject::UpdateMessageMask()
{
    // The old value is kept for the comparison below before the mask is set to unknown. Going from
    // 1 to 9 tells every component 9; staying at 9 tells nobody. After an update while inactive
    // the old value is -1, so the next active update normally differs and is announced.
    const int oldMask = m_MessageMask;
    m_MessageMask = kMessageMaskUnknown;
    if (m_IsDestroying || !m_IsActive)
        return;
    m_MessageMask = CombinedComponentMessageMask();
    if (m_MessageMask == oldMask)
        return;
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (Component* component = GetComponentAtIndex(i))
            component->OnMessageMaskChanged(m_MessageMask);
    }
}

int GameObject::ComputeMessageMask()
{
    // Works for inactive objects too, where UpdateMessageMask would leave -1.
    m_MessageMask = CombinedComponentMessageMask();
    return m_MessageMask;
}

ActiveGameObjectLists& GetActiveGameObjectLists()
{
    // Never destroyed: game objects may outlive static destruction order.
    static ActiveGameObjectLists* lists = new ActiveGameObjectLists();
    return *lists;
}

// Unlinking first keeps the node in at most one list and makes the call repeatable. The object
// goes to the back of its list: changing the tag of an active object from 0 to 5 moves it from
// untagged to the end of tagged. An inactive object ends up in neither.
void GameObject::RelinkActiveList()
{
    UnlinkActiveList();
    if (!m_IsActive)
        return;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    (m_Tag != 0 ? lists.tagged : lists.untagged).PushBack(m_ActiveNode);
}

void GameObject::MakeActive()
{
    if (m_IsActive)
        return;
    // Persistent objects are refused with an error and keep their inactive flag.
    if (IsPersistent())
    {
        ReportLogMessageString(FormatString("GameObjects stored in assets can not be made active! (%s)", GetName()), 0, kGameObjectSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Set before the components wake, so that IsGameObjectActive already answers true inside their
    // WakeUp.
    m_IsActive = true;
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (Component* component = GetComponentAtIndex(i))
        {
            component->SetGameObjectInternal(this);
            component->WakeUp(kWakeUpActivated);
        }
    }
    RelinkActiveList();
}

void GameObject::MakeInactive(int mode)
{
    // An object that is already inactive returns here, so its components do not get OnDeactivate a
    // second time.
    if (!m_IsActive)
        return;
    m_IsActive = false;
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (Component* component = GetComponentAtIndex(i))
            component->OnDeactivate(mode);
    }
    UnlinkActiveList();
}

void GameObject::CollectChildren(std::vector<GameObject*>& children)
{
    // Child lookup goes through the services table; without that entry the list stays empty and
    // the recursive calls treat the object as having no children.
    const GameObjectServices* services = GetGameObjectServices();
    if (services != nullptr && services->CollectChildGameObjects != nullptr)
        services->CollectChildGameObjects(*this, children);
}

void GameObject::SetActiveFlagRecursively(bool active)
{
    std::vector<GameObject*> children;
    CollectChildren(children);
    for (GameObject* child : children)
        child->SetActiveFlagRecursively(active);
    // Only the flag changes here; the active lists and the components follow in
    // ApplyActiveStateRecursively.
    m_IsActive = active;
}

void GameObject::ApplyActiveStateRecursively(bool active)
{
    std::vector<GameObject*> children;
    CollectChildren(children);
    // Children come first, so a whole subtree is woken or deactivated before the components of its
    // root.
    for (GameObject* child : children)
        child->ApplyActiveStateRecursively(active);
    for (int i = 0; i < CountComponents(); ++i)
    {
        Component* component = GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        // The previous state is not consulted: components of an object that was already active are
        // woken again.
        if (active)
        {
            component->SetGameObjectInternal(this);
            component->WakeUp(kWakeUpActivated);
        }
        else
            component->OnDeactivate(kWakeUpInactiveGameObject);
    }
    if (active)
        RelinkActiveList();
    else
        UnlinkActiveList();
}

void GameObject::SetActiveRecursively(bool active)
{
    // All flags first, so every woken component already sees the final state of the hierarchy.
    SetActiveFlagRecursively(active);
    ApplyActiveStateRecursively(active);
}

void GameObject::WillDestroyGameObject()
{
    // Set before anything is notified, so an UpdateMessageMask triggered by a component on the way
    // leaves the mask at -1.
    m_IsDestroying = true;
    // Components of an active object get OnDeactivate(3) before OnWillDestroy; those of an
    // inactive one get OnWillDestroy alone.
    MakeInactive(3);
    for (int i = 0; i < CountComponents(); ++i)
    {
        if (Component* component = GetComponentAtIndex(i))
            component->OnWillDestroy();
    }
}

void GameObject::SetLayer(uint32_t layer)
{
    // Layers 0 to 31 pass. The parameter is unsigned, so a caller's -1 arrives as 4294967295 and
    // is refused as well; the old layer then stays.
    if (layer >= 32)
    {
        ReportLogMessage("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0, kGameObjectSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData none;
    SendMessageToComponents(kOnLayersChanged, none);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // The tag decides between the tagged and untagged list, so the node is linked again.
    // Components hear of a tag change through the same message as a layer change.
    RelinkActiveList();
    MessageData none;
    SendMessageToComponents(kOnLayersChanged, none);
}

void GameObject::ReportLoadProblem(const std::string& message)
{
    ReportLogMessageString(message, 0, kGameObjectSourceFile, __LINE__, kLogModeError, GetInstanceID());
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // First pass: drops entries whose object is not available, asking by instance ID alone. The
    // index advances only past kept entries: when entry 1 of three is erased, the old entry 2
    // moves to 1 and is looked at next.
    for (size_t i = 0; i < m_Component.size();)
    {
        if (IsObjectAvailable(TaggedObjectRefToInstanceID(m_Component[i].second)))
        {
            ++i;
            continue;
        }
        ReportLoadProblem(FormatString("Component %s could not be loaded when loading game object. Cleaning up!", ClassNameOf(m_Component[i].first)));
        EraseComponentEntry(i);
    }

    // Second pass: compares each component's own link with this object. A matching link is stored
    // again as a resolved one, a null link is repaired, and a link to something else costs the
    // component its entry.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = ResolveComponent(m_Component[i].second);
        if (component == nullptr)
        {
            ReportLoadProblem(std::string("Failed to load component (") + ClassNameOf(m_Component[i].first) + ")! Removing it!");
            EraseComponentEntry(i);
            continue;
        }
        const TaggedObjectRef& owner = component->GetGameObjectReference();
        if (TaggedObjectRefToInstanceID(owner) == GetInstanceID() && !owner.IsNull())
        {
            component->SetGameObjectInternal(this);
            ++i;
        }
        else if (owner.IsNull())
        {
            // Examined again: now it names this game object.
            component->SetGameObjectInternal(this);
            ReportLoadProblem(std::string("Component (") + component->QueryClassName() + ") has a broken GameObject reference. Fixing!");
        }
        else
        {
            ReportLoadProblem(std::string("Failed to load component (") + component->QueryClassName() + ")! Removing it!");
            // The component belongs to another owner by its own link, so that link is left alone;
            // only its flags are changed before the entry goes.
            component->SetObjectFlags(kObjectFlagsBrokenComponent);
            EraseComponentEntry(i);
        }
    }

    // Runs after both passes, since they may have removed a transform entry that was unusable.
    // Without the AddComponent service the object stays without one.
    if (QueryComponentExactClass(kClassIDTransform) == nullptr)
    {
        ReportLoadProblem("Transform component could not be found on game object. Adding one!");
        const GameObjectServices* services = GetGameObjectServices();
        if (services != nullptr && services->AddComponent != nullptr)
            services->AddComponent(*this, kClassIDTransform, nullptr, nullptr);
    }

    // Entries may have been dropped or added above, so the mask is combined once at the end.
    UpdateMessageMask();
}

const std::vector<InvalidObjectRecord>& GetInvalidObjectRegistry()
{
    return InvalidObjects();
}

Component::~Component()
{
    // Lets ForgetInvalidObject remove the record of a component listed as invalid.
    if (NotificationManager* notifications = GetNotificationManagerPtr())
        notifications->NotifyReceiver(kOnDestroyedComponent, this);
}

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.LeavesOutLinks())
        transfer.TransferWithTypeString(m_GameObject, "m_GameObject", "PPtr<GameObject>", kLinkMetaFlags);
}
CORVID_INSTANTIATE_TRANSFER(Component)

// A stored link may name any object; only a game object is one. Any other is
// left unresolved as it was stored, so that a resolved link needs no class check.
GameObject* Component::ResolveGameObject() const
{
    // Read before resolving, so that the stored ID can be put back if the object turns out to be
    // of another class.
    const InstanceID instanceID = m_GameObject.GetUnresolvedInstanceID();
    Object* object = ResolveTaggedObjectRef(m_GameObject);
    if (object == nullptr)
        return nullptr;
    if (!IsClassDerivedFrom(*object, kClassIDGameObject))
    {
        m_GameObject = TaggedObjectRef::FromInstanceID(instanceID);
        return nullptr;
    }
    return static_cast<GameObject*>(object);
}

bool Component::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

const char* Component::GetName() const
{
    GameObject* gameObject = GetGameObjectPtr();
    // Components have no name of their own: they answer with the game object's, or with their
    // class name when there is none.
    return gameObject != nullptr ? gameObject->GetName() : QueryClassName();
}

void Component::SetName(const char* name)
{
    // Renames the game object, and so all its components at once; without one the name is dropped.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
}

void Component::ClearBaseLinks()
{
    Super::ClearBaseLinks();
    m_GameObject = TaggedObjectRef();
}

void Component::SendMessageToGameObject(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageToComponents(message, data);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = GetGameObjectPtr();
    // The component names an owner that does not list it. AttachComponent adds the entry and also
    // runs the flags, wake-up and message steps of a newly added component.
    if (gameObject != nullptr && gameObject->IndexOfComponent(this) == -1)
    {
        ReportLogMessageString(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", QueryClassName()), 0, kGameObjectSourceFile, __LINE__, kLogModeError, gameObject->GetInstanceID());
        gameObject->AttachComponent(*this);
    }
    // A Behaviour may exist without a game object, so only other components are recorded.
    if (gameObject == nullptr && !IsClassDerivedFrom(*this, kClassIDBehaviour))
        RecordInvalidObject(*this);
}
}
