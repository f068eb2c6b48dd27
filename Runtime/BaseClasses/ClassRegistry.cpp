/*
 * Holds the table of classes and answers name, ID and inheritance queries on it.
 * RegisterClassCallbacks files each class's hooks under its ID; InitializeClassRegistry runs the
 * registration hooks and then builds a bit matrix of which class derives from which. Post-init and
 * cleanup hooks run in separate later steps, in ascending ID order. IsClassIDDerivedFrom reads
 * only the matrix, so it returns false for every pair until the matrix is built, and a class
 * registered afterwards is not in it.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/BitVector.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kRegistrySourceFile = "Runtime/BaseClasses/BaseObject";

// Compares names by content. The default order for const char* keys compares addresses, so a
// lookup with another copy of the same name would miss.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct ClassCallbacks
{
    ClassCallback* registration = nullptr;
    ClassCallback* postInit = nullptr;
    ClassCallback* cleanup = nullptr;
};

struct ClassRegistry
{
    // Map nodes do not move on insertion, which ClassInfo::base relies on, as it points at other
    // entries of this map.
    std::map<ClassID, ClassInfo> classes;
    std::map<const char*, ClassID, CStringLess> names;
    std::vector<ClassCallbacks> callbacks;
    int classCount = 0;
    bool classCountPreset = false;
    BitVector validClasses;
    BitVector derivedFrom;
};

// The matrix as the hot query reads it: plain words, no guard of a function-local static.
const uint32_t* s_DerivedFromWords = nullptr;
size_t s_MatrixClassCount = 0;

// Reached from other units' registration code, so built on first use.
ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

// Starts at the class itself, so each class counts as derived from itself. A null base ends the
// walk.
bool IsReachedByBaseChain(const ClassInfo* derived, const ClassInfo* base)
{
    for (const ClassInfo* info = derived; info != nullptr; info = info->base)
        if (info == base)
            return true;
    return false;
}

void BuildDerivedFromMatrix(ClassRegistry& registry)
{
    // Must be greater than every registered ID, because IDs serve directly as row and column
    // indexes below; InitializeClassRegistry raises the count when needed.
    size_t count = size_t(registry.classCount);
    registry.derivedFrom.Clear();
    registry.derivedFrom.Resize(count * count, false);
    registry.validClasses.Clear();
    registry.validClasses.Resize(count, false);
    s_MatrixClassCount = count;
    // Taken after Resize, which can reallocate the words. Any later change of the matrix's size
    // has to refresh this pointer and the count together.
    s_DerivedFromWords = registry.derivedFrom.Words();
    for (auto& [derivedID, derivedInfo] : registry.classes)
    {
        registry.validClasses.Set(size_t(derivedID), true);
        for (auto& [baseID, baseInfo] : registry.classes)
            if (IsReachedByBaseChain(&derivedInfo, &baseInfo))
                registry.derivedFrom.Set(size_t(derivedID) * count + size_t(baseID), true);
    }
}
}

void RegisterClassCallbacks(ClassID classID, ClassCallback* registration, ClassCallback* postInit, ClassCallback* cleanup)
{
    if (classID < 0)
        return;
    std::vector<ClassCallbacks>& callbacks = Registry().callbacks;
    if (callbacks.size() < size_t(classID) + 1)
        callbacks.resize(size_t(classID) + 1);
    ClassCallbacks& entry = callbacks[size_t(classID)];
    // One non-null hook is enough to mark the slot as taken.
    if (entry.registration != nullptr || entry.postInit != nullptr || entry.cleanup != nullptr)
    {
        std::string message = FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID);
        ReportLogMessage(message.c_str(), 0, kRegistrySourceFile, __LINE__, kLogModeFatal, 0);
    }
    entry.registration = registration;
    entry.postInit = postInit;
    entry.cleanup = cleanup;
}

void RegisterClassInfo(ClassID classID, ClassID baseClassID, const char* name, size_t size, ObjectFactory* factory, bool isAbstract)
{
    ClassRegistry& registry = Registry();
    // The first registration of an ID wins and repeats do nothing, so several derived classes can
    // each ask for the same base to be registered.
    if (classID < 0 || registry.classes.count(classID) != 0)
        return;
    ClassInfo& info = registry.classes[classID];
    // The base has to be registered already: an ID that is not found gives null, and the class
    // becomes the root of its own chain.
    info.base = FindClassInfo(baseClassID);
    info.factory = factory;
    info.classID = classID;
    info.className = name;
    info.size = size;
    info.isAbstract = isAbstract;
    // The key points into the stored className, not at the caller's string, so it lives as long as
    // the entry. Changing className later would break this map.
    registry.names[info.className.c_str()] = classID;
}

void RegisterMaximumClassID(int classCount)
{
    Registry().classCount = classCount;
    Registry().classCountPreset = true;
}

void InitializeClassRegistry()
{
    ClassRegistry& registry = Registry();
    CreateInstanceMap();

    // Registration functions register their bases on demand, so an index walk sees every class once.
    for (size_t i = 0; i < registry.callbacks.size(); ++i)
        if (registry.callbacks[i].registration != nullptr)
            registry.callbacks[i].registration();

    // The map is sorted by ID, so its last key is the highest. IDs 1, 4 and 20 need a count of 21,
    // gaps included.
    int neededCount = registry.classes.empty() ? 0 : registry.classes.rbegin()->first + 1;
    if (!registry.classCountPreset)
        registry.classCount = neededCount;
    else if (neededCount > registry.classCount)
    {
        ReportLogMessage("Predefined maximum classID is too low. Please change RegisterMaximumClassID in RegisterAllClasses to the highest possible classID used in a player + 1.",
            0, kRegistrySourceFile, __LINE__, kLogModeFatal, 0);
        // Grow rather than leave classes outside the matrix.
        registry.classCount = neededCount;
    }
    BuildDerivedFromMatrix(registry);
}

void RunClassPostInitCallbacks()
{
    // Index walk: a callback may not add classes, but it may touch the table.
    std::vector<ClassCallbacks>& callbacks = Registry().callbacks;
    for (size_t i = 0; i < callbacks.size(); ++i)
        if (callbacks[i].postInit != nullptr)
            callbacks[i].postInit();
}

void RunClassCleanupCallbacks()
{
    std::vector<ClassCallbacks>& callbacks = Registry().callbacks;
    for (size_t i = 0; i < callbacks.size(); ++i)
        if (callbacks[i].cleanup != nullptr)
            callbacks[i].cleanup();
    // The swap frees the table's storage, which clear() would keep, and a second call finds no
    // hooks to run. Class infos and the matrix stay, so queries still work. The instance map goes
    // last, after the cleanup hooks have run.
    std::vector<ClassCallbacks>().swap(callbacks);
    DestroyInstanceMap();
}

const ClassInfo* FindClassInfo(ClassID classID)
{
    std::map<ClassID, ClassInfo>& classes = Registry().classes;
    auto found = classes.find(classID);
    // The pointer stays valid while further classes are registered, since nothing here erases
    // entries.
    return found == classes.end() ? nullptr : &found->second;
}

bool IsClassRegistered(ClassID classID)
{
    return FindClassInfo(classID) != nullptr;
}

ClassID GetSuperClassID(ClassID classID)
{
    const ClassInfo* info = FindClassInfo(classID);
    // A root class and an unknown ID both give kClassIDObject, so callers cannot tell them apart
    // by the result.
    return info != nullptr && info->base != nullptr ? info->base->classID : kClassIDObject;
}

const std::string& ClassIDToClassName(ClassID classID)
{
    // Static because the function returns a reference, which must outlive the call for an unknown
    // ID too.
    static const std::string empty;
    const ClassInfo* info = FindClassInfo(classID);
    return info != nullptr ? info->className : empty;
}

ClassID ClassNameToClassID(const char* name)
{
    if (name == nullptr)
        return kClassIDNone;
    auto& names = Registry().names;
    auto found = names.find(name);
    return found == names.end() ? kClassIDNone : found->second;
}

ClassID ClassNameToClassID(const std::string& name)
{
    return ClassNameToClassID(name.c_str());
}

void CollectDerivedClassIDs(ClassID baseClassID, std::vector<ClassID>& out, bool onlyConcrete)
{
    // Appends in ascending ID order without clearing out. The base itself is included, unless it
    // is abstract and onlyConcrete is set.
    for (auto& [classID, info] : Registry().classes)
        if (IsClassIDDerivedFrom(classID, baseClassID) && !(onlyConcrete && info.isAbstract))
            out.push_back(classID);
}

int GetClassCount()
{
    // After initialisation this is an upper bound for IDs, not the number of registered classes:
    // gaps count, and a larger preset is kept.
    return Registry().classCount;
}

bool IsClassIDDerivedFrom(ClassID classID, ClassID baseClassID)
{
    size_t count = s_MatrixClassCount;
    // Unsigned compares reject negative IDs as well.
    if (size_t(uint32_t(classID)) >= count || size_t(uint32_t(baseClassID)) >= count)
        return false;
    // Rows are derived classes and columns are bases. With a count of 100, class 7 and base 2 give
    // bit 702, which is position 30 of word 21.
    size_t bit = size_t(classID) * count + size_t(baseClassID);
    return (s_DerivedFromWords[bit >> 5] >> (bit & 31)) & 1u;
}
