/*
 * Checks when behaviours join and leave the update managers and in which order a pass calls them.
 * Each behaviour sits on its own game object and records its calls by name in the global g_Events,
 * and Pass returns what one pass of the behaviour manager recorded. A behaviour that joins is
 * pending until the next pass begins, so the tests run two passes to tell an immediate effect from
 * a delayed one. The managers are global as well, so each test has to leave them empty.
 */
#include <gtest/gtest.h>
#include "SceneTestSupport.h"

using namespace TestScene;

namespace
{
class BehaviourManagerTests : public ::testing::Test
{
protected:
    BehaviourManagerTests() { g_Events.clear(); }
    ~BehaviourManagerTests() override
    {
        // Destroying a game object also takes its behaviour out of its manager. One left behind
        // would be called in the next test's pass.
        for (GameObject* gameObject : m_Made)
            DestroyGameObject(gameObject);
    }

    // An active game object of that name with one enabled behaviour under the key.
    TestBehaviour* MakeBehaviour(const char* name, int orderKey, bool active = true)
    {
        GameObject* go = NewGameObject(name);
        m_Made.push_back(go);
        TestBehaviour* behaviour = NewObject<TestBehaviour>();
        // Set before activation, because an enabled behaviour joins its manager at that moment,
        // under the key it has then.
        behaviour->orderKey = orderKey;
        go->AttachComponent(*behaviour);
        if (active)
            go->MakeActive();
        return behaviour;
    }

    std::vector<std::string> Pass()
    {
        // Drops what setup or an earlier pass recorded, so the result holds this pass alone.
        g_Events.clear();
        GetBehaviourManager().UpdatePass();
        return g_Events;
    }

    std::vector<GameObject*> m_Made;
};

// Expected lists stand in parentheses inside EXPECT_EQ, because the macro would otherwise split
// its arguments at the commas between the braces.
typedef std::vector<std::string> Events;
}

TEST_F(BehaviourManagerTests, JoinsOnlyWhileEnabledAndActive)
{
    TestBehaviour* b = MakeBehaviour("B", 0, false);
    b->SetEnabled(false);
    b->SetEnabled(true); // game object inactive: flag only
    EXPECT_EQ(b->joinCount, 0);
    EXPECT_FALSE(b->IsAddedToManager());

    // Both conditions hold only now, so the earlier SetEnabled(true) takes effect here, with a
    // single join.
    b->GetGameObject().MakeActive();
    EXPECT_EQ(b->joinCount, 1);
    b->SetEnabled(true); // same value: neither join nor leave
    EXPECT_EQ(b->joinCount, 1);
    EXPECT_EQ(b->leaveCount, 0);
    EXPECT_EQ(Pass(), (Events{"B:Update"}));

    b->SetEnabled(false);
    EXPECT_EQ(b->leaveCount, 1);
    EXPECT_TRUE(Pass().empty());
    b->SetEnabled(true);
    // The flag stays set, yet the behaviour leaves: one leave came from SetEnabled(false) and this
    // is the second.
    b->GetGameObject().MakeInactive(0);
    EXPECT_EQ(b->leaveCount, 2);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(BehaviourManagerTests, KeysRunInAscendingSignedOrderThenJoinOrder)
{
    MakeBehaviour("Hundred", 100);
    MakeBehaviour("Zero", 0);
    MakeBehaviour("MinusOne", -1);
    MakeBehaviour("ZeroLater", 0);
    // Compared as unsigned, -1 would run after 100. The two behaviours under key 0 keep the order
    // in which they joined.
    EXPECT_EQ(Pass(), (Events{"MinusOne:Update", "Zero:Update", "ZeroLater:Update", "Hundred:Update"}));
    // A second pass gives the same list, so being called does not move a behaviour within its key.
    EXPECT_EQ(Pass(), (Events{"MinusOne:Update", "Zero:Update", "ZeroLater:Update", "Hundred:Update"}));
}

TEST_F(BehaviourManagerTests, ChangesDuringAPass)
{
    struct PassCase
    {
        const char* name;
        bool otherStartsEnabled;
        // Runs inside A's update in the first pass and is cleared before the second.
        void (*onFirstUpdate)(TestBehaviour& self);
        // In the rejoin case B was still due in this pass, but leaving and coming back makes it a
        // newcomer, so A stands here alone.
        Events firstPass;
        // Shows what lasts: when A has removed itself, only B is left here.
        Events secondPass;
    };
    // A (key 0) acts on B; B sits under key 0 after A unless a case moves it.
    const PassCase cases[] = {
        {"disabling a later behaviour skips its call", true,
         [](TestBehaviour& a) { a.other->SetEnabled(false); },
         {"A:Update"}, {"A:Update"}},
        {"enabling another runs it from the next pass", false,
         [](TestBehaviour& a) { a.other->SetEnabled(true); },
         {"A:Update"}, {"A:Update", "B:Update"}},
        {"a joiner under a later, new key waits too", false,
         [](TestBehaviour& a) { a.other->orderKey = 100; a.other->SetEnabled(true); },
         {"A:Update"}, {"A:Update", "B:Update"}},
        {"leaving and rejoining waits for the next pass", true,
         [](TestBehaviour& a) { a.other->SetEnabled(false); a.other->SetEnabled(true); },
         {"A:Update"}, {"A:Update", "B:Update"}},
        {"a behaviour may remove itself", true,
         [](TestBehaviour& a) { a.SetEnabled(false); },
         {"A:Update", "B:Update"}, {"B:Update"}},
        {"destroying a later behaviour's game object", true,
         [](TestBehaviour& a) { a.other->GetGameObject().WillDestroyGameObject(); },
         {"A:Update"}, {"A:Update"}},
    };
    for (const PassCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A joins first, so under equal keys it runs before B and can still change B's turn in the
        // same pass.
        TestBehaviour* a = MakeBehaviour("A", 0);
        TestBehaviour* b = MakeBehaviour("B", 0);
        // MakeBehaviour has already let B join. A false value takes it out again before the first
        // pass.
        b->SetEnabled(c.otherStartsEnabled);
        a->other = b;
        a->onUpdate = c.onFirstUpdate;
        EXPECT_EQ(Pass(), c.firstPass);
        a->onUpdate = nullptr;
        EXPECT_EQ(Pass(), c.secondPass);
        for (GameObject* go : m_Made)
            DestroyGameObject(go);
        // The next case needs empty managers, and a pointer kept here would be destroyed a second
        // time by the fixture.
        m_Made.clear();
    }
}

TEST_F(BehaviourManagerTests, EmptyAndUnusedManagersDoNothing)
{
    EXPECT_TRUE(Pass().empty());
    MakeBehaviour("A", 0);
    g_Events.clear();
    // A has joined the behaviour manager alone, so these three passes must not reach it.
    GetFixedBehaviourManager().UpdatePass();
    GetLateBehaviourManager().UpdatePass();
    GetUpdateManager().UpdatePass();
    EXPECT_TRUE(g_Events.empty());
}

TEST_F(BehaviourManagerTests, EachManagersPassCallsItsOwnSlotOnlyOnItsOwnBehaviours)
{
    struct Case { const char* name; BaseBehaviourManager* manager; Events expected; };
    const Case cases[] = {
        {"Behaviour", &GetBehaviourManager(), {"B:Update"}},
        {"FixedBehaviour", &GetFixedBehaviourManager(), {"B:FixedUpdate"}},
        {"LateBehaviour", &GetLateBehaviourManager(), {"B:LateUpdate"}},
        {"Update", &GetUpdateManager(), {"B:Update"}},
    };
    for (const Case& c : cases)
    {
        TestBehaviour* b = MakeBehaviour("B", 0, false);
        // The manager is chosen while the game object is inactive, because activation joins
        // whichever one is set.
        b->manager = c.manager;
        b->GetGameObject().MakeActive();
        g_Events.clear();
        // All four passes run although B is in one manager. Two of them would record the same
        // text, so a wrong call shows up as an extra entry.
        for (const Case& pass : cases)
            pass.manager->UpdatePass();
        EXPECT_EQ(g_Events, c.expected) << c.name;
        b->GetGameObject().MakeInactive(0);
        g_Events.clear();
        c.manager->UpdatePass();
        EXPECT_TRUE(g_Events.empty()) << c.name << " after leaving";
    }
}

TEST_F(BehaviourManagerTests, RemovalIsIdempotentAndADestroyedManagerDetachesItsNodes)
{
    // The nodes outlive the manager below. They can carry a null behaviour because no pass ever
    // calls them.
    BehaviourListNode active(nullptr);
    BehaviourListNode waiting(nullptr);
    {
        BehaviourManager manager;
        manager.InsertPending(waiting, 5);
        manager.InsertPending(active, -3);
        manager.RemoveBehaviour(active);
        manager.RemoveBehaviour(active); // in no list: left alone
        EXPECT_FALSE(active.IsInList());
        manager.InsertPending(active, -3);
        manager.InsertPending(active, 7); // moves: a node is in one list at a time
        EXPECT_TRUE(active.IsInList());
    }
    // The manager went away with both nodes still pending. It has to unlink them, or they would
    // keep pointing into a destroyed object.
    EXPECT_FALSE(active.IsInList());
    EXPECT_FALSE(waiting.IsInList());
}
