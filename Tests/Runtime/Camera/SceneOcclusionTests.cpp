/*
 * Checks how a scene puts renderers into occlusion slots, culls with them, and stores the
 * occlusion data. The fixture registers six renderers, and Bind describes the objects to the fake
 * kit, fills the reference array, sets the data and binds it. After binding, the first slots
 * belong to the data's objects and the other renderers follow. Culling then takes the object slots
 * from the query's visible list and tests the rest against the occlusion buffer. The last test
 * uses no fake kit and shows what the null kit does.
 */
#include <algorithm>
#include "CameraTestSupport.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/CullingFixtures.h"
#include "Tests/Support/FakeOcclusionKit.h"

namespace
{
AABB BoxAt(float x)
{
    return AABB(Vector3f(x, 0, -10), Vector3f(0.5F, 0.5F, 0.5F));
}

bool CollectAll(void* culler, const SceneNode& node, const AABB&)
{
    static_cast<std::vector<const BaseRenderer*>*>(culler)->push_back(node.renderer);
    return true;
}

// Renderer i sits at x = i and is registered at handle i.
class SceneOcclusionTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        for (int i = 0; i < 6; ++i)
        {
            RendererStandIn* object = static_cast<RendererStandIn*>(CreateObjectOfClass(RendererStandIn::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            madeObjects.push_back(object);
            object->renderer.bounds = BoxAt(float(i));
            object->renderer.SetBoundsDirty();
            object->renderer.handle = scene->AddRenderer(&object->renderer);
            objects.push_back(object);
        }
    }
    void TearDown() override
    {
        // Without data removals move nodes again.
        scene->ReplaceOcclusionData(nullptr, 0);
        // With occlusion data present a removal leaves a placeholder in an object slot, so the
        // count would not reach 0 and this loop would not end.
        while (scene->GetRendererNodeCount() > 0)
            scene->RemoveRenderer(0);
        CameraTest::TearDown();
    }
    TestRenderer& R(int i) { return objects[i]->renderer; }
    // A negative index gives a reference to no object.
    ClassReference<RendererClass> Ref(int i)
    {
        ClassReference<RendererClass> reference;
        reference.instanceID = i < 0 ? kInstanceIDNone : objects[i]->GetInstanceID();
        return reference;
    }
    // Objects 0 to 5 name, through the reference array [none, R4, R5, R2]: R2, an
    // out-of-range user ID, R4, R4 again, none, R5.
    void Bind()
    {
        kit.objectUserIDs = {3, 9, 1, 1, 0, 2};
        scene->GetOcclusionRenderers() = {Ref(-1), Ref(4), Ref(5), Ref(2)};
        const uint8_t bytes[] = {1, 2, 3};
        scene->ReplaceOcclusionData(bytes, sizeof(bytes));
        // Binding reads the reference array to place the renderers, so the array has to be filled
        // before this call.
        scene->BindOcclusionData();
    }
    // The result is sorted by address because node order changes with binding; compare it with
    // Renderers, which sorts the same way. The parameters come by reference so that a test can
    // look at what culling left in them.
    std::vector<const BaseRenderer*> Cull(CullingParameters& params)
    {
        std::vector<const BaseRenderer*> seen;
        scene->CullScene(params, &CollectAll, &seen);
        std::sort(seen.begin(), seen.end());
        return seen;
    }
    std::vector<const BaseRenderer*> Renderers(std::initializer_list<int> indices)
    {
        std::vector<const BaseRenderer*> renderers;
        for (int i : indices)
            renderers.push_back(&R(i));
        std::sort(renderers.begin(), renderers.end());
        return renderers;
    }

    FakeOcclusionKit kit;
    std::vector<RendererStandIn*> objects;
};
}

TEST_F(SceneOcclusionTest, BindingPlacesEachObjectsRendererAtItsIndex)
{
    // R2, R4 and R5 take slots 0, 2 and 5. R4 is named twice and keeps the first slot, so slot 3
    // gets a placeholder, like slots 1 and 4. R0, R1 and R3 follow from slot 6.
    Bind();
    ASSERT_EQ(9, scene->GetRendererNodeCount()) << "six object slots and the three renderers of no object";
    const BaseRenderer* expected[] = {&R(2), nullptr, &R(4), nullptr, nullptr, &R(5)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], scene->GetRendererNode(i).renderer) << "slot " << i;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_GE(R(i).handle, 0);
        EXPECT_EQ(&R(i), scene->GetRendererNode(R(i).handle).renderer) << "renderer " << i << " knows its node";
        EXPECT_EQ(BoxAt(float(i)).m_Center, scene->GetBoundingBoxes()[R(i).handle].m_Center);
    }

    // A removal keeps the slot: a placeholder stays and nothing moves.
    scene->RemoveRenderer(5);
    EXPECT_EQ(9, scene->GetRendererNodeCount());
    EXPECT_EQ(nullptr, scene->GetRendererNode(5).renderer);
    // The object still exists and its reference still names it. With an invalid handle, binding
    // treats it as having no node.
    R(5).handle = kInvalidSceneHandle;

    // Binding again drops the placeholders first; R5 is gone, so its object gets one.
    scene->BindOcclusionData();
    // Dropping the placeholders in slots 1, 3, 4 and 5 leaves five renderers. Two of them fill
    // object slots, four slots get new placeholders and three renderers follow: 6 + 3 = 9.
    EXPECT_EQ(9, scene->GetRendererNodeCount());
    EXPECT_EQ(&R(2), scene->GetRendererNode(0).renderer);
    EXPECT_EQ(&R(4), scene->GetRendererNode(2).renderer);
    EXPECT_EQ(nullptr, scene->GetRendererNode(5).renderer);
}

TEST_F(SceneOcclusionTest, TheQueryListDecidesTheObjectsAndTheBufferTheRest)
{
    Bind();
    ASSERT_TRUE(scene->HasOcclusionQuery());
    scene->SetQueryMode(3);
    // Slots 0 (R2) and 2 (R4), a placeholder, an index past the objects and one far off.
    kit.visibleObjects = {0, 2, 1, 7, 1000};
    // Slots 6 to 8 hold R0, R1 and R3, whose boxes begin at x = -0.5, 0.5 and 2.5, so the buffer
    // passes R0 alone.
    kit.boxVisible = [](const float* minimum, const float*) { return minimum[0] < 0.0F; };
    // With a half width of 2.4, R2 (1.5 to 2.5) crosses the side plane and is kept, while R4 (3.5
    // to 4.5) lies outside.
    CullingParameters params = OrthographicCullingParameters(2.4F, 100);
    params.useOcclusion = true;

    EXPECT_EQ(Renderers({2, 0}), Cull(params)) << "R4 is outside the planes; of the rest the buffer passes R0";
    EXPECT_EQ(1, kit.queriesRun);
    EXPECT_EQ(3u, kit.lastMode);
    EXPECT_TRUE(kit.queryHadBuffer);
    EXPECT_EQ(0, kit.lastCamera.extraPlaneCount);
    EXPECT_EQ(nullptr, params.occlusionBuffer) << "the buffer lives only for the culling";

    kit.exactList = true;
    EXPECT_EQ(Renderers({2, 4, 0}), Cull(params)) << "an exact list needs no plane test";

    // The query gets the planes after the first six as extra planes: 8 - 6 = 2. Component 1 of the
    // second one is the y of plane 7's normal, which is 1.
    params.planeCount = 8;
    params.planes[6] = MakePlane(Vector3f(1, 0, 0), Vector3f(-100, 0, 0));
    params.planes[7] = MakePlane(Vector3f(0, 1, 0), Vector3f(0, -100, 0));
    Cull(params);
    EXPECT_EQ(2, kit.lastCamera.extraPlaneCount);
    EXPECT_EQ(1.0F, kit.lastCamera.extraPlanes[1][1]);

    params.planeCount = 6;
    params.useOcclusion = false;
    const int queries = kit.queriesRun;
    // R1 comes back although the buffer would refuse it, because neither the list nor the buffer
    // is used now.
    EXPECT_EQ(Renderers({0, 1, 2}), Cull(params)) << "planes only";
    EXPECT_EQ(queries, kit.queriesRun);
}

TEST_F(SceneOcclusionTest, GateStatesOnlyWithGatesAndPortals)
{
    kit.gateUserIDs = {6, 7, 8};
    Bind();
    EXPECT_EQ(nullptr, scene->GetGateStates().bytes) << "no portal references";

    // New portal references take effect at the next bind. Gate states need both these and gates in
    // the data; the last part of the test takes the gates away again.
    scene->GetOcclusionPortals().resize(2);
    scene->BindOcclusionData();
    ASSERT_NE(nullptr, scene->GetGateStates().bytes);
    EXPECT_EQ(4u, scene->GetGateStates().size);
    EXPECT_EQ(0, scene->GetGateStates().bytes[0]) << "all closed";
    CullingParameters params = OrthographicCullingParameters(10, 100);
    params.useOcclusion = true;
    Cull(params);
    EXPECT_TRUE(kit.queryHadGates);

    kit.gateUserIDs.clear();
    scene->BindOcclusionData();
    EXPECT_EQ(nullptr, scene->GetGateStates().bytes);
}

TEST_F(SceneOcclusionTest, WithoutAQueryCamerasCullByPlanes)
{
    // Set before Bind, since the query is refused at binding. The data itself stays, and culling
    // falls back to the planes even though useOcclusion is set.
    kit.refuseQuery = true;
    Bind();
    EXPECT_TRUE(scene->HasOcclusionData());
    EXPECT_FALSE(scene->HasOcclusionQuery());
    CullingParameters params = OrthographicCullingParameters(2.4F, 100);
    params.useOcclusion = true;
    EXPECT_EQ(Renderers({0, 1, 2}), Cull(params));
    EXPECT_EQ(0, kit.queriesRun);
}

TEST_F(SceneOcclusionTest, OcclusionDataIsWrittenBackAndBindsAtTheNextCamera)
{
    Bind();
    scene->SetQueryMode(2);
    scene->GetOcclusionPortals().resize(1);
    const Bytes bytes = WriteRecord(*scene);
    // Data (3 bytes, aligned), mode, four renderer references, one portal reference.
    ASSERT_EQ(4u + 4u + 4u + 4u + 4u * 8u + 4u + 8u, bytes.size());
    // Byte 0 is the low byte of the data's length, bytes 4 to 6 are the data with one byte of
    // padding, and byte 8 is the low byte of the mode. The whole record is 60 bytes.
    EXPECT_EQ(3u, bytes[0]);
    EXPECT_EQ(1u, bytes[4]);
    EXPECT_EQ(3u, bytes[6]);
    EXPECT_EQ(2u, bytes[8]);

    Corvid::Scene copy(kMemBaseObject, kCreationModeNormal);
    EXPECT_EQ(bytes.size(), ReadRecord(bytes, copy));
    EXPECT_TRUE(copy.HasOcclusionData());
    EXPECT_EQ(4u, copy.GetOcclusionRenderers().size());
    EXPECT_EQ(objects[4]->GetInstanceID(), copy.GetOcclusionRenderers()[1].instanceID);
    // Both scenes now hold their own data from the kit.
    EXPECT_EQ(2, kit.liveData);

    // Waking up does not bind; that waits for BeginCameraRender.
    copy.WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_FALSE(copy.HasOcclusionQuery());
    copy.BeginCameraRender();
    EXPECT_TRUE(copy.HasOcclusionQuery()) << "the first camera after loading binds the data";
    EXPECT_EQ(6, copy.GetRendererNodeCount()) << "the renderers live in the other scene: all placeholders";
    // The data has to go first here too, or the six placeholders could not be removed.
    copy.ReplaceOcclusionData(nullptr, 0);
    while (copy.GetRendererNodeCount() > 0)
        copy.RemoveRenderer(0);
}

TEST(SceneOcclusionData, TheNullKitRejectsAllDataAndWritesNone)
{
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    const uint8_t bytes[] = {1, 2, 3, 4};
    scene.ReplaceOcclusionData(bytes, sizeof(bytes));
    EXPECT_FALSE(scene.HasOcclusionData());
    const Bytes written = WriteRecord(scene);
    // Sixteen bytes: an empty data length, the mode and two empty array counts. With no data bytes
    // in between, the mode starts at offset 4.
    ASSERT_EQ(4u + 4u + 4u + 4u, written.size());
    EXPECT_EQ(0u, written[0]) << "an empty m_PVSData";
    EXPECT_EQ(1u, written[4]) << "query mode 1";
}
