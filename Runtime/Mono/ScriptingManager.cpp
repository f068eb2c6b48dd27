#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

namespace
{
    MonoClass* const* s_ClassIDToClass = nullptr;
}

MonoClass* GetScriptingClassForClassID(int classID)
{
    return s_ClassIDToClass[classID];
}

ScriptingManager::ScriptingManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
{
    SetManagerByIndex(kManagerMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    if (s_ClassIDToClass == m_ClassIDToClass.data())
        s_ClassIDToClass = nullptr;
}

void ScriptingManager::SetClassIDTable(std::vector<MonoClass*> table)
{
    m_ClassIDToClass = std::move(table);
    s_ClassIDToClass = m_ClassIDToClass.empty() ? nullptr : m_ClassIDToClass.data();
}
