#include "Runtime/BaseClasses/ObjectRegistry.h"
#include <algorithm>
#include <sparsehash/dense_hash_map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentObjectSource.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Robert Jenkins' 32-bit integer mix: instance IDs step by 2, so the raw value hashes badly.
struct InstanceIDHash
{
    size_t operator()(InstanceID instanceID) const
    {
        uint32_t a = uint32_t(instanceID);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

// Bucket storage under the "STL" label.
typedef google::dense_hash_map<InstanceID, Object*, InstanceIDHash, std::equal_to<InstanceID>,
    STLAllocator<std::pair<const InstanceID, Object*>>> InstanceIDMap;

// Never real IDs: run-time IDs start at -12 and file IDs are positive.
const InstanceID kEmptyInstanceIDKey = -1;
const InstanceID kDeletedInstanceIDKey = -2;
// A dense hash map keeps at most half its buckets full: this many items give 131072 buckets.
const size_t kInitialInstanceMapItems = 65535;

const InstanceID kFirstRuntimeCounterValue = -10;
const InstanceID kReservedRuntimeCounterValue = -10000;

InstanceIDMap* s_InstanceMap = nullptr;
InstanceID s_RuntimeInstanceIDCounter = kFirstRuntimeCounterValue;
bool s_ImmediateDestroyDisabled = false;

Mutex& RegistryMutex()
{
    static Mutex mutex;
    return mutex;
}

InstanceID TakeNewRuntimeInstanceIDUnlocked()
{
    s_RuntimeInstanceIDCounter -= 2;
    return s_RuntimeInstanceIDCounter;
}

template<class Visit>
void ForEachDerivedObject(ClassID classID, Visit visit)
{
    if (s_InstanceMap == nullptr)
        return;
    for (auto& entry : *s_InstanceMap)
        if (IsClassDerivedFrom(*entry.second, classID))
            visit(entry.second);
}
}

void CreateInstanceMap()
{
    if (s_InstanceMap != nullptr)
        return;
    s_InstanceMap = CORVID_NEW(InstanceIDMap, kMemSTL)(kInitialInstanceMapItems);
    s_InstanceMap->set_empty_key(kEmptyInstanceIDKey);
    s_InstanceMap->set_deleted_key(kDeletedInstanceIDKey);
}

void DestroyInstanceMap()
{
    CORVID_DELETE(s_InstanceMap, kMemSTL);
    s_InstanceMap = nullptr;
}

bool IsInstanceMapCreated()
{
    return s_InstanceMap != nullptr;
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
    RegisterInstanceIDUnlocked(object);
    return object;
}

Object* AssignNewInstanceID(Object* object)
{
    ObjectRegistryLock lock;
    return AssignNewInstanceIDUnlocked(object);
}

void ClampRuntimeInstanceIDCounter()
{
    ObjectRegistryLock lock;
    if (s_RuntimeInstanceIDCounter > kReservedRuntimeCounterValue)
        s_RuntimeInstanceIDCounter = kReservedRuntimeCounterValue;
}

void RegisterInstanceIDUnlocked(Object* object)
{
    if (s_InstanceMap != nullptr)
        (*s_InstanceMap)[object->GetInstanceID()] = object;
}

void RegisterInstanceID(Object* object)
{
    ObjectRegistryLock lock;
    RegisterInstanceIDUnlocked(object);
}

void UnregisterInstanceIDUnlocked(const Object* object)
{
    if (s_InstanceMap == nullptr || object->GetInstanceID() == kInstanceIDNone)
        return;
    // A loading-thread object carries its ID before it is entered; never erase another object's entry.
    InstanceIDMap::iterator found = s_InstanceMap->find(object->GetInstanceID());
    if (found != s_InstanceMap->end() && found->second == object)
        s_InstanceMap->erase(found);
}

Object* LookupInstanceMap(InstanceID instanceID)
{
    if (s_InstanceMap == nullptr)
        return nullptr;
    InstanceIDMap::const_iterator found = s_InstanceMap->find(instanceID);
    return found == s_InstanceMap->end() ? nullptr : found->second;
}

Object* LookupInstanceMapLocked(InstanceID instanceID)
{
    ObjectRegistryLock lock;
    return LookupInstanceMap(instanceID);
}

Object* LoadObjectByInstanceID(InstanceID instanceID)
{
    PersistentObjectSource* source = GetPersistentObjectSource();
    if (instanceID <= 0 || source == nullptr)
        return nullptr;
    return source->LoadObject(instanceID);
}

Object* ResolveObjectReference(InstanceID instanceID)
{
    if (instanceID == kInstanceIDNone)
        return nullptr;
    Object* object = LookupInstanceMap(instanceID);
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}

Object* FindObjectByInstanceID(InstanceID instanceID)
{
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
    if (LookupInstanceMap(instanceID) != nullptr)
        return true;
    PersistentObjectSource* source = GetPersistentObjectSource();
    return instanceID > 0 && source != nullptr && source->IsObjectAvailable(instanceID);
}

void ClearLoadedInstanceIDs(InstanceID* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
        if (LookupInstanceMap(instanceIDs[i]) != nullptr)
            instanceIDs[i] = kInstanceIDNone;
}

int FindAllDerivedObjects(ClassID classID, std::vector<InstanceID>* out, bool sortByInstanceID)
{
    int count = 0;
    size_t first = out != nullptr ? out->size() : 0;
    ForEachDerivedObject(classID, [&](Object* object) {
        ++count;
        if (out != nullptr)
            out->push_back(object->GetInstanceID());
    });
    if (out != nullptr && sortByInstanceID)
        std::sort(out->begin() + first, out->end());
    return count;
}

int FindAllDerivedObjectPointers(ClassID classID, std::vector<Object*>* out, bool sortByInstanceID)
{
    int count = 0;
    size_t first = out != nullptr ? out->size() : 0;
    ForEachDerivedObject(classID, [&](Object* object) {
        ++count;
        if (out != nullptr)
            out->push_back(object);
    });
    if (out != nullptr && sortByInstanceID)
        std::sort(out->begin() + first, out->end(), [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return count;
}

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
            ObjectRegistryLock lock;
            instanceID = TakeNewRuntimeInstanceIDUnlocked();
        }
        object->SetInstanceID(instanceID);
    }
    else if (instanceID != kInstanceIDNone)
    {
        object->SetInstanceID(instanceID);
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
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    LabeledFree(object, label);
}

void DestroyObjectNow(Object* object)
{
    if (object == nullptr)
        return;
    PersistentObjectSource* source = GetPersistentObjectSource();
    if (object->IsPersistent() && source != nullptr)
        source->MakeObjectUnpersistent(object->GetInstanceID());
    ObjectRegistryLock lock;
    DestroyAndFreeObject(object);
}

void SetImmediateDestroyDisabled(bool disabled)
{
    s_ImmediateDestroyDisabled = disabled;
}

bool IsImmediateDestroyDisabled()
{
    return s_ImmediateDestroyDisabled;
}
