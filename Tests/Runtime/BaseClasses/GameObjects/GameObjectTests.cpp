/*
 * Checks game objects mostly through the calls their components receive. Recording components
 * write each callback into the global g_Events, under the game object's name once attached, so one
 * comparison covers which calls were made and in what order. Tests often clear that list after
 * setup, because creating and attaching components records events too. Parent and child links come
 * from the global g_Children, and active game objects sit in two global lists, tagged and
 * untagged. The fixture destroys what Make created, which keeps later tests from finding leftovers
 * there.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "SceneTestSupport.h"
#include "Runtime/BaseClasses/GameObjectServices.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace TestScene;
using Corvid::GetActiveGameObjectLists;
using Corvid::GameObjectList;

namespace
{
class GameObjectTests : public ::testing::Test
{
protected:
    GameObjectTests() { g_Events.clear(); }
    ~GameObjectTests() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyGameObject(gameObject);
        // The map holds plain pointers to the game objects just destroyed, so it must not reach
        // the next test.
        g_Children.clear();
    }

    GameObject* Make(const char* name)
    {
        m_Made.push_back(NewGameObject(name));
        return m_Made.back();
    }

    std::vector<GameObject*> m_Made;
};

// Copies a list into a vector, so that members and order can be compared in one step.
std::vector<GameObject*> Members(const GameObjectList& list)
{
    std::vector<GameObject*> members;
    for (GameObject* gameObject : list)
        members.push_back(gameObject);
    return members;
}
}

TEST_F(GameObjectTests, ClassQueriesUseStoredClassIDs)
{
    GameObject* go = Make("Go");
    Transform* transform = AddNew<Transform>(*go);
    SphereCollider* sphere = AddNew<SphereCollider>(*go);
    BoxCollider* box = AddNew<BoxCollider>(*go);

    // The derived query gives the first match in list order, so Component finds the transform and
    // Collider the sphere. The exact query compares the stored ID itself and gives null for a base
    // class.
    struct QueryCase { ClassID classID; Component* derived; Component* exact; int derivedCount; };
    const QueryCase cases[] = {
        {kClassIDComponent, transform, nullptr, 3},
        {kClassIDCollider, sphere, nullptr, 2},
        {kClassIDBoxCollider, box, box, 1},
        {kClassIDTransform, transform, transform, 1},
        {kClassIDBehaviour, nullptr, nullptr, 0},
    };
    for (const QueryCase& c : cases)
    {
        SCOPED_TRACE(c.classID);
        EXPECT_EQ(FindComponentOfClass(*go, c.classID), c.derived);
        EXPECT_EQ(go->QueryComponentExactClass(c.classID), c.exact);
        EXPECT_EQ(go->CountDerivedComponents(c.classID), c.derivedCount);
    }
    EXPECT_EQ(go->QueryComponent<Transform>(), transform);
    EXPECT_EQ(go->IndexOfComponent(box), 2);
    EXPECT_EQ(go->GetComponentClassIDAtIndex(1), kClassIDSphereCollider);

    // The box moves from index 2 to 1, so an index kept across a removal may name another
    // component.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(go->IndexOfComponent(sphere), -1);
    EXPECT_EQ(go->IndexOfComponent(box), 1);
    // Removal clears the owner pointer, which is why the name falls back to the class name on the
    // next line.
    EXPECT_EQ(sphere->GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(sphere->GetName(), "SphereCollider");
    EXPECT_STREQ(box->GetName(), "Go");
    // Removal detaches without destroying, and the fixture no longer reaches this component
    // through its game object.
    DestroyObjectNow(sphere);
}

TEST_F(GameObjectTests, WakeModesFollowTheGameObjectsActivity)
{
    GameObject* go = Make("Go");
    RecordingComponent* first = AddNew<RecordingComponent>(*go);
    AddNew<RecordingComponent>(*go);
    go->MakeActive();
    go->MakeActive(); // already active: nothing
    // Attaching to an active game object wakes the component at once and updates the message mask,
    // which brings the MaskChanged entries. The first two were attached while inactive and caused
    // none.
    AddNew<RecordingComponent>(*go);
    // The mode is handed on to the components as given, so each records 5.
    go->MakeInactive(5);

    // Holds everything since the fixture cleared the events, including the wake-up each component
    // gets before it is attached and still goes by its class name.
    const std::vector<std::string> expected = {
        "RecordingComponent:WakeUp 4", // made by code, not attached yet
        "Go:WakeUp 0",
        "Go:OnDidAddComponent", // the first component learns of itself
        "RecordingComponent:WakeUp 4",
        "Go:WakeUp 0",
        "Go:OnDidAddComponent", "Go:OnDidAddComponent",
        "Go:WakeUp 8 active", "Go:WakeUp 8 active",
        "RecordingComponent:WakeUp 4",
        "Go:WakeUp 8 active", // attached to an active game object
        "Go:OnDidAddComponent", "Go:OnDidAddComponent", "Go:OnDidAddComponent",
        // activation left the mask unknown, so the first update counts as a change
        "Go:MaskChanged 0", "Go:MaskChanged 0", "Go:MaskChanged 0",
        "Go:Deactivate 5", "Go:Deactivate 5", "Go:Deactivate 5",
    };
    EXPECT_EQ(g_Events, expected);
    EXPECT_EQ(first->GetGameObjectPtr(), go);
}

TEST_F(GameObjectTests, PersistentGameObjectIsNotMadeActive)
{
    GameObject* go = Make("Stored");
    AddNew<RecordingComponent>(*go);
    g_Events.clear();
    go->SetIsPersistent(true);
    LogCapture log;
    go->MakeActive();
    // Clearing the flag afterwards does not make up for the refused activation, so the game object
    // stays inactive.
    go->SetIsPersistent(false);
    EXPECT_FALSE(go->IsActive());
    EXPECT_TRUE(g_Events.empty());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "GameObjects stored in assets can not be made active! (Stored)");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
}

TEST_F(GameObjectTests, MessageMaskRules)
{
    GameObject* go = Make("Go");
    RecordingComponent* a = AddNew<RecordingComponent>(*go);
    RecordingComponent* b = AddNew<RecordingComponent>(*go);
    // The first component's bits are 1 and the two together give 17, so leaving either out would
    // change the result.
    a->mask = Corvid::kCollisionStayMessageMask;
    b->mask = Corvid::kWillRenderObjectMessageMask;

    EXPECT_EQ(go->GetMessageMask(), -1) << "inactive";
    go->MakeActive();
    EXPECT_EQ(go->GetMessageMask(), -1) << "activation does not compute it";
    g_Events.clear();
    // Computes the union and stores it, since the getter gives 17 afterwards, but sends no notice.
    EXPECT_EQ(go->ComputeMessageMask(), 17);
    EXPECT_EQ(go->GetMessageMask(), 17);
    EXPECT_TRUE(g_Events.empty()) << "a reader's computation tells nobody";

    go->UpdateMessageMask();
    EXPECT_TRUE(g_Events.empty()) << "unchanged value";
    b->mask = 0;
    // The value falls from 17 to 1, and both components are told, including the one whose bits did
    // not change.
    go->UpdateMessageMask();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"Go:MaskChanged 1", "Go:MaskChanged 1"}));

    go->MakeInactive(0);
    g_Events.clear();
    // Deactivation made the mask unknown, and an update on an inactive game object leaves it at -1
    // without telling the components.
    go->UpdateMessageMask();
    EXPECT_EQ(go->GetMessageMask(), -1);
    EXPECT_TRUE(g_Events.empty());
    EXPECT_EQ(go->ComputeMessageMask(), 1) << "readers of inactive objects still get a value";
}

TEST_F(GameObjectTests, LayerRange)
{
    GameObject* go = Make("Go");
    AddNew<RecordingComponent>(*go);
    go->SetLayer(4);
    g_Events.clear();
    // The cases build on each other: two refused layers keep the 4 set above, then both ends of
    // the range are accepted. 0xFFFFFFFF is what -1 becomes as an unsigned layer.
    struct LayerCase { uint32_t layer; uint32_t kept; bool reported; };
    const LayerCase cases[] = {{32, 4, true}, {0xFFFFFFFFu, 4, true}, {31, 31, false}, {0, 0, false}};
    for (const LayerCase& c : cases)
    {
        SCOPED_TRACE(c.layer);
        g_Events.clear();
        LogCapture log;
        go->SetLayer(c.layer);
        EXPECT_EQ(go->GetLayer(), c.kept);
        if (c.reported)
        {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, "A game object can only be in one layer. The layer needs to be in the range [0...31]");
            EXPECT_TRUE(g_Events.empty());
        }
        else
        {
            EXPECT_TRUE(log.Entries().empty());
            EXPECT_EQ(g_Events, (std::vector<std::string>{"Go:OnLayersChanged"}));
        }
    }
}

TEST_F(GameObjectTests, ComponentAddedByAHandlerDuringASendIsReachedInTheSameSend)
{
    GameObject* go = Make("Go");
    RecordingComponent* first = AddNew<RecordingComponent>(*go);
    first->onMessage = [](RecordingComponent& self) {
        // Clears itself first, so that it adds one component and not another for each further
        // message it gets.
        self.onMessage = nullptr;
        AddNew<RecordingComponent>(self.GetGameObject());
    };
    g_Events.clear();
    go->SetLayer(3);
    ASSERT_EQ(go->CountComponents(), 2);
    // The second component did not exist when the send began, so a send cannot fix the component
    // count, or hold iterators into the list, at its start.
    EXPECT_EQ(std::count(g_Events.begin(), g_Events.end(), "Go:OnLayersChanged"), 2);
    EXPECT_EQ(g_Events.back(), "Go:OnLayersChanged") << "the added component is told last";
}

TEST_F(GameObjectTests, TagDecidesTheActiveListAndRelinkAppends)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* c = Make("C");
    // On an inactive game object the tag is only stored. It picks the list at activation.
    c->SetTag(kPlayerTag);
    EXPECT_TRUE(Members(GetActiveGameObjectLists().tagged).empty()) << "inactive objects are in no list";
    a->MakeActive();
    b->MakeActive();
    c->MakeActive();
    EXPECT_EQ(Members(GetActiveGameObjectLists().untagged), (std::vector<GameObject*>{a, b}));
    EXPECT_EQ(Members(GetActiveGameObjectLists().tagged), (std::vector<GameObject*>{c}));

    // An active game object changes lists at once and goes to the end, so it follows C although it
    // was made active earlier.
    a->SetTag(kMainCameraTag);
    EXPECT_EQ(Members(GetActiveGameObjectLists().untagged), (std::vector<GameObject*>{b}));
    EXPECT_EQ(Members(GetActiveGameObjectLists().tagged), (std::vector<GameObject*>{c, a}));

    b->MakeInactive(0);
    EXPECT_TRUE(Members(GetActiveGameObjectLists().untagged).empty());
    c->SetTag(kUntagged);
    EXPECT_EQ(Members(GetActiveGameObjectLists().untagged), (std::vector<GameObject*>{c}));
}

TEST_F(GameObjectTests, RecursiveActivationSetsAllFlagsThenWakesChildrenFirst)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child");
    GameObject* grandchild = Make("Grandchild");
    GameObject* sibling = Make("Sibling");
    // Child comes before Sibling and has a child of its own, so the expected order goes depth
    // first, with each parent after its children.
    g_Children[root] = {child, sibling};
    g_Children[child] = {grandchild};
    for (GameObject* go : {root, child, grandchild, sibling})
        AddNew<RecordingComponent>(*go);
    g_Events.clear();

    root->SetActiveRecursively(true);
    // "active" in every entry: the flag pass ran over the whole hierarchy first.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"Grandchild:WakeUp 8 active", "Child:WakeUp 8 active", "Sibling:WakeUp 8 active", "Root:WakeUp 8 active"}));
    // Game objects join the active list in the order they are woken, not in the order they were
    // made.
    EXPECT_EQ(Members(GetActiveGameObjectLists().untagged), (std::vector<GameObject*>{grandchild, child, sibling, root}));

    g_Events.clear();
    root->SetActiveRecursively(false);
    // Deactivation visits the hierarchy in the same order, children before their parent.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"Grandchild:Deactivate 0", "Child:Deactivate 0", "Sibling:Deactivate 0", "Root:Deactivate 0"}));
    EXPECT_TRUE(Members(GetActiveGameObjectLists().untagged).empty());
    EXPECT_FALSE(grandchild->IsActive());
}

TEST_F(GameObjectTests, DestroyingDeactivatesWithModeThreeThenWarnsComponents)
{
    GameObject* go = Make("Go");
    AddNew<RecordingComponent>(*go);
    go->MakeActive();
    g_Events.clear();
    // Components are deactivated before they hear of the destruction. The call only prepares for
    // it: the game object can still be asked below, and the fixture destroys it.
    go->WillDestroyGameObject();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"Go:Deactivate 3", "Go:WillDestroy"}));
    EXPECT_TRUE(go->IsBeingDestroyed());
    // As with an inactive game object, the update leaves the mask unknown.
    go->UpdateMessageMask();
    EXPECT_EQ(go->GetMessageMask(), -1);
}

TEST_F(GameObjectTests, SetObjectFlagsReachesEveryComponent)
{
    GameObject* go = Make("Go");
    Transform* transform = AddNew<Transform>(*go);
    // Flags reach components at two moments: here those already attached, and below a newcomer as
    // it is attached.
    go->SetObjectFlags(kObjectFlagDontUnload);
    EXPECT_EQ(transform->GetObjectFlags(), kObjectFlagDontUnload);
    RecordingComponent* later = AddNew<RecordingComponent>(*go);
    EXPECT_EQ(later->GetObjectFlags(), kObjectFlagDontUnload) << "attaching copies the game object's flags";
}
