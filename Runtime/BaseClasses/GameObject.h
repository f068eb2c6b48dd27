#pragma once
#include <string>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Corvid
{
class Component;
class GameObject;

typedef List<GameObject> GameObjectList;

// Bits components ask their game object to track in its message mask.
enum MessageMaskBits
{
    kCollisionStayMessageMask = 1,
    kCollisionEnterExitMessageMask = 2,
    kTransformChangedMessageMask = 8,
    kWillRenderObjectMessageMask = 16,
    kMessageMaskUnknown = -1
};

// A named container of components with a layer, a tag and an active flag.
class GameObject : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(GameObject, EditorExtension, kClassIDGameObject)
    CORVID_DECLARE_TRANSFER()

    // The class ID is kept beside the reference so class queries never touch the component.
    struct ComponentPair
    {
        ClassID first;
        TaggedObjectRef second;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    typedef std::vector<ComponentPair, STLAllocator<ComponentPair, kMemBaseObjectIndex>> Container;
    typedef std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemSTLIndex>> NameString;

    GameObject(MemoryLabel label, CreationMode mode);
    // Unlinks from the active lists; the components are the caller's to destroy.
    ~GameObject() override;

    void WakeUp(int mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }
    void ClearBaseLinks() override;
    void SetObjectFlags(int flags) override;

    int CountComponents() const { return int(m_Component.size()); }
    Component* GetComponentAtIndex(int index);
    ClassID GetComponentClassIDAtIndex(int index) const { return m_Component[size_t(index)].first; }
    int IndexOfComponent(const Component* component);
    Component* QueryComponentExactClass(ClassID classID)
    {
        // Asked for the transform far more than for anything else: its answer is kept until the list changes.
        if (classID == kClassIDTransform && m_CachedTransform != nullptr)
            return m_CachedTransform;
        return FindComponentExactClass(classID);
    }
    template<class T> T* QueryComponent() { return static_cast<T*>(QueryComponentExactClass(T::kClassID)); }
    // The transform a query already found, without searching: for passes that prefetch.
    Component* GetCachedTransform() const { return m_CachedTransform; }
    int CountDerivedComponents(ClassID classID) const;
    const Container& GetComponentContainer() const { return m_Component; }

    void AttachComponent(Component& component);
    // The component is detached, not destroyed.
    void RemoveComponentAtIndex(int index);
    // Drops the entries whose component is missing or names another game object
    // as its owner, touching neither those components nor the message mask.
    void RemoveEntriesOwnedElsewhere();

    bool WillHandleMessage(const MessageIdentifier& message);
    // The count is read again each step: handlers may add components, which are reached too.
    void SendMessageToComponents(const MessageIdentifier& message, MessageData& data);

    bool IsActive() const { return m_IsActive; }
    // The flag as a data file stores it, set without waking the components: for the
    // tools that write scenes, whose scripts must not run.
    void SetStoredActiveFlag(bool active) { m_IsActive = active; }
    void MakeActive();
    void MakeInactive(int mode);
    void SetActiveRecursively(bool active);
    void WillDestroyGameObject();
    bool IsBeingDestroyed() const { return m_IsDestroying; }

    void SetLayer(uint32_t layer);
    uint32_t GetLayer() const { return m_Layer; }
    void SetTag(uint16_t tag);
    uint16_t GetTag() const { return m_Tag; }

    // Leaves -1 while inactive or being destroyed; tells the components when the value changes.
    void UpdateMessageMask();
    // The cached mask; -1 when not known, see ComputeMessageMask.
    int GetMessageMask() const { return m_MessageMask; }
    // Stores and returns the components' mask without telling anyone.
    int ComputeMessageMask();

    // Game objects have no static flag in the player.
    bool GetIsStatic() const { return false; }
    bool IsStaticBatchable() const { return false; }
    void SetIsStatic(bool) {}

private:
    Component* FindComponentExactClass(ClassID classID);
    // Every change of the component list drops the cached transform.
    void ForgetCachedTransform() { m_CachedTransform = nullptr; }
    void EraseComponentEntry(size_t index);
    int CombinedComponentMessageMask();
    void RelinkActiveList();
    void UnlinkActiveList() { UnlinkListNode(m_ActiveNode); }
    void SetActiveFlagRecursively(bool active);
    void ApplyActiveStateRecursively(bool active);
    void CollectChildren(std::vector<GameObject*>& children);
    void ReportLoadProblem(const std::string& message);
    void SetComponentObjectFlags(int flags);
    static Component* ResolveComponent(TaggedObjectRef& reference);

    Container m_Component;
    // The first Transform of the list once a query resolved it; null when not known.
    Component* m_CachedTransform;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    bool m_IsDestroying;
    int32_t m_MessageMask;
    // Made on the loading thread and not woken yet; flags set meanwhile reach the components at the wake-up.
    bool m_AwaitsIntegration;
    bool m_FlagsAwaitIntegration;
    NameString m_Name;
    ListNode<GameObject> m_ActiveNode;
};

// The first component whose class derives from the class ID, null when none.
Component* FindComponentOfClass(GameObject& gameObject, ClassID classID);

// Every active game object is in exactly one of these, in the order it was last linked.
struct ActiveGameObjectLists
{
    GameObjectList tagged;
    GameObjectList untagged;
};
ActiveGameObjectLists& GetActiveGameObjectLists();

// Components found after loading without a usable game object.
struct InvalidObjectRecord
{
    InstanceID instanceID;
    const char* reason;
};
const std::vector<InvalidObjectRecord>& GetInvalidObjectRegistry();

// Part of exactly one game object; linked to it by m_GameObject.
class Component : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(Component, EditorExtension, kClassIDComponent)
    CORVID_DECLARE_TRANSFER()

    Component(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}
    // Tells a receiver registered for "OnDestroyedComponent" on this component.
    ~Component() override;

    // The bits this component asks its game object to track.
    virtual int GetMessageMask() { return 0; }
    virtual void OnMessageMaskChanged(int mask) {}
    virtual void OnWillDestroy() {}
    // 0 from SetActiveRecursively, the caller's mode from MakeInactive, 3 when destroyed.
    virtual void OnDeactivate(int mode) {}

    void WakeUp(int mode) override {}
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    void ClearBaseLinks() override;

    GameObject* GetGameObjectPtr() const { return m_GameObject.IsUnresolved() ? ResolveGameObject() : GetResolvedGameObject(); }
    // Only a game object is ever left resolved in the link (see ResolveGameObject);
    // null while it is not resolved.
    GameObject* GetResolvedGameObject() const { return static_cast<GameObject*>(m_GameObject.GetResolvedObject()); }
    GameObject& GetGameObject() const { return *GetGameObjectPtr(); }
    bool IsGameObjectActive() const;
    void SendMessageToGameObject(const MessageIdentifier& message, MessageData& data);

    // Only the game object links and unlinks its components.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject.SetObject(gameObject); }
    const TaggedObjectRef& GetGameObjectReference() const { return m_GameObject; }

private:
    GameObject* ResolveGameObject() const;

    mutable TaggedObjectRef m_GameObject;
};
}
