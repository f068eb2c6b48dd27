#pragma once
#include <map>
#include <vector>
#include "Runtime/Utilities/LinkedList.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

enum BehaviourPassKind
{
    kUpdatePassKind,
    kFixedUpdatePassKind,
    kLateUpdatePassKind
};

// Runs one pass method for a run of consecutive script-backed behaviours, in order,
// with the same rules as calling each in turn: a behaviour that leaves before its
// turn is not called. The script host installs it; null calls each one by one.
typedef void ScriptBehaviourRunRunner(Behaviour* const* behaviours, int count, BehaviourPassKind pass);
void SetScriptBehaviourRunRunner(ScriptBehaviourRunRunner* runner);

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
    template<void (Behaviour::*Slot)(), BehaviourPassKind Pass>
    void RunPass();

private:
    struct KeyLists
    {
        List<Behaviour> active;
        List<Behaviour> pending;
    };
    std::map<int, KeyLists*> m_Lists;
    // Kept between passes so that a frame allocates nothing.
    std::vector<Behaviour*> m_ScriptRun;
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
