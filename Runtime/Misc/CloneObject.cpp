/*
 * Cloning works in two passes over one remap table that pairs each source's instance ID with its
 * clone's. The first pass creates blank objects and links the new hierarchy. The second streams
 * each source's fields through memory into its clone and then redirects references between members
 * of the set. The root clone is named and placed after that. Waking is a separate step over the
 * same table, so no copy wakes while another still lacks its fields.
 */
#include "Runtime/Misc/CloneObject.h"
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Misc/TempRemapTable.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
const size_t kReservedTablePairs = 64;

// The test uses classID and not T, so classID must stand for T's class or for one derived from it;
// the static_cast relies on this. A MonoBehaviour can therefore be handed out as a plain
// Component.
template<class T>
T* DynamicCastTo(Object* object, ClassID classID)
{
    return object != nullptr && IsClassDerivedFrom(*object, classID) ? static_cast<T*>(object) : nullptr;
}

// Makes the blank counterpart of one object and enters the pair. When the class cannot be created
// no pair is entered, so CopyAndRemap does not visit that source.
Object* ProduceObject(Object& source, TempRemapTable& table)
{
    Object* clone = CreateObjectOfClass(source.GetClassID(), kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    if (clone == nullptr)
        return nullptr;
    // The script instance must exist before the copied fields are read into it.
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (Corvid::Component* script = DynamicCastMonoBehaviour(clone); script != nullptr && hooks != nullptr)
    {
        // The clone was made from the source's class ID, so a clone that passed the MonoBehaviour
        // test proves the cast of the source as well.
        Object* scriptAsset = hooks->GetScript(*static_cast<Corvid::Component*>(&source));
        hooks->SetScript(*script, scriptAsset != nullptr ? scriptAsset->GetInstanceID() : kInstanceIDNone);
    }
    table.Insert(source.GetInstanceID(), clone->GetInstanceID());
    return clone;
}

// The copy of the game object with its components and, through its transform,
// its descendants; returns the copy of the transform. The copy is a root.
Transform* ProduceHierarchy(Corvid::GameObject& gameObject, Transform* transform, TempRemapTable& table)
{
    // The game object comes before its components, because each component clone is given this copy
    // as its owner.
    Object* copy = ProduceObject(gameObject, table);
    Transform* copiedTransform = nullptr;
    for (int i = 0; i < gameObject.CountComponents(); ++i)
    {
        Corvid::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr)
            continue;
        Corvid::Component* clone = static_cast<Corvid::Component*>(ProduceObject(*component, table));
        if (clone == nullptr)
            continue;
        // The owner is set by hand here, since CopyAndRemap leaves the link fields out of a
        // component's stream.
        clone->SetGameObjectInternal(static_cast<Corvid::GameObject*>(copy));
        if (component == transform)
            copiedTransform = static_cast<Transform*>(clone);
    }
    // Without a copied transform there is nothing to hang children on, so the descent ends here.
    if (transform == nullptr || copiedTransform == nullptr)
        return copiedTransform;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child == nullptr || child->GetGameObjectPtr() == nullptr)
            continue;
        // Children are copied depth first and linked in the order of the source's list. A child
        // whose transform could not be copied returns null and is not linked.
        if (Transform* copiedChild = ProduceHierarchy(child->GetGameObject(), child, table))
            copiedTransform->LinkClonedChild(*copiedChild);
    }
    return copiedTransform;
}

// A component widens the job to its whole game object. An asset, or a component without a game
// object, is copied alone and gives at most one pair.
void CollectAndProduce(Object& source, TempRemapTable& table)
{
    Corvid::GameObject* gameObject = DynamicCastGameObject(&source);
    if (Corvid::Component* component = DynamicCastComponent(&source))
        gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        ProduceObject(source, table);
        return;
    }
    ProduceHierarchy(*gameObject, gameObject->QueryComponent<Transform>(), table);
}

// Every cloned game object is active, whatever its source's state; the flag is
// set through its serialized field, since activating would wake the copies.
void MarkClonedGameObjectActive(Corvid::GameObject& gameObject)
{
    // The tree is generated over this very object, so the node's direct pointer leads to the live
    // field and the write below changes the game object itself.
    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, kNoTransferOptions, &gameObject, sizeof(Corvid::GameObject));
    gameObject.TransferTypeTree(transfer);
    const TypeTree* field = FindInTypeTree(tree, "m_IsActive");
    if (field != nullptr && field->m_DirectPtr != nullptr)
        *static_cast<bool*>(field->m_DirectPtr) = true;
}

// Needs the complete table: if A refers to B and B's pair comes after A's, remapping A must
// already find B's clone.
void CopyAndRemap(const TempRemapTable& table)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    RemapFunctorTempRemapTable functor(table);
    ReferenceRemapTransfer remapWithoutLinks(functor, kTransferLeaveOutLinks, true);
    ReferenceRemapTransfer remapWithLinks(functor, kNoTransferOptions, true);
    for (const TempRemapTable::Pair& pair : table)
    {
        // Both sides are resolved from their IDs, and a pair with either side gone is skipped.
        Object* source = ResolveObjectReference(pair.first);
        Object* clone = ResolveObjectReference(pair.second);
        if (source == nullptr || clone == nullptr)
            continue;
        // Ownership links made while producing stay; only a game object's
        // component list comes through the stream, redirected to the copied
        // components (the game object offers no way to fill it without waking them).
        Corvid::GameObject* gameObject = DynamicCastGameObject(clone);
        const uint32_t options = gameObject != nullptr ? kNoTransferOptions : kTransferLeaveOutLinks;

        // Writer and reader must get the same options. A stream written without link fields would
        // not match a reader that expects them.
        BinaryWriteTransfer write(options);
        write.GetCachedWriter().InitWrite(writer);
        source->TransferWrite(write);
        // The stream has to be completed before its blocks and total length are taken for reading.
        write.GetCachedWriter().CompleteWriting();

        MemoryCacherReadBlocks blocks(writer.GetCacheBlocks(), writer.TotalLength(), BlockMemoryCacheWriter::kBlockSize);
        BinaryReadTransfer read(options);
        read.GetCachedReader().InitRead(blocks, 0, writer.TotalLength());
        clone->TransferRead(read);
        read.GetCachedReader().EndRead();

        if (gameObject != nullptr)
        {
            // Must follow the read, which would otherwise put the source's active flag back over
            // this one.
            MarkClonedGameObjectActive(*gameObject);
            // The component list just read still names the source's components; remapping with
            // links turns those entries into their clones.
            clone->TransferRemap(remapWithLinks);
            // A component that could not be copied still names the source's component.
            gameObject->RemoveEntriesOwnedElsewhere();
        }
        else
            clone->TransferRemap(remapWithoutLinks);
    }
}

// A component is named through its own SetName, but the placement goes to the transform of its
// game object. "Cube" becomes "Cube(Clone)", and cloning that clone gives "Cube(Clone)(Clone)".
void NameAndPlace(Object& clone, const Vector3f& position, const Quaternionf& rotation)
{
    const std::string name = std::string(clone.GetName()) + "(Clone)";
    clone.SetName(name.c_str());
    Corvid::GameObject* gameObject = DynamicCastGameObject(&clone);
    if (Corvid::Component* component = DynamicCastComponent(&clone))
        gameObject = component->GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // Assets and game objects without a transform get the new name but no placement.
    if (transform == nullptr)
        return;
    transform->SetPosition(position);
    transform->SetRotation(rotation);
}
}

Corvid::GameObject* DynamicCastGameObject(Object* object)
{
    return DynamicCastTo<Corvid::GameObject>(object, kClassIDGameObject);
}

Corvid::Component* DynamicCastComponent(Object* object)
{
    return DynamicCastTo<Corvid::Component>(object, kClassIDComponent);
}

Corvid::Component* DynamicCastMonoBehaviour(Object* object)
{
    return DynamicCastTo<Corvid::Component>(object, kClassIDMonoBehaviour);
}

// The table should hold just this call's pairs, because CopyAndRemap works through whatever it
// finds there.
Object* CloneObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table)
{
    table.Reserve(kReservedTablePairs);
    CollectAndProduce(source, table);
    CopyAndRemap(table);
    // Looking up the source's own ID returns the matching kind of object: cloning a component
    // yields the component's copy, not its game object. The result is null when that object could
    // not be created.
    Object* clone = ResolveObjectReference(table.Find(source.GetInstanceID()));
    if (clone != nullptr)
        NameAndPlace(*clone, position, rotation);
    return clone;
}

void AwakeClonedObjects(const TempRemapTable& table)
{
    AwakeFromLoadQueue queue;
    queue.Reserve(table.Size());
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* clone = ResolveObjectReference(pair.second);
        // A clone that no longer exists by now is passed over.
        if (clone == nullptr)
            continue;
        // Flags are cleared for a clone before it is queued, so they are gone when the queue wakes
        // it.
        clone->SetObjectFlags(0);
        queue.Add(*clone);
    }
    // Within a group in table order, that is by source ID.
    queue.AwakeAllUnsorted(kWakeUpCreatedByCode);
}

// Waking runs even when the clone is null, and then covers whatever pairs the table holds,
// possibly none.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* clone = CloneObject(source, position, rotation, table);
    AwakeClonedObjects(table);
    return clone;
}
