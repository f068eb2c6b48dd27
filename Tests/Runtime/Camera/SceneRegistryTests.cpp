/*
 * Checks how a scene registers renderers, where a handle is an index shared by the node, bounds
 * and visibility arrays. Removing a renderer fills the gap with the last node, so handles change
 * while the test's own index R(i) does not. Frame plays one camera frame, in the order
 * NotifyInvisible, MarkVisible, NotifyVisible. Removals made during a walk wait until the walk is
 * over. The last test covers the lookup of the current scene through its manager slot.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <new>
#include <vector>
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Support/FakeOcclusionKit.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
AABB BoxAt(float x)
{
    return AABB(Vector3f(x, 0.0F, 0.0F), Vector3f(0.5F, 0.5F, 0.5F));
}

class SceneRegistryTest : public testing::Test
{
protected:
    // Renderer i sits at x = i, so bounds show which node moved where.
    void AddRenderers(int count)
    {
        // The loop counts from 0 on every call. Renderers added by a second call get new indexes
        // but sit at x = 0, 1 and so on again, so ExpectNodeHolds does not fit them.
        for (int i = 0; i < count; ++i)
        {
            renderers.push_back(std::make_unique<TestRenderer>(BoxAt(float(i)), i % 32));
            TestRenderer& renderer = *renderers.back();
            renderer.handle = scene->AddRenderer(&renderer);
        }
    }
    TestRenderer& R(int i) { return *renderers[i]; }
    // RemoveRenderer leaves the renderer's own handle alone, so it is cleared here, as an owner
    // would do.
    void Remove(TestRenderer& renderer)
    {
        scene->RemoveRenderer(renderer.handle);
        renderer.handle = kInvalidSceneHandle;
    }
    // One frame in which a camera sees the given renderers.
    void Frame(std::initializer_list<int> seen)
    {
        // This ends the previous frame and must come before the new marks. A renderer is told it
        // became invisible when the frame that missed it ends, which is one Frame call later.
        scene->NotifyInvisible();
        for (int i : seen)
            scene->MarkVisible(R(i).handle);
        scene->NotifyVisible();
    }
    // Checks the link both ways and that the bounds moved together with the node.
    void ExpectNodeHolds(SceneHandle handle, int renderer)
    {
        EXPECT_EQ(scene->GetRendererNode(handle).renderer, &R(renderer));
        EXPECT_EQ(scene->GetBoundingBoxes()[handle].m_Center.x, float(renderer));
        EXPECT_EQ(R(renderer).handle, handle);
    }

    // Declared before the scene and so destroyed after it: the scene's destructor writes an
    // invalid handle into the renderers still registered.
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::unique_ptr<Corvid::Scene> scene = std::make_unique<Corvid::Scene>(kMemBaseObject, kCreationModeNormal);
};
}

TEST_F(SceneRegistryTest, RemovalMovesTheLastNodeIntoTheGap)
{
    AddRenderers(4);
    scene->MarkVisible(R(3).handle);

    // The last node leaves no gap, so nothing moves.
    Remove(R(3));
    EXPECT_EQ(scene->GetRendererNodeCount(), 3);
    for (int i = 0; i < 3; ++i)
        ExpectNodeHolds(i, i);

    // R2 is marked at handle 2 and then moves into slot 0. Its visibility flag has to travel with
    // it.
    scene->MarkVisible(R(2).handle);
    Remove(R(0));
    ASSERT_EQ(scene->GetRendererNodeCount(), 2);
    ExpectNodeHolds(0, 2);
    ExpectNodeHolds(1, 1);
    EXPECT_EQ(scene->GetVisibilityFlags()[0], kVisibleInCurrentFrame);
}

TEST_F(SceneRegistryTest, RemovalsWhileIteratingWaitAndGoHighestFirst)
{
    AddRenderers(10);
    scene->SetPreventAddRemoveRenderer(true);
    Remove(R(3));
    Remove(R(9));
    TestRenderer late;
    // An addition is refused outright while iterating; unlike a removal, it is not kept for later.
    EXPECT_EQ(scene->AddRenderer(&late), kInvalidSceneHandle);
    EXPECT_EQ(scene->GetRendererNodeCount(), 10);
    EXPECT_TRUE(scene->GetRendererNode(3).pendingRemoval);
    scene->SetPreventAddRemoveRenderer(false);

    // Taking out 9 first leaves 0 to 8, and node 8 then fills slot 3. The other way round, R9
    // would move into slot 3 and the waiting handle 9 would no longer name it.
    scene->ApplyPendingRemovals();
    ASSERT_EQ(scene->GetRendererNodeCount(), 8);
    ExpectNodeHolds(3, 8);
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        ExpectNodeHolds(i, i);
}

TEST_F(SceneRegistryTest, VisibilityCallsFollowTheFrames)
{
    AddRenderers(2);
    Frame({0});
    EXPECT_EQ(R(0).becameVisible, 1);
    // A second camera of the same frame makes no second call.
    scene->MarkVisible(R(0).handle);
    scene->NotifyVisible();
    EXPECT_EQ(R(0).becameVisible, 1);

    // The frame that ends here did see R0, so there is no call yet. The next Frame ends one that
    // missed it and makes the call, and the one after that stays silent.
    Frame({});
    EXPECT_EQ(R(0).becameInvisible, 0);
    Frame({});
    EXPECT_EQ(R(0).becameInvisible, 1);
    Frame({});
    EXPECT_EQ(R(0).becameInvisible, 1);
    // A renderer that was never seen hears neither call.
    EXPECT_EQ(R(1).becameVisible + R(1).becameInvisible, 0);
}

TEST_F(SceneRegistryTest, HandlersDestroyingRenderersDoNotShiftTheWalks)
{
    AddRenderers(3);
    Frame({0, 1, 2});
    Frame({});
    std::vector<TestRenderer*> destroyed;
    R(0).onBecameInvisible = [&] {
        for (int i : {0, 2})
        {
            Remove(R(i));
            destroyed.push_back(&R(i));
        }
    };
    R(2).onBecameInvisible = [&] { ADD_FAILURE() << "called after it was destroyed"; };

    // If R0 and R2 went at once, R1 would end up in slot 0, behind a walk going up, and miss its
    // call. R2 is already waiting for removal, so its handler must not run.
    Frame({});
    EXPECT_EQ(R(1).becameInvisible, 1);
    ASSERT_EQ(scene->GetRendererNodeCount(), 1);
    ExpectNodeHolds(0, 1);

    // The same during the became-visible pass.
    AddRenderers(2);
    R(3).onBecameVisible = [&] { Remove(R(4)); };
    R(4).onBecameVisible = [&] { ADD_FAILURE() << "called after it was destroyed"; };
    // R3 and R4 sit at handles 1 and 2, so R3's handler removes R4 before the walk gets there. R1
    // and R3 are left.
    Frame({3, 4});
    scene->ApplyPendingRemovals();
    EXPECT_EQ(scene->GetRendererNodeCount(), 2);
}

TEST_F(SceneRegistryTest, DirtyBoundsAreRefreshedAtTheirCurrentIndex)
{
    AddRenderers(3);
    R(2).SetBounds(BoxAt(20.0F));
    scene->SetDirtyAABB(R(2).handle);
    // Marking the same handle twice must do no harm.
    scene->SetDirtyAABB(R(2).handle);
    // The dirty node moves before the refresh.
    Remove(R(0));
    scene->RecalculateDirtyBounds();
    // R2 moved from handle 2 to 0 after it was marked, so the refresh has to find it there. R1 was
    // not dirty and keeps its bounds at x = 1.
    EXPECT_EQ(scene->GetBoundingBoxes()[0].m_Center.x, 20.0F);
    EXPECT_FALSE(scene->GetRendererNode(0).boundsDirty);
    EXPECT_EQ(scene->GetBoundingBoxes()[1].m_Center.x, 1.0F);
}

TEST_F(SceneRegistryTest, BadHandlesAndDestructionAreReported)
{
    AddRenderers(2);
    LogCapture log;
    // Handle 2 is one past the end, as the valid ones are 0 and 1. Both bad calls return null and
    // change nothing.
    EXPECT_EQ(scene->RemoveRenderer(2), nullptr);
    EXPECT_EQ(scene->RemoveRenderer(-1), nullptr);
    EXPECT_EQ(scene->GetRendererNodeCount(), 2);

    // Two renderers are still registered. The scene clears both handles but reports them in a
    // single message.
    scene.reset();
    EXPECT_EQ(R(0).handle, kInvalidSceneHandle);
    EXPECT_EQ(R(1).handle, kInvalidSceneHandle);
    EXPECT_EQ(log.Messages(),
        (std::vector<std::string>{"Invalid SceneHandle", "Invalid SceneHandle",
            "Scene is being destroyed while there are hidden renderers that are using it. This is likely an editor script creating objects with hideFlags and leaving them enabled."}));
}

TEST_F(SceneRegistryTest, OcclusionSlotsStayInPlace)
{
    FakeOcclusionKit kit;
    // Two objects make slots 0 and 1 fixed. Removing R1 leaves a placeholder there, while R2 at
    // handle 2 is past them, so R3 moves into its place as usual.
    kit.objectUserIDs = {0, 1};
    const uint8_t bytes[] = {1, 2, 3};
    scene->ReplaceOcclusionData(bytes, sizeof(bytes));
    AddRenderers(4);

    Remove(R(1));
    ASSERT_EQ(scene->GetRendererNodeCount(), 4);
    EXPECT_EQ(scene->GetRendererNode(1).renderer, nullptr);
    ExpectNodeHolds(3, 3);
    Remove(R(2));
    ExpectNodeHolds(2, 3);

    // A size of 0 drops the data even though the pointer is not null. The kit is local and ends
    // before the fixture's scene, so the data is given up while the kit still exists.
    scene->ReplaceOcclusionData(bytes, 0);
    EXPECT_EQ(kit.liveData, 0);
}

// The scene lookup keeps its last passed class check: it must follow what the slot
// holds, and a destroyed scene must take its check with it, even when another kind
// of object is then made at the same address.
TEST(SceneLookupTest, FollowsTheSlotAndForgetsADestroyedScene)
{
    auto first = std::make_unique<Corvid::Scene>(kMemBaseObject, kCreationModeNormal);
    auto second = std::make_unique<Corvid::Scene>(kMemBaseObject, kCreationModeNormal);
    auto notAScene = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
    struct Case
    {
        Object* slot;
        Corvid::Scene* expected;
    };
    // The non-scene follows two scenes that passed the check, so a remembered pass must not be
    // used for it. The last row returns to a scene after an empty slot.
    const Case cases[] = {
        {first.get(), first.get()}, {second.get(), second.get()}, {notAScene.get(), nullptr}, {nullptr, nullptr}, {first.get(), first.get()},
    };
    for (const Case& c : cases)
    {
        SetManagerByIndex(kManagerScene, c.slot);
        EXPECT_EQ(GetSceneInstancePtr(), c.expected) << c.slot;
    }

    // One block for both objects, so the second surely takes the first one's address.
    alignas(16) static unsigned char block[std::max(sizeof(Corvid::Scene), sizeof(RenderManager))];
    Corvid::Scene* scene = new (block) Corvid::Scene(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerScene, scene);
    EXPECT_EQ(GetSceneInstancePtr(), scene);
    SetManagerByIndex(kManagerScene, nullptr);
    // The object was built in place, so its destructor is called directly. The slot was emptied
    // first and so does not point to a destroyed scene.
    scene->~Scene();
    RenderManager* other = new (block) RenderManager(kMemBaseObject, kCreationModeNormal);
    // This object has the old scene's address but another class; a check remembered by address
    // alone would return it as a scene.
    SetManagerByIndex(kManagerScene, other);
    EXPECT_EQ(GetSceneInstancePtr(), nullptr);
    SetManagerByIndex(kManagerScene, nullptr);
    other->~RenderManager();
}
