/*
 * Runs Camera::Cull against a real scene and checks the culling parameters, the resulting visible
 * nodes, and the messages and errors produced on the way. Tests register renderers through Add,
 * cull, and then compare the visible list along with the counters on the renderers and the
 * OnPreCull probe. The scene and the intermediate lists refer to renderers by pointer, so the
 * order of removal and destruction matters throughout.
 */
#include <memory>
#include "CameraTestSupport.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TestRenderer.h"

using Strings = std::vector<std::string>;

namespace
{
AABB BoxAt(float x, float z)
{
    return AABB(Vector3f(x, 0, z), Vector3f(0.5F, 0.5F, 0.5F));
}

// An intermediate renderer that notes its destruction.
class TestIntermediate : public IntermediateRenderer
{
public:
    TestIntermediate(const AABB& bounds, int layer, int* destroyed) : IntermediateRenderer(kRendererUnknown, bounds, layer), m_Destroyed(destroyed) {}
    // Counts through a pointer to the test's local variable, so every instance must be destroyed
    // before that test returns.
    ~TestIntermediate() override { ++*m_Destroyed; }
    void Render(int, const ChannelAssigns&) override {}
    // Copies the bounds into the transform info, which is where the test finds them again in the
    // visible node.
    void UpdateTransformInfo() override { m_TransformInfo.worldAABB = GetWorldBounds(); }
    int GetMaterialCount() const override { return 0; }
    PPtr<Corvid::Material> GetMaterial(int) const override { return PPtr<Corvid::Material>(); }

private:
    int* m_Destroyed;
};

// A camera at the origin looking down +z with far plane 100, and renderers registered
// with the scene, removed at the end.
class CullerTest : public CameraTest
{
protected:
    // The base SetUp must come first, because MakeCamera needs its render manager and scene.
    void SetUp() override
    {
        CameraTest::SetUp();
        camera = MakeCamera("Eye");
        camera->SetFar(100);
        probe = AddComponent<CameraMessageProbe>(camera->GetGameObject());
        probe->onPreCull = [this] { ++preCulls; };
    }
    void TearDown() override
    {
        // Empties the scene before the renderers are freed, since its nodes still point at them.
        // Removing index 0 until none are left avoids relying on stored handles while the list
        // shrinks.
        while (scene->GetRendererNodeCount() > 0)
            scene->RemoveRenderer(0);
        renderers.clear();
        CameraTest::TearDown();
    }
    // The returned reference stays valid when more renderers are added, because the vector holds
    // pointers and its growth does not move the renderers themselves.
    TestRenderer& Add(const AABB& bounds, int layer = 0, bool willRender = false)
    {
        renderers.push_back(std::make_unique<TestRenderer>(bounds, layer));
        TestRenderer& renderer = *renderers.back();
        renderer.handle = scene->AddRenderer(&renderer);
        scene->GetRendererNode(renderer.handle).needsWillRenderMessage = willRender ? 1 : 0;
        return renderer;
    }
    // Keeps the order of the camera's list, so comparisons with it also check the order in which
    // nodes were added.
    std::vector<const BaseRenderer*> Visible()
    {
        std::vector<const BaseRenderer*> visible;
        for (const VisibleNode& node : camera->GetVisibleNodes())
            visible.push_back(node.renderer);
        return visible;
    }

    Camera* camera = nullptr;
    CameraMessageProbe* probe = nullptr;
    int preCulls = 0;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
};
}

TEST_F(CullerTest, ParametersCarryPlanesAndPerLayerFarPlanes)
{
    Transform& transform = *camera->GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(0, 0, 5));
    camera->SetLayerCullDistance(3, 20);
    CullingParameters params;
    camera->CalculateCullingParameters(params, true);
    EXPECT_EQ(6, params.planeCount);
    EXPECT_TRUE(params.useOcclusion);
    EXPECT_EQ(kLayerCullPlanar, params.layerCull);
    // The far plane keeps points with 105 - z >= 0.
    EXPECT_EQ(Vector3f(0, 0, -1), params.planes[kFarCullingPlane].normal);
    // The eye is at z = 5 and far is 100, so the plane lies at 105. The near plane sits one index
    // before it and faces the other way: its distance is -(5 + 0.3), hence the minus sign.
    EXPECT_FLOAT_EQ(105.0F, params.planes[kFarCullingPlane].distance);
    EXPECT_FLOAT_EQ(5.3F, -params.planes[kFarCullingPlane - 1].distance);
    // Planar layer distances are stored like the far plane's distance, with the eye's position
    // included: 5 + 20 = 25. In spherical mode below, the plain 20 is kept.
    EXPECT_FLOAT_EQ(25.0F, params.layerCullDistances[3]) << "a layer's own distance";
    EXPECT_FLOAT_EQ(105.0F, params.layerCullDistances[0]) << "0 is the far plane";
    EXPECT_EQ(100, params.pixelHeight);

    camera->SetLayerCullSpherical(true);
    camera->CalculateCullingParameters(params, false);
    EXPECT_EQ(kLayerCullSpherical, params.layerCull);
    EXPECT_EQ(20.0F, params.layerCullDistances[3]);
    EXPECT_EQ(0.0F, params.layerCullDistances[0]) << "spherical distances pass unchanged";
}

TEST_F(CullerTest, VisibleListFollowsPlanesMaskLayersAndActivity)
{
    TestRenderer& ahead = Add(BoxAt(0, 50));
    TestRenderer& behind = Add(BoxAt(0, -50));
    // In layer 3 at z = 50: within the far plane of 100 but beyond the layer's own distance of 20,
    // so only the layer rule can remove it.
    TestRenderer& farLayer = Add(BoxAt(0, 50), 3, true);
    TestRenderer& nearLayer = Add(BoxAt(0, 10), 3);
    camera->SetLayerCullDistance(3, 20);

    camera->Cull();
    EXPECT_EQ((std::vector<const BaseRenderer*>{&ahead, &nearLayer}), Visible());
    EXPECT_EQ(0, farLayer.willRender) << "a culled renderer gets no will-render message";
    EXPECT_EQ(0, behind.becameVisible);
    EXPECT_EQ(1, ahead.becameVisible);

    camera->SetLayerCullSpherical(true);
    camera->Cull();
    EXPECT_EQ((std::vector<const BaseRenderer*>{&ahead, &nearLayer}), Visible()) << "beyond 20 from the eye";
    camera->SetLayerCullDistance(3, 0);
    camera->Cull();
    // The list follows the order of registration, so farLayer returns between the other two.
    EXPECT_EQ((std::vector<const BaseRenderer*>{&ahead, &farLayer, &nearLayer}), Visible()) << "a spherical distance of 0 culls nothing";
    EXPECT_EQ(1, farLayer.willRender);

    camera->SetCullingMask(0);
    camera->Cull();
    EXPECT_TRUE(Visible().empty());
    EXPECT_EQ(1, farLayer.willRender) << "mask 0 culls nothing and sends nothing";

    // The mask is restored so that the empty list below can only come from the inactive game
    // object.
    camera->SetCullingMask(0xFFFFFFFF);
    const int preCullsBefore = preCulls;
    camera->GetGameObject().MakeInactive(0);
    camera->Cull();
    EXPECT_EQ(preCullsBefore + 1, preCulls) << "an inactive camera still gets OnPreCull";
    EXPECT_TRUE(Visible().empty());
}

TEST_F(CullerTest, ARendererMovedInItsWillRenderMessageIsSnapshotWhereItWent)
{
    TestRenderer& mover = Add(BoxAt(0, 50), 0, true);
    // The message moves the renderer in the middle of the cull. The node must hold the new centre
    // (3, 0, 60), so its transform info has to be taken after the message is sent.
    mover.onWillRender = [&] { mover.SetBounds(BoxAt(3, 60)); };
    camera->Cull();
    ASSERT_EQ(1u, camera->GetVisibleNodes().size());
    EXPECT_EQ(Vector3f(3, 0, 60), camera->GetVisibleNodes()[0].transformInfo.worldAABB.m_Center);
    EXPECT_FLOAT_EQ(0.999F, camera->GetVisibleNodes()[0].lodFade);
}

TEST_F(CullerTest, RecursiveCullsAndFlushesWhileRenderingAreReported)
{
    TestRenderer& recursive = Add(BoxAt(0, 50), 0, true);
    recursive.onWillRender = [&] {
        // Only the first message culls again. Later culls in this test send the message too, and
        // without the check they would add this error to the ones expected there.
        if (recursive.willRender == 1)
            camera->Cull();
    };
    {
        LogCapture log;
        camera->Cull();
        EXPECT_EQ((Strings{"Recursive culling with the same camera is not possible"}), log.Messages());
        EXPECT_EQ(kLogModeError, log.Last().mode);
    }

    TestRenderer& flushing = Add(BoxAt(1, 50), 0, true);
    flushing.onWillRender = [&] {
        if (flushing.willRender == 1)
            camera->GetCuller().Flush();
    };
    {
        LogCapture log;
        camera->Cull();
        EXPECT_EQ((Strings{"Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a Render call?"}), log.Messages());
    }
    // The refused cull and flush must leave the render depth balanced, or the FlushAll below would
    // count as being inside rendering.
    EXPECT_EQ(0, GetRenderDepth());

    // Fills the visible list again, so that the flush below has something to clear.
    camera->Cull();
    EXPECT_FALSE(camera->GetVisibleNodes().empty());
    {
        LogCapture log;
        Culler::FlushAll();
        EXPECT_TRUE(log.Messages().empty()) << "not while rendering";
    }
    EXPECT_TRUE(camera->GetVisibleNodes().empty());
    EXPECT_EQ(0, scene->GetVisibilityFlags()[0]) << "the registry forgets what it saw";
}

TEST_F(CullerTest, IntermediateRenderersAreCulledWithTheCameraAndClearedAfter)
{
    int destroyed = 0;
    IntermediateRenderers& own = camera->GetIntermediateRenderers();
    // The list takes over the new object, and ClearIntermediateRenderers later destroys it. The
    // second one lies behind the camera, so it should never become visible.
    own.push_back(new TestIntermediate(BoxAt(0, 30), 0, &destroyed));
    own.push_back(new TestIntermediate(BoxAt(0, -30), 0, &destroyed));
    scene->AddIntermediateRenderer(new TestIntermediate(BoxAt(2, 30), 0, &destroyed));
    camera->Cull();
    ASSERT_EQ(2u, camera->GetVisibleNodes().size());
    EXPECT_EQ(BoxAt(2, 30).m_Center, camera->GetVisibleNodes()[0].transformInfo.worldAABB.m_Center) << "the scene's first";
    // The nodes are read before any clearing, because they point at the intermediate renderers.
    EXPECT_EQ(own[0], camera->GetVisibleNodes()[1].renderer);

    // The second argument is the index to start from: own[0] stays and own[1] is destroyed. The
    // scene's renderer then brings the count to 2, and clearing the rest of the list brings it to
    // 3.
    ClearIntermediateRenderers(own, 1);
    EXPECT_EQ(1u, own.size());
    EXPECT_EQ(1, destroyed);
    scene->ClearIntermediateRenderers();
    EXPECT_EQ(2, destroyed);
    ClearIntermediateRenderers(own);
    EXPECT_EQ(3, destroyed);
    EXPECT_TRUE(own.empty());
}
