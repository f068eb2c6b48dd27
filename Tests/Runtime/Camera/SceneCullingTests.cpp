/*
 * Checks which nodes Scene::CullScene hands to its callback, and which visibility flags and calls
 * follow from that. Collect is the callback: it notes the renderer in a Culled and returns that
 * object's accept as its answer. Animation nodes take a second path, where BeginCameraRender
 * reports nodes that went unseen and CullScene reports those that come into view, both through the
 * owner that AnimationProbe implements. Renderers are taken out before their scene is destroyed,
 * since a scene reports the ones still registered.
 */
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Tests/Support/CullingFixtures.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
struct Culled
{
    std::vector<const BaseRenderer*> renderers;
    bool accept = true;
};

// The culler pointer must be a Culled. The renderer is noted before the answer is given, so a
// refused node still shows up in the list.
bool Collect(void* culler, const SceneNode& node, const AABB& bounds)
{
    Culled& culled = *static_cast<Culled*>(culler);
    culled.renderers.push_back(node.renderer);
    return culled.accept;
}

AABB SmallBoxAt(float x, float z)
{
    return AABB(Vector3f(x, 0.0F, z), Vector3f(0.5F, 0.5F, 0.5F));
}
}

TEST(SceneCulling, NodeFilterTable)
{
    struct Case
    {
        const char* name;
        AABB bounds;
        int layer;
        uint32_t mask;
        int mode;
        float layerDistance;
        bool visible;
    };
    // The view reaches 10 to each side and 100 along negative z. The box at x = 30 spans 29.5 to
    // 30.5 and falls outside. A layer distance of 20 drops the box at z = -50 and keeps the one at
    // -10; a distance of 0 means no limit, so the box at -90 stays.
    const Case cases[] = {
        {"inside", SmallBoxAt(0, -50), 3, 0xFFFFFFFF, kLayerCullNone, 0.0F, true},
        {"outside the planes", SmallBoxAt(30, -50), 3, 0xFFFFFFFF, kLayerCullNone, 0.0F, false},
        {"layer not in the mask", SmallBoxAt(0, -50), 3, ~(1U << 3), kLayerCullNone, 0.0F, false},
        {"mask 0", SmallBoxAt(0, -50), 0, 0, kLayerCullNone, 0.0F, false},
        {"beyond the layer's far plane", SmallBoxAt(0, -50), 3, 0xFFFFFFFF, kLayerCullPlanar, 20.0F, false},
        {"before the layer's far plane", SmallBoxAt(0, -10), 3, 0xFFFFFFFF, kLayerCullPlanar, 20.0F, true},
        {"beyond the layer's distance", SmallBoxAt(0, -50), 3, 0xFFFFFFFF, kLayerCullSpherical, 20.0F, false},
        {"within the layer's distance", SmallBoxAt(0, -10), 3, 0xFFFFFFFF, kLayerCullSpherical, 20.0F, true},
        {"distance 0 culls nothing", SmallBoxAt(0, -90), 3, 0xFFFFFFFF, kLayerCullSpherical, 0.0F, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRenderer renderer(c.bounds, c.layer);
        Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
        renderer.handle = scene.AddRenderer(&renderer);
        CullingParameters params = OrthographicCullingParameters(10.0F, 100.0F);
        params.cullingMask = c.mask;
        params.layerCull = c.mode;
        params.layerCullDistances[c.layer] = c.layerDistance;
        Culled culled;
        scene.CullScene(params, &Collect, &culled);
        EXPECT_EQ(culled.renderers.size(), c.visible ? 1U : 0U);
        // Nothing here calls NotifyVisible: CullScene makes the became-visible call itself.
        EXPECT_EQ(renderer.becameVisible, c.visible ? 1 : 0);
        scene.RemoveRenderer(renderer.handle);
    }
}

TEST(SceneCulling, SkipsWaitingPlaceholderAndOtherLODNodesAndHonoursTheCallback)
{
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    for (int i = 0; i < 4; ++i)
    {
        renderers.push_back(std::make_unique<TestRenderer>(SmallBoxAt(float(i), -5.0F)));
        renderers.back()->handle = scene.AddRenderer(renderers.back().get());
    }
    // A node with an LOD mask is skipped here, as these parameters do not select its LOD.
    scene.GetRendererNode(1).lodIndexMask = 1;
    // While changes are prevented, RemoveRenderer leaves node 2 in the array and marks it as
    // waiting. Culling has to pass over it, which leaves renderers 0 and 3.
    scene.SetPreventAddRemoveRenderer(true);
    scene.RemoveRenderer(2);
    scene.SetPreventAddRemoveRenderer(false);

    CullingParameters params = OrthographicCullingParameters(10.0F, 100.0F);
    Culled culled;
    scene.CullScene(params, &Collect, &culled);
    EXPECT_EQ(culled.renderers, (std::vector<const BaseRenderer*>{renderers[0].get(), renderers[3].get()}));
    EXPECT_EQ(scene.GetVisibilityFlags()[0], kVisibleInCurrentFrame | kBecameVisibleCalled);

    // A node the callback refuses is not visible.
    scene.NotifyInvisible();
    Culled refusing;
    refusing.accept = false;
    scene.CullScene(params, &Collect, &refusing);
    EXPECT_EQ(refusing.renderers.size(), 2U);
    // NotifyInvisible turned the current-frame bit into the previous-frame bit. The refused cull
    // sets no new bit, so the became-visible count below stays at 1.
    EXPECT_EQ(scene.GetVisibilityFlags()[0], kVisibleInPreviousFrame);
    EXPECT_EQ(renderers[0]->becameVisible, 1);
    // Going from the highest handle down means the node removed is the last one, so no other node
    // has to move into its place.
    for (int handle = scene.GetRendererNodeCount() - 1; handle >= 0; --handle)
        scene.RemoveRenderer(handle);
}

TEST(SceneCulling, BoundsMovedBeforeCullingAreUsed)
{
    TestRenderer renderer(SmallBoxAt(50, -5));
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    renderer.handle = scene.AddRenderer(&renderer);
    renderer.SetBounds(SmallBoxAt(0, -5));
    // SetBounds changes the renderer alone; the scene still holds the box at x = 50 until the
    // handle is marked dirty. CullScene then refreshes it before testing, without a separate
    // RecalculateDirtyBounds call.
    scene.SetDirtyAABB(renderer.handle);
    CullingParameters params = OrthographicCullingParameters(10.0F, 100.0F);
    Culled culled;
    scene.CullScene(params, &Collect, &culled);
    EXPECT_EQ(culled.renderers.size(), 1U);
    scene.RemoveRenderer(renderer.handle);
}

namespace
{
// Logs each visibility call in order, then runs onChanged, so a handler can alter the scene while
// the scene is still walking its nodes. The test must set node.owner before adding the node.
struct AnimationProbe : AnimationCullingOwner
{
    int layer = 0;
    AABB bounds = SmallBoxAt(0, -50);
    std::vector<bool> calls;
    std::function<void()> onChanged;
    int GetCullingLayer() const override { return layer; }
    AABB GetCullingBounds() override { return bounds; }
    void OnBoundsVisibilityChanged(bool visible) override
    {
        calls.push_back(visible);
        if (onChanged)
            onChanged();
    }
    AnimationCullingNode node;
};
}

TEST(SceneCulling, AnimationNodesHearWhenTheyComeIntoAndLeaveTheView)
{
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    AnimationProbe seen, hidden, masked;
    hidden.bounds = SmallBoxAt(30, -50);
    masked.layer = 5;
    for (AnimationProbe* probe : {&seen, &hidden, &masked})
    {
        probe->node.owner = probe;
        scene.AddAnimationNode(probe->node);
    }
    CullingParameters params = OrthographicCullingParameters(10.0F, 100.0F);
    params.cullingMask = ~(1U << 5);
    Culled culled;

    // No probe has been seen yet, so each hears false here. Of the three, the cull then tells only
    // seen that it is visible: hidden stands at x = 30 and the mask leaves out layer 5.
    scene.BeginCameraRender();
    scene.CullScene(params, &Collect, &culled);
    scene.CullScene(params, &Collect, &culled);
    EXPECT_EQ(std::vector<bool>({false, true}), seen.calls) << "told once per camera render";
    EXPECT_EQ(std::vector<bool>({false}), hidden.calls);
    EXPECT_EQ(std::vector<bool>({false}), masked.calls);

    // A handler may leave the list while the walk runs.
    hidden.onChanged = [&] { UnlinkListNode(hidden.node.link); };
    scene.BeginCameraRender();
    EXPECT_EQ(std::vector<bool>({false, true}), seen.calls) << "seen since the last render: no call";
    EXPECT_EQ(std::vector<bool>({false, false}), hidden.calls);
    // No cull ran since the previous BeginCameraRender, so seen has now gone a whole render unseen
    // and hears false.
    scene.BeginCameraRender();
    EXPECT_EQ(std::vector<bool>({false, false}), hidden.calls) << "gone from the list";
    EXPECT_EQ(std::vector<bool>({false, true, false}), seen.calls);
}

// A catch-up handler may move its node to the list's end (a re-activation) or remove a renderer
// (a deactivation): every node is still seen once, and the renderer waits for the removals.
TEST(SceneCulling, AnimationHandlersThatMoveNodesOrRemoveRenderersLeaveTheWalkWhole)
{
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    TestRenderer renderer(SmallBoxAt(0, -5));
    renderer.handle = scene.AddRenderer(&renderer);
    AnimationProbe first, second, third;
    for (AnimationProbe* probe : {&first, &second, &third})
    {
        probe->bounds = SmallBoxAt(0, -50);
        probe->node.owner = probe;
        scene.AddAnimationNode(probe->node);
    }
    CullingParameters params = OrthographicCullingParameters(10.0F, 100.0F);
    Culled culled;

    scene.BeginCameraRender();
    // Drops the false that BeginCameraRender gave each probe, so the lists below hold the cull's
    // calls alone.
    first.calls.clear(), second.calls.clear(), third.calls.clear();
    // Adding the node again moves it behind third. A walk that simply followed the links would
    // reach it a second time and log {true, true}.
    first.onChanged = [&] { scene.AddAnimationNode(first.node); };
    // The handle is not cleared here, because the checks below still use it to find the waiting
    // node.
    second.onChanged = [&] { scene.RemoveRenderer(renderer.handle); };
    scene.CullScene(params, &Collect, &culled);
    EXPECT_EQ(std::vector<bool>({true}), first.calls);
    EXPECT_EQ(std::vector<bool>({true}), second.calls);
    EXPECT_EQ(std::vector<bool>({true}), third.calls);
    ASSERT_EQ(scene.GetRendererNodeCount(), 1);  // the removal waits
    EXPECT_EQ(scene.GetRendererNode(renderer.handle).renderer, &renderer);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetRendererNodeCount(), 0);
}
