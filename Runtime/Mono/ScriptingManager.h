#pragma once
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Mono/MonoIncludes.h"

#include <vector>

// Base of the script manager: the table from engine class ID to managed class, and
// the manager's place in the manager table (index 5). No class ID of its own.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemoryLabel label, CreationMode mode);
    ~ScriptingManager() override;

    virtual void RebuildClassTables() = 0;
    // A new object of the class in the current domain, its constructor not run; null for null.
    virtual MonoObject* NewScriptObjectOfClass(MonoClass* klass) const = 0;
    virtual void AfterModulesLoaded() = 0;

protected:
    // Takes the table and publishes it for lock-free reads.
    void SetClassIDTable(std::vector<MonoClass*> table);
    const std::vector<MonoClass*>& GetClassIDTable() const { return m_ClassIDToClass; }

private:
    std::vector<MonoClass*> m_ClassIDToClass;
};

// The class-ID table entry; callers pass registered class IDs (no bounds check).
MonoClass* GetScriptingClassForClassID(int classID);
