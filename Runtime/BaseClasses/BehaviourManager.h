#pragma once
#include <map>
#include "Runtime/Utilities/LinkedList.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

// Runs one per-frame pass over the behaviours that joined it, in ascending
// order key and, within a key, in joining order. Behaviours may join and leave
// from inside the pass: a joiner waits in its key's pending list until the next
// pass, a leaver is unlinked and not called again.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    // Detaches every node it still holds.
    virtual ~BaseBehaviourManager();
    virtual void UpdatePass() = 0;

    // Unlinks the node from wherever it is first.
    void InsertPending(BehaviourListNode& node, int orderKey);
    // A node in no list is left alone.
    void RemoveBehaviour(BehaviourListNode& node) { UnlinkListNode(node); }

protected:
    template<void (Behaviour::*Slot)()>
    void RunPass();

private:
    struct KeyLists
    {
        List<Behaviour> active;
        List<Behaviour> pending;
    };
    std::map<int, KeyLists*> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void UpdatePass() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void UpdatePass() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void UpdatePass() override;
};

// A further Update-style pass late in the frame.
class UpdateManager : public BaseBehaviourManager
{
public:
    void UpdatePass() override;
};

// In this order, by Behaviour's post-initialisation and clean-up.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
