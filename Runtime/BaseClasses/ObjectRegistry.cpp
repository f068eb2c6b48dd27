/*
 * Maps instance IDs to live objects and creates, finds and destroys objects through that map. New
 * objects without a stored ID take a negative one from a counter, while positive IDs can also be
 * loaded through the persistent source when the map has no entry. Functions ending in Unlocked
 * leave the registry lock to the caller; their counterparts take it themselves. Objects made on a
 * loading thread get an ID but no map entry until they are registered later.
 */
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include <limits>
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectSource.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Room for a few thousand objects; the table grows with them. Every walk of the
// map reads all its buckets, so a table far larger than its entries slows them all.
const size_t kInitialInstanceMapBuckets = 8192;

// The counter is lowered before use, so the first ID handed out is -12, then -14.
const InstanceID kFirstRuntimeCounterValue = -10;
const InstanceID kReservedRuntimeCounterValue = -10000;
const char* const kSourceFile = "Runtime/BaseClasses/ObjectRegistry";

// Made at load time with no table, so lookups need no check for it.
InstanceMap s_InstanceMap;
// While this is false, registration does nothing, yet objects can still be given IDs.
bool s_InstanceMapCreated = false;
InstanceID s_RuntimeInstanceIDCounter = kFirstRuntimeCounterValue;
bool s_ImmediateDestroyDisabled = false;

Mutex& RegistryMutex()
{
    // Constructed on the first call, so it also works for code that runs during static
    // initialization.
    static Mutex mutex;
    return mutex;
}

// Changes the shared counter, so the caller must hold the registry lock. IDs go down in steps of
// two; when the range is used up, the error is logged once and kInstanceIDNone is returned on this
// and later calls.
InstanceID TakeNewRuntimeInstanceIDUnlocked()
{
    // Wrapping would hand out IDs that live objects still hold.
    if (s_RuntimeInstanceIDCounter < std::numeric_limits<InstanceID>::min() + 2)
    {
        static bool reported = false;
        if (!reported)
            ReportLogMessage("The run-time instance ID space is used up: new objects get no instance ID", 0, kSourceFile, __LINE__, kLogModeError, 0);
        reported = true;
        return kInstanceIDNone;
    }
    s_RuntimeInstanceIDCounter -= 2;
    return s_RuntimeInstanceIDCounter;
}

// Every entry is an Object: asking for that class visits the table alone. For
// other classes the class ID kept in each entry picks the objects, whose own
// memory is touched only for those visited.
template<class Visit>
void ForEachDerivedObject(ClassID classID, Visit visit)
{
    if (classID == kClassIDObject)
    {
        s_InstanceMap.ForEach(visit);
        return;
    }
    s_InstanceMap.ForEachWithClass([&](InstanceID instanceID, ClassID objectClassID, Object* object) {
        if (IsClassIDDerivedFrom(objectClassID, classID))
            visit(instanceID, object);
    });
}
}

void CreateInstanceMap()
{
    if (s_InstanceMapCreated)
        return;
    // Sets the size once; a second call returns above and leaves existing entries alone.
    s_InstanceMap.Rehash(kInitialInstanceMapBuckets);
    s_InstanceMapCreated = true;
}

void DestroyInstanceMap()
{
    s_InstanceMap.Clear();
    // Later registrations are ignored until CreateInstanceMap runs again.
    s_InstanceMapCreated = false;
}

bool IsInstanceMapCreated()
{
    return s_InstanceMapCreated;
}

void LockObjectRegistry()
{
    RegistryMutex().Lock();
}

void UnlockObjectRegistry()
{
    RegistryMutex().Unlock();
}

Object* AssignNewInstanceIDUnlocked(Object* object)
{
    object->SetInstanceID(TakeNewRuntimeInstanceIDUnlocked());
    // With the ID range used up the object is still returned, but without an ID and without an
    // entry, so it can't be found by lookup.
    if (object->GetInstanceID() != kInstanceIDNone)
        RegisterInstanceIDUnlocked(object);
    return object;
}

Object* AssignNewInstanceID(Object* object)
{
    ObjectRegistryLock lock;
    return AssignNewInstanceIDUnlocked(object);
}

void SetRuntimeInstanceIDCounter(InstanceID counter)
{
    ObjectRegistryLock lock;
    // Sets the counter, not the next ID: after a value of -500 the next object gets -502.
    s_RuntimeInstanceIDCounter = counter;
}

void ClampRuntimeInstanceIDCounter()
{
    ObjectRegistryLock lock;
    // Moves the counter down only, keeping IDs nearer zero out of later use. From -10 it goes to
    // -10000 and the next ID is -10002; a counter already at -20000 stays.
    if (s_RuntimeInstanceIDCounter > kReservedRuntimeCounterValue)
        s_RuntimeInstanceIDCounter = kReservedRuntimeCounterValue;
}

void RegisterInstanceIDUnlocked(Object* object)
{
    RegisterInstanceIDUnlocked(object, object->GetInstanceID(), object->GetClassID());
}

void RegisterInstanceIDUnlocked(Object* object, InstanceID instanceID, ClassID classID)
{
    if (s_InstanceMapCreated)
        s_InstanceMap.Set(instanceID, object, classID);
}

void ReserveInstanceMapUnlocked(size_t count)
{
    if (s_InstanceMapCreated)
        s_InstanceMap.Reserve(count);
}

void RegisterInstanceID(Object* object)
{
    ObjectRegistryLock lock;
    RegisterInstanceIDUnlocked(object);
}

void UnregisterInstanceIDUnlocked(const Object* object)
{
    // An object whose ID was never assigned has no entry to remove.
    if (object->GetInstanceID() == kInstanceIDNone)
        return;
    // A loading-thread object carries its ID before it is entered; never erase another object's entry.
    if (s_InstanceMap.Find(object->GetInstanceID()) == object)
        s_InstanceMap.Erase(object->GetInstanceID());
}

Object* LookupInstanceMap(InstanceID instanceID)
{
    // Takes no lock; code off the main thread uses LookupInstanceMapLocked instead.
    return s_InstanceMap.Find(instanceID);
}

Object* LookupInstanceMapLocked(InstanceID instanceID)
{
    ObjectRegistryLock lock;
    return LookupInstanceMap(instanceID);
}

Object* LoadObjectByInstanceID(InstanceID instanceID)
{
    PersistentObjectSource* source = GetPersistentObjectSource();
    // Positive IDs alone can be loaded. A run-time ID such as -12 has no stored object behind it,
    // so once its object is gone it resolves to null.
    if (instanceID <= 0 || source == nullptr)
        return nullptr;
    return source->LoadObject(instanceID);
}

Object* ResolveObjectReference(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = LookupInstanceMap(instanceID);
    // The map is asked first, so an object already in memory is not loaded again.
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}

Object* FindObjectByInstanceID(InstanceID instanceID)
{
    // The main thread searches the map without the lock and may load directly. Another thread
    // locks for the lookup, releases the lock, and then loads through the source's loading-thread
    // call.
    if (IsCurrentThread(GetMainThreadHandle()))
        return ResolveObjectReference(instanceID);
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = LookupInstanceMapLocked(instanceID);
    PersistentObjectSource* source = GetPersistentObjectSource();
    if (object == nullptr && instanceID > 0 && source != nullptr)
        object = source->LoadObjectOnLoadingThread(instanceID);
    return object;
}

bool IsObjectAvailable(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return false;
    // Answers without loading: an object counts as available if it is in the map or the source
    // reports it.
    if (LookupInstanceMap(instanceID) != nullptr)
        return true;
    PersistentObjectSource* source = GetPersistentObjectSource();
    return instanceID > 0 && source != nullptr && source->IsObjectAvailable(instanceID);
}

// Overwrites the IDs of objects already in the map with kInstanceIDNone in place. The array keeps
// its length and order, so the caller must skip those slots.
void ClearLoadedInstanceIDs(InstanceID* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
        if (LookupInstanceMap(instanceIDs[i]) != nullptr)
            instanceIDs[i] = kInstanceIDNone;
}

int FindAllDerivedObjects(ClassID classID, std::vector<InstanceID>* out, bool sortByInstanceID)
{
    // A pure count of the root class needs no walk, since each map entry is an object.
    if (out == nullptr && classID == kClassIDObject)
        return int(s_InstanceMap.GetCount());
    int count = 0;
    // Results are appended. If the vector already holds 3 entries, first is 3 and the sort below
    // leaves those untouched.
    size_t first = out != nullptr ? out->size() : 0;
    ForEachDerivedObject(classID, [&](InstanceID instanceID, Object*) {
        ++count;
        if (out != nullptr)
            out->push_back(instanceID);
    });
    if (out != nullptr && sortByInstanceID)
        std::sort(out->begin() + first, out->end());
    return count;
}

int FindAllDerivedObjectPointers(ClassID classID, std::vector<Object*>* out, bool sortByInstanceID)
{
    if (out == nullptr && classID == kClassIDObject)
        return int(s_InstanceMap.GetCount());
    int count = 0;
    size_t first = out != nullptr ? out->size() : 0;
    // The final size is known for the root class alone; for other classes the vector grows as
    // matches turn up.
    if (out != nullptr && classID == kClassIDObject)
        out->reserve(first + s_InstanceMap.GetCount());
    ForEachDerivedObject(classID, [&](InstanceID, Object* object) {
        ++count;
        if (out != nullptr)
            out->push_back(object);
    });
    // Sorting reads the ID from each object, so the pointers must still be live here.
    if (out != nullptr && sortByInstanceID)
        std::sort(out->begin() + first, out->end(), [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return count;
}

// Makes an object of a registered class and gives it an ID; returns null for an unknown class, a
// missing factory, or a factory that answers null, as abstract classes do. The mode decides how
// far registration goes: loading-thread objects get just the ID, a caller already holding the lock
// gets the Unlocked path, and other modes lock here. A passed ID is used as it is, and
// kInstanceIDNone asks for a new one.
Object* CreateObjectOfClass(ClassID classID, InstanceID instanceID, MemoryLabel label, CreationMode mode)
{
    const ClassInfo* info = FindClassInfo(classID);
    if (info == nullptr || info->factory == nullptr)
        return nullptr;
    Object* object = info->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (mode == kCreationModeLoadingThread)
    {
        // Only the main thread enters objects into the map; integration does it later.
        if (instanceID == kInstanceIDNone)
        {
            // The lock protects the counter, which other threads may be lowering as well.
            ObjectRegistryLock lock;
            instanceID = TakeNewRuntimeInstanceIDUnlocked();
        }
        object->SetInstanceID(instanceID);
    }
    else if (instanceID != kInstanceIDNone)
    {
        object->SetInstanceID(instanceID);
        // The caller owns the lock in this mode, so the locking variant would try to take it a
        // second time.
        if (mode == kCreationModeLockHeld)
            RegisterInstanceIDUnlocked(object);
        else
            RegisterInstanceID(object);
    }
    else if (mode == kCreationModeLockHeld)
        AssignNewInstanceIDUnlocked(object);
    else
        AssignNewInstanceID(object);
    return object;
}

void DestroyAndFreeObject(Object* object)
{
    if (object == nullptr)
        return;
    // Read before the destructor runs, because the object's fields can't be used afterwards and
    // the free needs the label.
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    LabeledFree(object, label);
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    PersistentObjectSource* source = GetPersistentObjectSource();
    // Done while the object still has its ID and before the registry lock is taken, so the source
    // is not called with that lock held.
    if (object->IsPersistent() && source != nullptr)
        source->MakeObjectUnpersistent(object->GetInstanceID());
    // The object's destructor removes its map entry through the Unlocked call and relies on this
    // lock.
    ObjectRegistryLock lock;
    DestroyAndFreeObject(object);
}

void SetImmediateDestroyDisabled(bool disabled)
{
    // Just stores the setting; DestroyObjectNow doesn't test it, so callers have to ask
    // IsImmediateDestroyDisabled themselves.
    s_ImmediateDestroyDisabled = disabled;
}

bool IsImmediateDestroyDisabled()
{
    return s_ImmediateDestroyDisabled;
}
