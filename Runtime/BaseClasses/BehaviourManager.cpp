/*
 * Runs the per-frame passes over the joined behaviours and holds the four global managers that do
 * it. A joining node waits in its order key's pending list; RunPass moves pending nodes to the
 * active lists, then walks the keys, calling behaviours singly or handing stretches of
 * script-backed ones to the installed runner. The getters may be used only between
 * CreateBehaviourManagers and DestroyBehaviourManagers.
 */
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
const ScriptBehaviourRunner* s_ScriptRunner = nullptr;

template<class T>
void DeleteManager(T*& manager)
{
    CORVID_DELETE(manager, kMemBaseObject);
    manager = nullptr;
}
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
        CORVID_DELETE(entry.second, kMemBaseObject);
}

void BaseBehaviourManager::InsertPending(BehaviourListNode& node, int orderKey)
{
    ++m_Changes;
    // A new map entry starts as null, so a key's lists are allocated on first use and then stay
    // until the manager is destroyed, even when empty.
    KeyLists*& lists = m_Lists[orderKey];
    if (lists == nullptr)
        lists = CORVID_NEW(KeyLists, kMemBaseObject)();
    lists->pending.PushBack(node);
}

void SetScriptBehaviourRunner(const ScriptBehaviourRunner* runner)
{
    // Only the pointer is stored, so the runner must outlive its use here. Null goes back to
    // calling each behaviour in turn.
    s_ScriptRunner = runner;
}

template<void (Behaviour::*Slot)(), BehaviourPassKind Pass>
void BaseBehaviourManager::RunPass()
{
    // Every key is spliced before the first call, so a behaviour that joins during the pass waits
    // for the next one even if its key is still to come.
    for (auto& entry : m_Lists)
        SpliceListBefore(entry.second->active, entry.second->pending);

    // Keys first used during the pass enter the map but hold only pending nodes.
    for (auto& entry : m_Lists)
    {
        KeyLists& lists = *entry.second;
        // m_Changes is read afresh for each key, so a join or leave caused by an earlier key in
        // this pass also makes the kept run stale.
        if (s_ScriptRunner != nullptr && lists.keptRun != 0 && s_ScriptRunner->callKeptRun(lists.keptRun, Pass, m_Changes))
            continue;
        List<Behaviour>& active = lists.active;
        List<Behaviour> running;
        SpliceListBefore(running, active);
        // A node that leaves meanwhile is no longer in running, so it is not called.
        while (BehaviourListNode* node = running.First())
        {
            Behaviour* behaviour = node->GetOwner();
            if (s_ScriptRunner == nullptr || !behaviour->IsScriptBacked())
            {
                // Put back before the call, so the behaviour can leave during its own call;
                // neither node nor behaviour is touched afterwards.
                active.PushBack(*node);
                (behaviour->*Slot)();
                continue;
            }
            // The runner skips those of the run that leave before their turn.
            const bool fromStart = active.IsEmpty();
            m_ScriptRun.clear();
            for (; node != nullptr && node->GetOwner()->IsScriptBacked(); node = running.First())
            {
                active.PushBack(*node);
                m_ScriptRun.push_back(node->GetOwner());
            }
            // Only a run that covers the key's whole list may be kept. With S for script-backed
            // and N for not, S S qualifies; S S N leaves N in running, and N S S starts with N
            // already in active.
            const bool wholeList = fromStart && running.IsEmpty();
            s_ScriptRunner->callRun(m_ScriptRun.data(), int(m_ScriptRun.size()), Pass, wholeList ? &lists.keptRun : nullptr, m_Changes);
        }
    }
}

void BehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::Update, kUpdatePassKind>();
}

void FixedBehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::FixedUpdate, kFixedUpdatePassKind>();
}

void LateBehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::LateUpdate, kLateUpdatePassKind>();
}

void UpdateManager::UpdatePass()
{
    RunPass<&Behaviour::Update, kUpdatePassKind>();
}

void CreateBehaviourManagers()
{
    s_BehaviourManager = CORVID_NEW(BehaviourManager, kMemBaseObject)();
    s_FixedBehaviourManager = CORVID_NEW(FixedBehaviourManager, kMemBaseObject)();
    s_LateBehaviourManager = CORVID_NEW(LateBehaviourManager, kMemBaseObject)();
    s_UpdateManager = CORVID_NEW(UpdateManager, kMemBaseObject)();
}

void DestroyBehaviourManagers()
{
    DeleteManager(s_BehaviourManager);
    DeleteManager(s_FixedBehaviourManager);
    DeleteManager(s_LateBehaviourManager);
    DeleteManager(s_UpdateManager);
}

BehaviourManager& GetBehaviourManager()
{
    return *s_BehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *s_FixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *s_LateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *s_UpdateManager;
}
