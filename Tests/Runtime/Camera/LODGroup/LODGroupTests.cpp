/*
 * Runs LOD groups in a small world with a real scene and camera. An active, enabled group takes a
 * slot in the manager and writes that slot and a mask of levels into the scene nodes of its
 * renderers; culling then decides from these which renderers are visible and with what fade. The
 * tests build a group while it is inactive, activate it together with the pending renderer pass,
 * and check the nodes or the camera's visible list. The manager's slots can move when a group
 * leaves, so they are asked for again after each change.
 */
#include <algorithm>
#include <memory>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RendererWorld.h"

namespace
{
// Registers the engine classes once for the whole test program. It is added from a static
// initialiser, so it is in place before the tests run, and the test framework owns the object.
class LODGroupEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterRendererClasses();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDRenderManager, &RenderManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDLODGroup, &LODGroup::RegisterClass, &LODGroup::InitializeClass, &LODGroup::CleanupClass);
        // The registry is built from the callbacks registered above, so all of them have to come
        // first; the message tables are built last, once classes and message identifiers exist.
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new LODGroupEnvironment);

// Levels at 0.6, 0.3 and 0.1 of the view height: with size 1 and a 60 degree camera at the
// origin looking down +z, level 0 is drawn to distance 1.44, level 1 to 2.89, level 2 to 8.66.
const float kHeights[] = {0.6F, 0.3F, 0.1F};

// Outlives the world, whose camera leaves it when destroyed.
struct RenderManagerSlot
{
    RenderManagerSlot() : manager(std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal))
    {
        manager->SetOutputRects(Rectf(0, 0, 200, 100));
        SetManagerByIndex(kManagerRenderManager, manager.get());
    }
    // The body runs before the members are destroyed, so the global slot is empty by the time the
    // manager is freed.
    ~RenderManagerSlot() { SetManagerByIndex(kManagerRenderManager, nullptr); }
    std::unique_ptr<RenderManager> manager;
};

class LODGroupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object stays inactive until its camera is set up, so the camera joins with its final
        // values.
        Corvid::GameObject& eye = world.MakeGameObject("Eye", false);
        camera = &world.AddComponent<Camera>(eye);
        // Far enough that the far plane never hides a renderer in these tests; what disappears
        // does so because of its level.
        camera->SetFar(1000);
        eye.MakeActive();
    }
    MeshRenderer& NewRenderer(const char* name, float z)
    {
        Mesh& mesh = world.Keep(static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
        mesh.WakeUp(kWakeUpCreatedByCode);
        // The mesh has bounds and no geometry, which is all that culling needs. The small box
        // keeps it in view at each distance used.
        mesh.SetBounds(AABB(Vector3f(0, 0, 0), Vector3f(0.1F, 0.1F, 0.1F)));
        MeshRenderer& renderer = world.MakeMeshRenderer(name, &mesh);
        TransformOf(renderer).SetPosition(Vector3f(0, 0, z));
        return renderer;
    }
    // Level i lists levels[i]; made inactive, so the test decides when it registers.
    LODGroup& NewGroup(const char* name, float z, const std::vector<std::vector<Renderer*>>& levels)
    {
        Corvid::GameObject& gameObject = world.MakeGameObject(name, false);
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, z));
        LODGroup& group = world.AddComponent<LODGroup>(gameObject);
        LODGroup::LODArray lods(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // Takes the heights from the table of three, so a test may pass at most three levels.
            lods[i].screenRelativeHeight = kHeights[i];
            // A null pointer becomes an instance ID that belongs to no object, which gives the
            // test a reference that cannot be resolved.
            for (Renderer* renderer : levels[i])
                lods[i].renderers.push_back(LODRenderer{RendererReference{renderer != nullptr ? renderer->GetInstanceID() : 987654}});
        }
        group.SetLODs(lods);
        return group;
    }
    // The pending pass comes after the activation, so renderers that were not yet in the scene
    // have a node when this returns.
    static void Activate(LODGroup& group)
    {
        group.GetGameObject().MakeActive();
        UpdateAllPendingRenderers();
    }
    // The renderer must already be in the scene; before the pending pass it has no node to return.
    SceneNode& NodeOf(Renderer& renderer) { return world.scene->GetRendererNode(renderer.GetSceneIndex()); }
    // In address order: the pending pass adds renderers in no order the tests rely on.
    std::vector<const BaseRenderer*> Visible()
    {
        camera->Cull();
        std::vector<const BaseRenderer*> visible;
        for (const VisibleNode& node : camera->GetVisibleNodes())
            visible.push_back(node.renderer);
        std::sort(visible.begin(), visible.end());
        return visible;
    }
    // Reads the list left by the last cull, so Visible has to be called first. A renderer that is
    // not in the list gives -1, which no real fade can be confused with.
    float FadeOf(const BaseRenderer& renderer)
    {
        for (const VisibleNode& node : camera->GetVisibleNodes())
        {
            if (node.renderer == &renderer)
                return node.lodFade;
        }
        return -1.0F;
    }

    // Declared before the world because members are destroyed in reverse order; swapping the two
    // would free the manager while the camera still needs it.
    RenderManagerSlot renderManager;
    RendererWorld world;
    Camera* camera = nullptr;
};

typedef std::vector<const BaseRenderer*> Renderers;

// Sorts by address as Visible does, so that two lists with the same renderers compare as equal.
Renderers Sorted(Renderers renderers)
{
    std::sort(renderers.begin(), renderers.end());
    return renderers;
}
}

TEST_F(LODGroupTest, StoredFormNestsLevelsAndRenderersAndFlagsEnabled)
{
    MeshRenderer& renderer = NewRenderer("R", 1);
    // The second level is empty on purpose, to show that a level without renderers survives being
    // stored.
    LODGroup& group = NewGroup("Group", 1, {{&renderer}, {}});
    group.SetLocalReferencePoint(Vector3f(1, 2, 3));
    group.SetSize(2.5F);
    group.SetScreenRelativeTransitionHeight(0.05F);
    group.SetEnabled(false);

    // The first half checks only the layout: the type names at each depth, where "Array.data"
    // stands for the element of an array.
    TypeTree tree;
    TypeTreeGenerateTransfer typed(tree, 0, &group, sizeof(LODGroup));
    group.TransferTypeTree(typed);
    EXPECT_EQ("LODGroup", tree.m_Type);
    const TypeTree* level = FindInTypeTree(tree, "m_LODs.Array.data");
    ASSERT_NE(nullptr, level);
    EXPECT_EQ("LOD", level->m_Type);
    const TypeTree* entry = FindInTypeTree(tree, "m_LODs.Array.data.renderers.Array.data");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ("LODRenderer", entry->m_Type);
    const TypeTree* reference = FindInTypeTree(tree, "m_LODs.Array.data.renderers.Array.data.renderer");
    ASSERT_NE(nullptr, reference);
    EXPECT_EQ("PPtr<Renderer>", reference->m_Type);
    const TypeTree* enabled = FindInTypeTree(tree, "m_Enabled");
    ASSERT_NE(nullptr, enabled);
    EXPECT_EQ(1, enabled->m_MetaFlag & 1);

    LODGroup& copy = world.Keep(static_cast<LODGroup*>(CreateObjectOfClass(kClassIDLODGroup, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    // The second half writes the group and reads it into a fresh object. Each value set above is
    // checked on the copy.
    ReadObjectFields(WriteObjectFields(group), copy);
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetLocalReferencePoint());
    EXPECT_FLOAT_EQ(2.5F, copy.GetSize());
    EXPECT_FLOAT_EQ(0.05F, copy.GetScreenRelativeTransitionHeight());
    EXPECT_FALSE(copy.GetEnabled());
    ASSERT_EQ(2u, copy.GetLODs().size());
    EXPECT_FLOAT_EQ(0.3F, copy.GetLODs()[1].screenRelativeHeight);
    ASSERT_EQ(1u, copy.GetLODs()[0].renderers.size());
    EXPECT_EQ(renderer.GetInstanceID(), copy.GetLODs()[0].renderers[0].renderer.instanceID);
}

TEST_F(LODGroupTest, RegisteringWritesSlotAndLevelMasksIntoTheRenderersNodes)
{
    MeshRenderer& both = NewRenderer("Both", 1);
    MeshRenderer& middle = NewRenderer("Middle", 1);
    UpdateAllPendingRenderers();
    // Level i sets bit i of the mask: a renderer in levels 0, 1 and 2 gets 1 + 2 + 4 = 7, one in
    // level 1 alone gets 2. The null entry and the repeated one must not add registrations.
    LODGroup& group = NewGroup("Group", 1, {{&both, nullptr}, {&middle, &both}, {&both}});
    Activate(group);

    const int slot = group.GetLODGroupIndex();
    // Slot 0 is not given to a registered group; in a node it means that no group applies.
    ASSERT_GE(slot, 1);
    EXPECT_EQ(uint32_t(slot), NodeOf(both).lodGroupIndex);
    EXPECT_EQ(7u, NodeOf(both).lodIndexMask);
    EXPECT_EQ(2u, NodeOf(middle).lodIndexMask);
    EXPECT_EQ(2u, group.GetRegisteredRenderers().size()) << "the unresolved reference is skipped, a renderer listed twice registered once";
    EXPECT_EQ(&group, both.GetLODGroup());

    // A renderer not yet in the scene takes its values when it joins.
    MeshRenderer& late = NewRenderer("Late", 1);
    LODGroup& second = NewGroup("Second", 1, {{&late}, {}, {&late}});
    Activate(second);
    EXPECT_EQ(uint32_t(second.GetLODGroupIndex()), NodeOf(late).lodGroupIndex);
    EXPECT_EQ(5u, NodeOf(late).lodIndexMask);

    // Leaving takes the first group out of slot 1. The second group moves down into it, and the
    // nodes of its renderers have to be rewritten, or they would point at a slot no longer in use.
    group.GetGameObject().MakeInactive(0);
    EXPECT_EQ(-1, group.GetLODGroupIndex());
    EXPECT_EQ(nullptr, both.GetLODGroup());
    EXPECT_EQ(0u, NodeOf(both).lodIndexMask);
    EXPECT_EQ(0u, NodeOf(both).lodGroupIndex);
    EXPECT_EQ(1, second.GetLODGroupIndex()) << "the last slot moved into the freed one";
    EXPECT_EQ(1u, NodeOf(late).lodGroupIndex) << "and its renderers' nodes follow";
}

TEST_F(LODGroupTest, ARendererListedByTwoGroupsKeepsTheFirstAndWarns)
{
    MeshRenderer& shared = NewRenderer("Shared", 1);
    UpdateAllPendingRenderers();
    LODGroup& first = NewGroup("First", 1, {{&shared}});
    Activate(first);
    // The shared renderer is in level 1 here and in level 0 of the first group, so a mask of 1
    // below proves that the first group's values were kept; the second would have written 2.
    LODGroup& second = NewGroup("Second", 1, {{}, {&shared}});
    // Starts after the first group has registered, so the entry read below comes from the second.
    LogCapture log;
    Activate(second);

    const LoggedEntry entry = log.Last();
    EXPECT_EQ("Renderer 'Shared' is registered with more than one LODGroup ('Second' and 'First').", entry.message);
    EXPECT_EQ(kLogModeWarning, entry.mode);
    EXPECT_EQ(shared.GetInstanceID(), entry.instanceID);
    EXPECT_EQ(&first, shared.GetLODGroup());
    EXPECT_EQ(uint32_t(first.GetLODGroupIndex()), NodeOf(shared).lodGroupIndex);
    EXPECT_EQ(1u, NodeOf(shared).lodIndexMask);
    // The refused renderer is not counted as the second group's, so that group will not clear its
    // node when it leaves.
    EXPECT_TRUE(second.GetRegisteredRenderers().empty());
}

TEST_F(LODGroupTest, CameraCullDrawsTheLevelChosenByDistance)
{
    struct Case
    {
        float distance;
        int level;
    };
    // A level ends at 1 / (2 * height * tan 30): 2 lies between 1.44 and 2.89 and gives level 1,
    // while 9 is past 8.66, so the group draws nothing.
    const Case cases[] = {{1, 0}, {2, 1}, {5, 2}, {9, -1}};
    for (const Case& c : cases)
    {
        MeshRenderer& r0 = NewRenderer("L0", c.distance);
        MeshRenderer& r1 = NewRenderer("L1", c.distance);
        MeshRenderer& r2 = NewRenderer("L2", c.distance);
        MeshRenderer& plain = NewRenderer("Plain", c.distance);
        LODGroup& group = NewGroup("Group", c.distance, {{&r0}, {&r1}, {&r2}});
        Activate(group);
        const BaseRenderer* levels[] = {&r0, &r1, &r2};
        Renderers expected;
        if (c.level >= 0)
            expected.push_back(levels[c.level]);
        // A renderer in no group is expected at each distance, so an empty picture cannot pass for
        // a correct choice of level.
        expected.push_back(&plain);
        EXPECT_EQ(Sorted(expected), Visible()) << "distance " << c.distance;
        if (c.level >= 0)
        {
            EXPECT_FLOAT_EQ(0.999F, FadeOf(*levels[c.level]));
        }
        EXPECT_FLOAT_EQ(0.999F, FadeOf(plain)) << "a renderer in no group is fully visible";
        // The world keeps the objects until the test ends. Those of this case are switched off, or
        // they would show up in the next case's list.
        for (MeshRenderer* renderer : {&r0, &r1, &r2, &plain})
            renderer->GetGameObject().MakeInactive(0);
        group.GetGameObject().MakeInactive(0);
    }
}

TEST_F(LODGroupTest, CrossFadeHandsEachVisibleRendererItsFade)
{
    MeshRenderer& r0 = NewRenderer("L0", 1.2F);
    MeshRenderer& r1 = NewRenderer("L1", 1.2F);
    // Listed in both levels of the transition, so it has nothing to fade to and stays at the full
    // value while the other two share the fade.
    MeshRenderer& r01 = NewRenderer("L01", 1.2F);
    LODGroup& group = NewGroup("Group", 1.2F, {{&r0, &r01}, {&r1, &r01}, {}});
    group.SetScreenRelativeTransitionHeight(0.1F);
    Activate(group);

    EXPECT_EQ(Sorted({&r0, &r1, &r01}), Visible());
    // At 1.2 (d = 1.386) level 0 has 0.281 left of a band 2 - 1.667 wide.
    const float fade = (1.0F / 0.6F - 1.2F * 2.0F * std::tan(float(M_PI) / 6.0F)) / (2.0F - 1.0F / 0.6F);
    EXPECT_NEAR(fade, FadeOf(r0), 1e-4F);
    EXPECT_NEAR(1.0F - fade, FadeOf(r1), 1e-4F);
    EXPECT_FLOAT_EQ(0.999F, FadeOf(r01));
}

TEST_F(LODGroupTest, ADisabledGroupHidesItsRenderersUntilEnabledAndWoken)
{
    MeshRenderer& r0 = NewRenderer("L0", 2);
    MeshRenderer& r1 = NewRenderer("L1", 2);
    LODGroup& group = NewGroup("Group", 2, {{&r0}, {&r1}});
    group.SetEnabled(false);
    Activate(group);
    // 0 means active but disabled, in contrast to the -1 of an inactive group. The nodes also hold
    // group 0, like those of a renderer in no group, and yet the renderers stay hidden.
    EXPECT_EQ(0, group.GetLODGroupIndex());
    EXPECT_EQ(0u, NodeOf(r1).lodGroupIndex);
    EXPECT_EQ(Renderers{}, Visible());

    group.SetEnabled(true);
    // The test looks at the group only after both calls, the switch and the wake-up that follows
    // it.
    group.WakeUp(kWakeUpCreatedByCode);
    EXPECT_GE(group.GetLODGroupIndex(), 1);
    // At distance 2 this is level 1, the same choice as for a group that was never disabled.
    EXPECT_EQ((Renderers{&r1}), Visible());
}

TEST_F(LODGroupTest, ScalingRecomputesTheDistancesAndMovingOnlyThePoint)
{
    MeshRenderer& r0 = NewRenderer("L0", 2);
    MeshRenderer& r1 = NewRenderer("L1", 2);
    LODGroup& group = NewGroup("Group", 2, {{&r0}, {&r1}});
    Activate(group);
    EXPECT_EQ((Renderers{&r1}), Visible());
    Transform& transform = TransformOf(group);

    // Two of the axes stay at 1 and the third is negative, so taking the first axis or the signed
    // maximum would leave the size at 1.
    transform.SetLocalScale(Vector3f(1, -2, 1));
    const LODGroupRecord& record = GetLODGroupManagerPtr()->GetRecord(group.GetLODGroupIndex());
    // Distances are stored without the camera's factor. At distance 2 that factor gives 2 * 1.155
    // = 2.31, which is past 1 / 0.6 = 1.67 but within 2 / 0.6 = 3.33, so the visible level changes
    // from 1 to 0.
    EXPECT_FLOAT_EQ(2.0F / 0.6F, record.lodDistances[0]) << "the largest absolute scale counts";
    EXPECT_EQ((Renderers{&r0}), Visible());

    // The record is fetched again after the move instead of using the reference from before it.
    transform.SetPosition(Vector3f(0, 0, 5));
    EXPECT_FLOAT_EQ(2.0F / 0.6F, GetLODGroupManagerPtr()->GetRecord(group.GetLODGroupIndex()).lodDistances[0]);
    EXPECT_EQ(Vector3f(0, 0, 5), GetLODGroupManagerPtr()->GetRecord(group.GetLODGroupIndex()).worldReferencePoint);
}

TEST_F(LODGroupTest, DestroyedRenderersLeaveTheGroup)
{
    MeshRenderer& kept = NewRenderer("Kept", 1);
    MeshRenderer& gone = NewRenderer("Gone", 1);
    LODGroup& group = NewGroup("Group", 1, {{&gone, &kept}});
    Activate(group);
    Corvid::GameObject& owner = gone.GetGameObject();
    owner.MakeInactive(0);
    // Walks down from the last component, so taking one out does not shift those still to be
    // visited.
    for (int i = owner.CountComponents() - 1; i >= 0; --i)
    {
        Corvid::Component* component = owner.GetComponentAtIndex(i);
        if (component == &gone)
        {
            // Taken off its game object before it is destroyed, so the object does not keep a
            // pointer to freed memory.
            owner.RemoveComponentAtIndex(i);
            DestroyObjectNow(component);
        }
    }
    ASSERT_EQ(1u, group.GetRegisteredRenderers().size());
    EXPECT_EQ(&kept, group.GetRegisteredRenderers()[0]);
    // The group now walks its remaining list; a leftover entry for the destroyed renderer would be
    // touched here.
    group.GetGameObject().MakeInactive(0);
    EXPECT_EQ(nullptr, kept.GetLODGroup());
}

TEST_F(LODGroupTest, ResetsAndTheLevelLimit)
{
    // Made without a game object, so the resets and the check have to work on the group alone.
    LODGroup& group = world.Keep(static_cast<LODGroup*>(CreateObjectOfClass(kClassIDLODGroup, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    group.ResetToDefaults();
    group.ResetToSceneDefaults();
    ASSERT_EQ(3u, group.GetLODs().size());
    EXPECT_FLOAT_EQ(0.6F, group.GetLODs()[0].screenRelativeHeight);
    EXPECT_FLOAT_EQ(0.3F, group.GetLODs()[1].screenRelativeHeight);
    EXPECT_FLOAT_EQ(0.1F, group.GetLODs()[2].screenRelativeHeight);

    group.SetLODs(LODGroup::LODArray(11));
    // The limit is looked at after the consistency check, which cuts the 11 levels to 8.
    group.CheckConsistency();
    EXPECT_EQ(8u, group.GetLODs().size());
}
