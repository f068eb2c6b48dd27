/*
 * Unloads the loaded objects that nothing in use refers to, by marking and then sweeping.
 * GarbageCollectSharedAssets clears the marks, gathers the roots and has the collector follow
 * references until its stack is empty; a managed collection then shows which script wrappers are
 * still held, and Sweep deletes what stayed unmarked. The marks in each object's collector bits
 * are the state the phases share, so their order matters: the script phase relies on finished root
 * marks, and the sweep on both. The sweep holds instance IDs instead of pointers and looks each
 * one up again, because one deletion can take other listed objects with it.
 */
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include <chrono>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Misc/GarbageCollectSharedAssets";
// Follows every reference without converting it; the ownership links count.
const uint32_t kCollectorTransferOptions = 0x2002000;
// For setting only. HasMark is true when any bit overlaps, so testing with this value (3) would
// also accept an object that is reached but not yet done.
const int kReachedAndDone = kCollectorReached | kCollectorDone;

bool HasMark(const Object& object, int mark)
{
    return (object.GetCollectorMark() & mark) != 0;
}

void AddMark(Object& object, int mark)
{
    object.SetCollectorMark(object.GetCollectorMark() | mark);
}

int CountLiveObjects()
{
    return FindAllDerivedObjectPointers(kClassIDObject, nullptr, false);
}

// A scene game object is always a root, a persistent one only with the don't-unload flag. Asset
// bundles are roots as well; any other object needs the flag or a reference from something
// reached. Managers are added separately by GarbageCollectSharedAssets.
bool IsRoot(Object& object)
{
    const bool keep = (object.GetObjectFlags() & kObjectFlagDontUnload) != 0;
    if (DynamicCastGameObject(&object) != nullptr)
        return !object.IsPersistent() || keep;
    return object.GetClassID() == kClassIDAssetBundle || keep;
}

// Lets scripts' wrappers die in a managed collection and marks the objects
// whose wrappers survived; lost script instances are marked as such.
void MarkScriptReferences(GarbageCollector& collector, const std::vector<Object*>& wrapped, bool includeScriptReferences)
{
    std::vector<Object*> candidates;
    for (Object* object : wrapped)
    {
        // A script component the root pass finished keeps its strong wrapper, so the collection
        // cannot take its instance. Other wrapped objects become candidates even when they are
        // done.
        if (DynamicCastMonoBehaviour(object) != nullptr && HasMark(*object, kCollectorDone))
            continue;
        candidates.push_back(object);
        object->MakeWrapperWeak();
    }
    // Every candidate has to be weak before this runs; one wrapper still strong could keep others
    // alive through its managed references.
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks != nullptr && hooks->CollectGarbage != nullptr)
        hooks->CollectGarbage();
    for (Object* object : candidates)
    {
        const bool survived = object->MakeWrapperStrong();
        // Without includeScriptReferences a surviving wrapper does not save its object, which then
        // goes unless something else reached it.
        if (survived && includeScriptReferences && !HasMark(*object, kCollectorReached))
            collector.MarkAndPush(*object);
        if (!survived && DynamicCastMonoBehaviour(object) != nullptr)
            AddMark(*object, kCollectorLostInstance);
    }
    // Follows the references of the objects pushed above. This can still reach a component already
    // marked as lost: its mark goes from 4 to 7, done and lost at once, which the sweep treats as
    // a case of its own.
    collector.MarkFromRoots({}, false);
}

// The caller must hold the registry lock.
void DeleteLocked(Object& object)
{
    DestroyAndFreeObject(&object);
}

void SweepScriptComponentsWithoutGameObject(const std::vector<InstanceID>& list)
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    for (InstanceID instanceID : list)
    {
        Corvid::Component* component = DynamicCastComponent(LookupInstanceMap(instanceID));
        if (component == nullptr)
            continue;
        if (hooks != nullptr && hooks->GetScript(*component) != nullptr && hooks->HasScriptInstance(*component))
            hooks->RunDisableCallbacks(*component);
        // The disable callbacks may have destroyed the component already, so the pointer from
        // before them is not used again.
        if (Object* stillAlive = LookupInstanceMap(instanceID))
            DeleteLocked(*stillAlive);
    }
}

// A component on a game object is kept and read again from its serialized data, after Sweep has
// had it rebuilt without an instance. One without a game object is deleted.
void SweepLostScriptInstances(const std::vector<InstanceID>& list)
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    for (InstanceID instanceID : list)
    {
        Corvid::Component* component = DynamicCastComponent(ResolveObjectReference(instanceID));
        if (component == nullptr)
            continue;
        if (component->GetGameObjectPtr() == nullptr)
            DeleteLocked(*component);
        else if (persistentManager != nullptr)
            persistentManager->RereadObject(*component);
    }
}

// The mark and the flag are tested right before each deletion, since disable callbacks have run
// after the list was made.
void SweepUnmarked(const std::vector<InstanceID>& list)
{
    for (InstanceID instanceID : list)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object != nullptr && !HasMark(*object, kCollectorDone) && (object->GetObjectFlags() & kObjectFlagDontUnload) == 0)
            DeleteLocked(*object);
    }
}

// What may go: objects not done and script components that lost their instance.
// Whatever is in use is read once, here; the sweep looks the candidates up again,
// as deleting a game object takes its components along. Nothing is made between
// the marking and the sweep, so the game objects found here are those of the pass.
void ListSweepCandidates(std::vector<InstanceID>& candidates, std::vector<InstanceID>& gameObjects)
{
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        Object* object = objects[i];
        // A mark of 3 is kept, while 0 (never reached) and 7 (done, but its instance lost) are
        // both listed.
        if (HasMark(*object, kCollectorDone) && !HasMark(*object, kCollectorLostInstance))
            continue;
        candidates.push_back(object->GetInstanceID());
        if (DynamicCastGameObject(object) != nullptr)
            gameObjects.push_back(object->GetInstanceID());
    }
}

// Game objects go first, together with their components, so the sorting below sees only what
// outlived them. Sorting is finished before the three lists are worked through.
void Sweep()
{
    std::vector<InstanceID> candidates;
    std::vector<InstanceID> gameObjects;
    ListSweepCandidates(candidates, gameObjects);
    for (InstanceID instanceID : gameObjects)
    {
        Corvid::GameObject* gameObject = DynamicCastGameObject(LookupInstanceMap(instanceID));
        if (gameObject != nullptr && !HasMark(*gameObject, kCollectorDone))
            DestroyGameObjectLocked(*gameObject);
    }

    std::vector<InstanceID> orphanScripts;
    std::vector<InstanceID> lostScripts;
    std::vector<InstanceID> unmarked;
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    for (InstanceID instanceID : candidates)
    {
        Object* object = LookupInstanceMap(instanceID);
        if (object == nullptr)
            continue;
        const bool done = HasMark(*object, kCollectorDone);
        if (Corvid::Component* script = DynamicCastMonoBehaviour(object))
        {
            // The orphan case is tested first, so an unreached script without a game object lands
            // there even if it also lost its instance. An unreached script that still has both its
            // game object and its instance goes into no list and stays.
            if (script->GetGameObjectPtr() == nullptr && !done)
                orphanScripts.push_back(instanceID);
            else if (HasMark(*object, kCollectorLostInstance))
            {
                if (script->GetGameObjectPtr() != nullptr && hooks != nullptr)
                    hooks->RebuildWithoutInstance(*script);
                lostScripts.push_back(instanceID);
            }
            continue;
        }
        if (done)
            continue;
        // The first loop should have deleted every unreached game object, so one found here is
        // reported and left alone.
        if (DynamicCastGameObject(object) != nullptr)
            CORVID_ERROR_OBJECT_AT(kSourceFile, __LINE__, "Marking game object for unloading BUG", instanceID);
        else
            unmarked.push_back(instanceID);
    }
    SweepScriptComponentsWithoutGameObject(orphanScripts);
    SweepLostScriptInstances(lostScripts);
    SweepUnmarked(unmarked);
}
}

// The transfer calls this for the references it meets. Returning the ID unchanged keeps the
// traversal from altering the object being read.
int32_t GarbageCollector::GenerateInstanceID(int32_t instanceID, int32_t)
{
    if (instanceID == kInstanceIDNone)
        return instanceID;
    Object* object = LookupInstanceMap(instanceID);
    if (object != nullptr && !HasMark(*object, kCollectorReached))
        MarkAndPush(*object);
    return instanceID;
}

// The reached mark is set on pushing, not on popping, so an object referenced twice is stacked
// once and a cycle such as A to B to A ends. Objects that skip traversal are done at once and
// never enter the stack.
void GarbageCollector::MarkAndPush(Object& object)
{
    if (object.SkipsCollectorTraversal())
    {
        AddMark(object, kReachedAndDone);
        return;
    }
    AddMark(object, kCollectorReached);
    m_Stack.push_back(&object);
}

void GarbageCollector::MarkFromRoots(const std::vector<Object*>& roots, bool rootPass)
{
    for (Object* root : roots)
    {
        Corvid::GameObject* gameObject = rootPass ? DynamicCastGameObject(root) : nullptr;
        if (gameObject != nullptr && !gameObject->IsPersistent())
        {
            // Done without being transferred: its components are taken directly from its list
            // below.
            AddMark(*gameObject, kReachedAndDone);
            for (int i = 0; i < gameObject->CountComponents(); ++i)
            {
                Corvid::Component* component = gameObject->GetComponentAtIndex(i);
                if (component == nullptr || HasMark(*component, kCollectorReached))
                    continue;
                // Each scene game object is a root itself, so the hierarchy need not be followed
                // to find it. The class is compared exactly; a component of a derived class is
                // pushed and followed.
                if (component->GetClassID() == kClassIDTransform)
                    AddMark(*component, kReachedAndDone);
                else
                    MarkAndPush(*component);
            }
        }
        else if (!HasMark(*root, kCollectorReached))
            MarkAndPush(*root);
    }

    ReferenceRemapTransfer transfer(*this, kCollectorTransferOptions, false);
    // An explicit stack keeps long reference chains off the call stack. Once it is empty, every
    // object that was reached is also done.
    while (!m_Stack.empty())
    {
        Object* object = m_Stack.back();
        m_Stack.pop_back();
        object->TransferRemap(transfer);
        AddMark(*object, kReachedAndDone);
    }
}

void DestroyGameObjectLocked(Corvid::GameObject& gameObject)
{
    // Sweep calls this with the lock already held, so the lock has to allow nesting on one thread.
    ObjectRegistryLock lock;
    // The IDs are copied first so that no deletion happens while the component container is being
    // walked.
    std::vector<InstanceID> components;
    for (const Corvid::GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
        components.push_back(TaggedObjectRefToInstanceID(pair.second));
    for (InstanceID instanceID : components)
    {
        if (Object* component = LookupInstanceMap(instanceID))
            DeleteLocked(*component);
    }
    DeleteLocked(gameObject);
}

void GarbageCollectSharedAssets(bool includeScriptReferences)
{
    const auto start = std::chrono::steady_clock::now();
    const int liveAtStart = CountLiveObjects();

    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(kClassIDObject, &objects, false);
    std::vector<Object*> roots;
    std::vector<Object*> wrapped;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        Object* object = objects[i];
        // Marks left from an earlier pass would make unused objects look reached, so all are
        // cleared before any marking starts.
        object->SetCollectorMark(0);
        if (object->GetGCHandle() != 0)
            wrapped.push_back(object);
        if (IsRoot(*object))
            roots.push_back(object);
    }
    // A manager that is already a root through its flag may be listed twice; the second entry is
    // skipped as reached.
    for (int index = 0; index < kManagerCount; ++index)
    {
        if (Object* manager = GetManagerPtrByIndex(index))
            roots.push_back(manager);
    }

    GarbageCollector collector;
    collector.MarkFromRoots(roots, true);
    MarkScriptReferences(collector, wrapped, includeScriptReferences);

    int unloaded = 0;
    {
        ObjectRegistryLock lock;
        Sweep();
        // The difference in live counts also covers components deleted along with their game
        // objects: 1200 before and 900 after gives 300.
        unloaded = liveAtStart - CountLiveObjects();
        if (PersistentManager* persistentManager = GetPersistentManagerPtr())
            persistentManager->UnloadNonMemoryStreams();
    }

    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d. Operation took %f ms.\n", unloaded, CountLiveObjects(), elapsed);
}
