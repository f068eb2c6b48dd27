#pragma once
#include <cstddef>
#include <vector>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"

class Object;

// The process-wide instance map (instance ID -> live object) and the one
// recursive lock that guards every change of it and of the run-time ID counter.
// Only the main thread inserts or erases, always under the lock; the main thread
// reads without it, other threads read under it.

void CreateInstanceMap();
void DestroyInstanceMap();

void LockObjectRegistry();
void UnlockObjectRegistry();

class ObjectRegistryLock
{
public:
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

// Run-time IDs count down from -12 in steps of 2.
Object* AssignNewInstanceID(Object* object);
Object* AssignNewInstanceIDUnlocked(Object* object);
// Once the global managers are loaded run-time IDs continue below -10000.
void ClampRuntimeInstanceIDCounter();
// The next run-time ID is two below the counter; when none is left, objects get none.
void SetRuntimeInstanceIDCounter(InstanceID counter);

void RegisterInstanceID(Object* object);
void RegisterInstanceIDUnlocked(Object* object);
// The same for a caller that knows the object's own ID and class without reading it.
void RegisterInstanceIDUnlocked(Object* object, InstanceID instanceID, ClassID classID);
// Room for count more entries, so a bulk registration rebuilds the map at most once.
void ReserveInstanceMapUnlocked(size_t count);
// Erases the object's ID when the map holds this very object (called by its destructor).
void UnregisterInstanceIDUnlocked(const Object* object);

Object* LookupInstanceMap(InstanceID instanceID);
Object* LookupInstanceMapLocked(InstanceID instanceID);
bool IsInstanceMapCreated();

Object* LoadObjectByInstanceID(InstanceID instanceID);
// The main thread's dereference: the live object, else a load on demand.
Object* ResolveObjectReference(InstanceID instanceID);
// Any thread: on the main thread ResolveObjectReference; elsewhere a locked lookup,
// then the loading-thread load.
Object* FindObjectByInstanceID(InstanceID instanceID);
bool IsObjectAvailable(InstanceID instanceID);
// Replaces by 0 every ID the map holds; the caller holds the lock.
void ClearLoadedInstanceIDs(InstanceID* instanceIDs, int count);

// Whole-map walks (main thread only). Unsorted order is the map's and undefined.
int FindAllDerivedObjects(ClassID classID, std::vector<InstanceID>* out, bool sortByInstanceID);
int FindAllDerivedObjectPointers(ClassID classID, std::vector<Object*>* out, bool sortByInstanceID);

// Null when the class is unknown, has no factory or is abstract. The object is
// neither reset nor woken up here.
Object* CreateObjectOfClass(ClassID classID, InstanceID instanceID, MemoryLabel label, CreationMode mode);
void DestroyAndFreeObject(Object* object);
void DestroyObjectNow(Object* object);

void SetImmediateDestroyDisabled(bool disabled);
bool IsImmediateDestroyDisabled();

