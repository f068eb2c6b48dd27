/*
 * Runs the camera's render loop over hand-built visible lists and checks the opaque and
 * transparent queues it fills. Run() replaces the camera's visible nodes, runs the loop once and
 * returns the camera's own context, so a later Run() changes what an earlier returned reference
 * shows. Test materials come from MaterialWithQueue(), which records them for destruction in
 * TearDown(). Expected sort keys are worked out by hand from the renderer's position and bias.
 */
#include <vector>
#include "CameraTestSupport.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// A test renderer with material slots (instance IDs; none for an empty slot),
// a sorting bias and a static batch key.
class SlotRenderer : public TestRenderer
{
public:
    // The initialiser moves from the parameter, which hides the member of the same name.
    SlotRenderer(const Vector3f& centre, std::vector<InstanceID> slots) : TestRenderer(AABB(centre, Vector3f(1, 1, 1))), slots(std::move(slots)) {}
    int GetMaterialCount() const override { return int(slots.size()); }
    // There is no range check, so slot must be below GetMaterialCount().
    PPtr<Corvid::Material> GetMaterial(int slot) const override { return PPtr<Corvid::Material>::FromInstanceID(slots[size_t(slot)]); }
    // The offset keeps subset and slot numbers apart: slot 2 gives subset 12, so an entry that
    // mixed up the two would fail the test.
    int GetSubsetIndex(int materialIndex) const override { return materialIndex + 10; }
    float GetSortingBias() const override { return bias; }
    intptr_t GetStaticBatchKey() const override { return batchKey; }

    std::vector<InstanceID> slots;
    float bias = 0.0F;
    intptr_t batchKey = 0;
};

class RenderLoopTest : public CameraTest
{
protected:
    // trace is declared before device and is therefore already constructed here; swapping the two
    // declarations would pass on a vector whose lifetime has not begun.
    RenderLoopTest() : device(trace) {}

    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&device);
        InitShaderRuntime();
        camera = MakeCamera("Main");
    }
    void TearDown() override
    {
        // Materials go first, while the shader runtime and the device are still in place; the rest
        // then undoes SetUp() in reverse.
        for (Corvid::Material* material : materials)
            DestroyObjectNow(material);
        camera = nullptr;
        CameraTest::TearDown();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
    }

    InstanceID MaterialWithQueue(int queue)
    {
        Corvid::Material* material = NewObject<Corvid::Material>();
        // The bit is combined with the queue number in unsigned arithmetic and then cast to the
        // signed raw form. Queue entries report the plain number again, such as 2500.
        material->SetRawRenderQueue(int32_t(Corvid::Material::kCustomRenderQueueBit | uint32_t(queue)));
        materials.push_back(material);
        return material->GetInstanceID();
    }

    // The renderers as the camera's visible list, then one run of the loop.
    RenderLoopContext& Run(std::vector<SlotRenderer*> renderers, int path = kRenderingPathForward)
    {
        VisibleNodes& visible = camera->GetVisibleNodes();
        // Drops the nodes of the previous run, whose renderers may already have gone out of scope.
        visible.resize_uninitialized(0);
        // The nodes get raw renderer pointers, so the caller's renderers must stay alive while the
        // list is in use.
        for (SlotRenderer* renderer : renderers)
            visible.push_back(VisibleNode{renderer->UpdatedTransformInfo(), renderer, 1.0F});
        RunRenderLoop(camera->GetRenderLoop(), path, visible, false);
        return camera->GetRenderLoop();
    }

    std::vector<std::string> trace;
    RecordingGfxDevice device;
    Camera* camera = nullptr;
    std::vector<Corvid::Material*> materials;
};
}

// Queues 2500 and 2501 sit on either side of the boundary, and the empty slot must still yield an
// entry, on the opaque side. The glass renderer is placed off the axis so that its two measures
// differ: at (3, 0, 4) the squared distance is 9 + 16 = 25, while the view depth is just 4.
TEST_F(RenderLoopTest, EachMaterialSlotQueuesOneEntryOnItsSideOfTheOpaqueBoundary)
{
    const InstanceID opaque = MaterialWithQueue(2000);
    const InstanceID lastOpaque = MaterialWithQueue(2500);
    const InstanceID firstTransparent = MaterialWithQueue(2501);
    SlotRenderer three(Vector3f(0, 0, 10), {opaque, kInstanceIDNone, lastOpaque});
    three.batchKey = 77;
    SlotRenderer glass(Vector3f(3, 0, 4), {firstTransparent});

    RenderLoopContext& context = Run({&three, &glass});
    ASSERT_EQ(3u, context.m_OpaqueQueue.size());
    ASSERT_EQ(1u, context.m_TransparentQueue.size());
    // The renderer passed first to Run() is visible node 0, and its three entries must share that
    // node.
    const VisibleNode* node = &camera->GetVisibleNodes()[0];
    for (int slot = 0; slot < 3; ++slot)
    {
        const QueueDrawEntry& entry = context.m_OpaqueQueue[size_t(slot)];
        SCOPED_TRACE(slot);
        EXPECT_EQ(node, entry.node);
        EXPECT_EQ(slot, entry.materialIndex);
        EXPECT_EQ(slot + 10, entry.subsetIndex);
        EXPECT_FLOAT_EQ(-100.0F, entry.distance);
        EXPECT_FLOAT_EQ(10.0F, entry.viewDepth);
        EXPECT_EQ(77, entry.staticBatchKey);
    }
    EXPECT_EQ(opaque, context.m_OpaqueQueue[0].material->GetInstanceID());
    EXPECT_EQ(Corvid::DefaultRenderMaterial(), context.m_OpaqueQueue[1].material) << "an empty slot draws with the default material";
    EXPECT_EQ(Shader::GetDefaultShader(), context.m_OpaqueQueue[1].shader) << "whose shader is the error form";
    EXPECT_EQ(2500, context.m_OpaqueQueue[2].queue);

    const QueueDrawEntry& transparent = context.m_TransparentQueue[0];
    EXPECT_EQ(2501, transparent.queue);
    EXPECT_FLOAT_EQ(-25.0F, transparent.distance);
    EXPECT_FLOAT_EQ(4.0F, transparent.viewDepth);
    EXPECT_EQ(0, transparent.staticBatchKey);
    // The range still holds the values of the last pass run, which is how the pass order can be
    // seen after the loop has returned.
    EXPECT_EQ(kQueueIndexMinTransparent, context.m_QueueRangeStart) << "the transparent pass is drawn last";
    EXPECT_EQ(kQueueIndexEnd, context.m_QueueRangeEnd);
}

// With a perspective camera at z 10 and bias 10 the key is -(10 * 10) - 10 = -110; with an
// orthographic one it is -10 - 10 = -20. The bias moves the key but must leave viewDepth equal to
// z.
TEST_F(RenderLoopTest, DistanceKeysAreNegatedSquaredDistanceOrViewZLessTheSortingBias)
{
    const InstanceID material = MaterialWithQueue(2000);
    struct Case
    {
        bool orthographic;
        float z;
        float bias;
        float key;
    };
    const Case cases[] = {
        {false, 10.0F, 0.0F, -100.0F},
        {false, 10.0F, 10.0F, -110.0F},
        {true, 10.0F, 0.0F, -10.0F},
        {true, 20.0F, 0.0F, -20.0F},
        {true, 10.0F, 10.0F, -20.0F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "orthographic " << c.orthographic << " z " << c.z << " bias " << c.bias);
        camera->SetOrthographic(c.orthographic);
        SlotRenderer renderer(Vector3f(0, 0, c.z), {material});
        renderer.bias = c.bias;
        RenderLoopContext& context = Run({&renderer});
        ASSERT_EQ(1u, context.m_OpaqueQueue.size());
        EXPECT_FLOAT_EQ(c.key, context.m_OpaqueQueue[0].distance);
        EXPECT_FLOAT_EQ(c.z, context.m_OpaqueQueue[0].viewDepth);
    }
}

// The first run queues three transparent entries and the second just one. An unchanged data
// pointer and capacity show that the storage was reused, and the size of 1 shows that no old
// entries remain.
TEST_F(RenderLoopTest, QueuesAreEmptiedNotFreedBetweenRuns)
{
    const InstanceID material = MaterialWithQueue(3000);
    SlotRenderer a(Vector3f(0, 0, 5), {material, material});
    SlotRenderer b(Vector3f(0, 0, 6), {material});
    RenderLoopContext& context = Run({&a, &b});
    const QueueDrawEntry* storage = context.m_TransparentQueue.data();
    const size_t capacity = context.m_TransparentQueue.capacity();
    // The returned reference is not needed: context already refers to the same camera's loop.
    Run({&b});
    EXPECT_EQ(1u, context.m_TransparentQueue.size());
    EXPECT_EQ(storage, context.m_TransparentQueue.data());
    EXPECT_EQ(capacity, context.m_TransparentQueue.capacity());
    EXPECT_EQ(0u, context.m_OpaqueQueue.size());
}

// The visible list is empty, so the message does not depend on having anything to draw. Comparing
// the whole log also proves that the forward run adds nothing to the two deferred messages.
TEST_F(RenderLoopTest, TheDeferredPathReportsItsOpaquePassEveryFrame)
{
    LogCapture log;
    Run({}, kRenderingPathDeferred);
    Run({}, kRenderingPathDeferred);
    Run({}, kRenderingPathForward);
    const std::vector<std::string> expected(2, "Pre-pass rendering loop should never happen on this platform!");
    EXPECT_EQ(expected, log.Messages());
}
