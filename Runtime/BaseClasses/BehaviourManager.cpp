#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;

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
    KeyLists*& lists = m_Lists[orderKey];
    if (lists == nullptr)
        lists = CORVID_NEW(KeyLists, kMemBaseObject)();
    lists->pending.PushBack(node);
}

template<void (Behaviour::*Slot)()>
void BaseBehaviourManager::RunPass()
{
    for (auto& entry : m_Lists)
        SpliceListBefore(entry.second->active, entry.second->pending);

    // Keys first used during the pass enter the map but hold only pending nodes.
    for (auto& entry : m_Lists)
    {
        List<Behaviour>& active = entry.second->active;
        List<Behaviour> running;
        SpliceListBefore(running, active);
        // A node that leaves meanwhile is no longer in running, so it is not called.
        while (BehaviourListNode* node = running.First())
        {
            active.PushBack(*node);
            (node->GetOwner()->*Slot)();
        }
    }
}

void BehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::Update>();
}

void FixedBehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::UpdatePass()
{
    RunPass<&Behaviour::LateUpdate>();
}

void UpdateManager::UpdatePass()
{
    RunPass<&Behaviour::Update>();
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
