#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryLabel.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceID.h"

class Object;

typedef Object* ObjectFactory(MemoryLabel label, CreationMode mode);
typedef void ClassCallback();

// One record per registered class; records never move once registered.
struct ClassInfo
{
    const ClassInfo* base;      // null for Object
    ObjectFactory* factory;     // null for Object; abstract classes answer null
    ClassID classID;
    std::string className;
    size_t size;
    bool isAbstract;
};

// Start-up: every class enters its registration function (and optional post-init
// and cleanup callbacks); InitializeClassRegistry then registers them all and
// builds the derived-from matrix. Classes cannot be added after that.
void RegisterClassCallbacks(ClassID classID, ClassCallback* registration, ClassCallback* postInit, ClassCallback* cleanup);
void RegisterClassInfo(ClassID classID, ClassID baseClassID, const char* name, size_t size, ObjectFactory* factory, bool isAbstract);
void RegisterMaximumClassID(int classCount);
void InitializeClassRegistry();
void RunClassPostInitCallbacks();
// Also frees the callback table and the instance map.
void RunClassCleanupCallbacks();

const ClassInfo* FindClassInfo(ClassID classID);
bool IsClassRegistered(ClassID classID);
// The base's class ID; 0 when the class has no base record.
ClassID GetSuperClassID(ClassID classID);
const std::string& ClassIDToClassName(ClassID classID);
ClassID ClassNameToClassID(const char* name);
ClassID ClassNameToClassID(const std::string& name);
// Appends in ascending class ID every registered class derived from the base (itself included).
void CollectDerivedClassIDs(ClassID baseClassID, std::vector<ClassID>& out, bool onlyConcrete);
int GetClassCount();

// Constant time. Any ID outside the built matrix, negative or unregistered, is
// derived from nothing: data files can name any 16-bit class ID.
bool IsClassIDDerivedFrom(ClassID classID, ClassID baseClassID);
