/*
 * Keeps the set of known script assets and the table from class ID to managed class. Scripts are
 * held by instance ID and resolved at each search, which also drops the dead references it passes.
 * The table belongs to the manager, while a file-level pointer to its data serves the free lookup
 * function.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    MonoClass* const* s_ClassIDToClass = nullptr;
}

Object* MonoScriptReference::Resolve() const
{
    // An instance ID can lead to an object of another class, so the class is checked before
    // FindScript casts the result to a script.
    Object* object = ResolveObjectReference(m_InstanceID);
    return object != nullptr && IsClassDerivedFrom(*object, kClassIDMonoScript) ? object : nullptr;
}

// Needs a non-empty table published by SetClassIDTable and an ID below its size.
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
    // Withdraws the pointer only if it is this manager's table, so one that another manager
    // published stays in place.
    if (s_ClassIDToClass == m_ClassIDToClass.data())
        s_ClassIDToClass = nullptr;
}

template<class TransferFunction>
void ScriptingManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Scripts, "m_Scripts");
}
CORVID_INSTANTIATE_TRANSFER(ScriptingManager)

template<class Matches>
Object* ScriptingManager::FindScript(Matches matches)
{
    // Erasing yields the next iterator, so the loop advances itself only past live scripts. It
    // ends at the first match, leaving dead references behind that point for a later search.
    for (ScriptSet::iterator it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        Object* script = it->Resolve();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (matches(static_cast<MonoScript&>(*script)))
            return script;
        ++it;
    }
    return nullptr;
}

Object* ScriptingManager::FindScriptByClass(MonoClass* klass)
{
    // Scripts whose class is not resolved have none to match.
    if (klass == nullptr)
        return nullptr;
    return FindScript([klass](MonoScript& script) { return script.GetScriptClass() == klass; });
}

Object* ScriptingManager::FindScriptByClassName(const std::string& className)
{
    return FindScript([&className](MonoScript& script) { return className == script.GetScriptClassName(); });
}

void ScriptingManager::AddScriptToSet(Object& script)
{
    // The set is keyed by instance ID, so adding a script twice keeps one entry.
    m_Scripts.insert(MonoScriptReference(script.GetInstanceID()));
}

void ScriptingManager::SetClassIDTable(std::vector<MonoClass*> table)
{
    m_ClassIDToClass = std::move(table);
    // Taken after the move, since the vector's storage changes with it.
    s_ClassIDToClass = m_ClassIDToClass.empty() ? nullptr : m_ClassIDToClass.data();
}
