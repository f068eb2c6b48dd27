#pragma once
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectReferenceTraits.h"
#include "Runtime/Mono/MonoIncludes.h"

#include <set>
#include <string>
#include <vector>

// A stored reference to a script asset (class 115), ordered by instance ID.
class MonoScriptReference
{
public:
    explicit MonoScriptReference(InstanceID instanceID = kInstanceIDNone) : m_InstanceID(instanceID) {}

    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Null when the target is gone, cannot be loaded or is not a script asset.
    Object* Resolve() const;
    bool operator<(const MonoScriptReference& other) const { return m_InstanceID < other.m_InstanceID; }

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(m_InstanceID); }

private:
    InstanceID m_InstanceID;
};

template<>
struct SerializeTraits<MonoScriptReference> : ObjectReferenceSerializeTraits<MonoScriptReference>
{
};

// Base of the script manager: the script set, the table from engine class ID to
// managed class, and the manager's place in the manager table (index 5). No class
// ID of its own.
class ScriptingManager : public GlobalGameManager
{
public:
    typedef std::set<MonoScriptReference, std::less<MonoScriptReference>, STLAllocator<MonoScriptReference, kMemScriptManagerIndex>> ScriptSet;

    ScriptingManager(MemoryLabel label, CreationMode mode);
    ~ScriptingManager() override;

    virtual void RebuildClassTables() = 0;
    // A new object of the class in the current domain, its constructor not run; null for null.
    virtual MonoObject* NewScriptObjectOfClass(MonoClass* klass) const = 0;
    virtual void AfterModulesLoaded() = 0;

    // The first script asset of the set, in instance-ID order, whose class is the
    // class or whose class name is the name. References that no longer resolve are
    // dropped on the way.
    Object* FindScriptByClass(MonoClass* klass);
    Object* FindScriptByClassName(const std::string& className);
    void AddScriptToSet(Object& script);
    const ScriptSet& GetScripts() const { return m_Scripts; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    // Takes the table and publishes it for lock-free reads.
    void SetClassIDTable(std::vector<MonoClass*> table);
    const std::vector<MonoClass*>& GetClassIDTable() const { return m_ClassIDToClass; }

private:
    template<class Matches> Object* FindScript(Matches matches);

    ScriptSet m_Scripts;
    std::vector<MonoClass*> m_ClassIDToClass;
};

// The class-ID table entry; callers pass registered class IDs (no bounds check).
MonoClass* GetScriptingClassForClassID(int classID);
