#pragma once
#include <cstdint>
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

// The script host's calls of script-backed behaviours, installed when it starts;
// without them each behaviour is called in turn.
struct ScriptBehaviourRunner
{
    // Calls one pass method for a run of consecutive script-backed behaviours, in
    // order, with the same rules as calling each in turn: one that leaves before its
    // turn is not called. With keep given the run was a whole key list: the host may
    // keep it there, valid while the manager's change count stays as passed.
    void (*callRun)(Behaviour* const* behaviours, int count, BehaviourPassKind pass, uint32_t* keep, uint64_t changes);
    // Calls a kept whole list again; false, calling nothing, when it is stale.
    bool (*callKeptRun)(uint32_t kept, BehaviourPassKind pass, uint64_t changes);
};
void SetScriptBehaviourRunner(const ScriptBehaviourRunner* runner);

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
    void RemoveBehaviour(BehaviourListNode& node)
    {
        ++m_Changes;
        UnlinkListNode(node);
    }

protected:
    template<void (Behaviour::*Slot)(), BehaviourPassKind Pass>
    void RunPass();

private:
    struct KeyLists
    {
        List<Behaviour> active;
        List<Behaviour> pending;
        // The script host's kept run of the whole active list, 0 for none.
        uint32_t keptRun = 0;
    };
    std::map<int, KeyLists*> m_Lists;
    // Kept between passes so that a frame allocates nothing.
    std::vector<Behaviour*> m_ScriptRun;
    // Insertions and removals so far.
    uint64_t m_Changes = 0;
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
