/*
 * Runs the forward and vertex-lit render loops over hand-built queues and checks what is drawn, in
 * what order and with which lights. Shaders are short script texts whose passes carry a number in
 * their colour, and the renderers, the batch drawer and the queue callbacks write lines with names
 * and numbers into the device's trace. A test makes lights, materials and renderers, queues them
 * and calls RunForward or RunVertexLit, which clear the trace, cull the lights and run the loop.
 * The queue survives a run, so a test empties it before queueing a different set.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "LightTestSupport.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawCallBatcher.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// Points at the trace of the current test's device from SetUp to TearDown. The renderers, probes
// and the batch drawer have no access to the fixture, so they write through this pointer and must
// not draw outside that span.
std::vector<std::string>* s_Trace = nullptr;

// A mesh-type renderer that writes "name pass" into the trace when drawn; the pass
// is the red tenths of the colour the pass set.
class TracedRenderer : public TestRenderer
{
public:
    TracedRenderer(std::string name, const Vector3f& centre) : TestRenderer(AABB(centre, Vector3f(0.5F, 0.5F, 0.5F))), name(std::move(name))
    {
        m_RendererType = kRendererMesh;
    }
    void Render(int, const ChannelAssigns&) override
    {
        // The cast relies on LightTest::SetUp having installed its LightsTestDevice as the current
        // device.
        const LightsTestDevice& device = static_cast<LightsTestDevice&>(GetGfxDevice());
        s_Trace->push_back(name + " " + std::to_string(device.passTag));
        if (device.onDraw)
            device.onDraw();
    }
    // A key of 0 means the renderer is in no static batch; renderers with the same other key
    // belong together.
    intptr_t GetStaticBatchKey() const override { return batchKey; }
    void SetLightmap(int index) { SetLightmapIndexInt(index); }

    std::string name;
    intptr_t batchKey = 0;
};

// Stands in for the engine's drawing of batched meshes and writes one line per batch, such as
// "batch a 1 b 1". The entries' renderers are cast to TracedRenderer, so only such renderers may
// be queued in these tests.
void DrawBatch(const DrawCallBatcher::Entry* entries, int count, const ChannelAssigns&)
{
    std::string line = "batch";
    const LightsTestDevice& device = static_cast<LightsTestDevice&>(GetGfxDevice());
    // The hook runs once for the whole batch, not once for each renderer in it.
    if (device.onDraw)
        device.onDraw();
    for (int i = 0; i < count; ++i)
        line += " " + static_cast<TracedRenderer*>(entries[i].renderer)->name + " " + std::to_string(device.passTag);
    s_Trace->push_back(line);
}

// Runs the callback's check when the loop reaches its queue.
class QueueProbe : public Renderable
{
public:
    explicit QueueProbe(std::string name) : name(std::move(name)) {}
    void RenderForCurrentCamera() override
    {
        s_Trace->push_back("callback " + name);
        cachingSeen = IsRenderLoopStateCaching();
    }
    std::string name;
    // Starts as true, so a check for false fails if the callback never ran.
    bool cachingSeen = true;
};

// Builds the script text of one pass, with the tag as tenths of red. Tag 6 is written as 0.600000,
// and the device's SetColor gets it back as int(6.0 + 0.5) = 6; the added half absorbs the
// rounding of the float. Further tags go inside the same Tags block as the light mode.
std::string PassText(const char* lightMode, int tag, const char* extraTags = "")
{
    return std::string("Pass { Tags { \"LightMode\" = \"") + lightMode + "\" " + extraTags + "} Color (" + std::to_string(tag / 10.0F) +
        ", 0, 0, 1) BindChannels { Bind \"vertex\", vertex } } ";
}
}

class LitRenderLoopTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        InitShaderRuntime();
        s_Trace = &device.trace;
        // This hook is global, so TearDown has to clear it again.
        SetBatchedMeshRendererDrawer(&DrawBatch);
        renderManager = std::make_unique<RenderManager>(kMemBaseObject, kCreationModeNormal);
        SetManagerByIndex(kManagerRenderManager, renderManager.get());
        quality.ResetToDefaults();
        // At most two lights get an add pass of their own, so a third light on an object has to be
        // handled another way.
        Quality().pixelLightCount = 2;
        SetManagerByIndex(kManagerQualitySettings, &quality);
        lightmaps = static_cast<LightmapSettings*>(CreateObjectOfClass(kClassIDLightmapSettings, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        // Two entries make 0 and 1 the indices inside the list; a test uses 3 as one past it.
        lightmaps->SetLightmaps(LightmapSettings::Lightmaps(2));
        SetManagerByIndex(kManagerLightmapSettings, lightmaps);

        // The camera's game object stays inactive, since the loops get the camera through the
        // context. LightTest::TearDown destroys both, as the object is in the made list.
        Corvid::GameObject* cameraObject = MakeGameObject("Camera", false);
        camera = static_cast<Camera*>(CreateObjectOfClass(kClassIDCamera, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        camera->ResetToDefaults();
        cameraObject->AttachComponent(*camera);
        context = std::make_unique<RenderLoopContext>(*camera);
    }
    // Undoes SetUp so that nothing is left pointing at a destroyed object. The context refers to
    // the camera and goes first, the materials and shaders go while the shader runtime still
    // exists, and the base class, which destroys the camera and unsets the device, comes after
    // them.
    void TearDown() override
    {
        context.reset();
        for (Object* object : assets)
            DestroyObjectNow(object);
        // Each manager slot is emptied before its object is destroyed. The quality settings are a
        // member of the fixture, so their slot too would otherwise point at a dead object in the
        // next test.
        SetManagerByIndex(kManagerLightmapSettings, nullptr);
        DestroyObjectNow(lightmaps);
        SetManagerByIndex(kManagerQualitySettings, nullptr);
        SetManagerByIndex(kManagerRenderManager, nullptr);
        renderManager.reset();
        SetBatchedMeshRendererDrawer(nullptr);
        Shader::DestroyErrorShader();
        CleanupShaderRuntime();
        LightTest::TearDown();
        s_Trace = nullptr;
    }

    // Returns a reference into the current level, so a test can change a setting between two runs
    // and the next run sees it.
    QualitySetting& Quality() { return quality.GetLevels()[size_t(quality.GetCurrentIndex())]; }

    // Makes a new shader on every call, so two materials from here never share one, even with the
    // same text. Both objects go into the assets list, which TearDown destroys. The default queue
    // of 2000 is on the opaque side; tests of the transparent loop pass 3000 or another value from
    // 2501 up.
    Corvid::Material* MaterialFor(const std::string& subShaders, int queue = 2000)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetScriptText("Shader \"Test\" { " + subShaders + " }");
        assets.push_back(shader);
        Corvid::Material* material = NewObject<Corvid::Material>();
        material->SetShader(shader);
        // The custom bit marks the queue as set on the material itself, so the number given here
        // is used.
        material->SetRawRenderQueue(int32_t(Corvid::Material::kCustomRenderQueueBit | uint32_t(queue)));
        assets.push_back(material);
        return material;
    }

    // Renderers are held by pointer, so the references handed out stay valid while the vector
    // grows. The default centre is where WhitePoint puts its lights.
    TracedRenderer& Renderer(const std::string& name, const Vector3f& centre = Vector3f(0, 0, 5))
    {
        renderers.push_back(std::make_unique<TracedRenderer>(name, centre));
        return *renderers.back();
    }

    // One queue entry per (renderer, material), with the camera's distance keys.
    void Queue(TracedRenderer& renderer, Corvid::Material* material, int materialIndex = 0)
    {
        // The transform info has to be brought up to date before the next line copies it into the
        // node.
        renderer.UpdateTransformInfo();
        // The queue entry keeps a bare pointer to this node, so nodes are allocated one by one and
        // live until the fixture ends, even after the queue is emptied.
        nodes.push_back(std::make_unique<VisibleNode>(VisibleNode{renderer.GetTransformInfo(), &renderer, 0.999F}));
        const Vector3f centre = renderer.bounds.m_Center;
        QueueDrawEntry entry = {};
        entry.material = material;
        entry.queue = int16_t(material->GetRenderQueue());
        entry.materialIndex = materialIndex;
        entry.staticBatchKey = renderer.batchKey;
        // Measured from the origin as a negative square, so nearer entries have the larger key:
        // depth 2 gives -4 and depth 9 gives -81.
        entry.distance = -SqrMagnitude(centre);
        entry.viewDepth = centre.z;
        entry.node = nodes.back().get();
        entry.shader = material->ShaderOrErrorShader();
        queue.push_back(entry);
    }

    // Reduces the trace to draws and queue callbacks by leaving out the lines for light setup,
    // view changes and combiner resets. Tests that care about those read device.trace directly.
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> draws;
        for (const std::string& line : device.trace)
            if (line.rfind("SetLight", 0) != 0 && line.rfind("LightsInUse", 0) != 0 && line != "SetView" && line != "ForgetCombiners")
                draws.push_back(line);
        return draws;
    }

    // Clears the trace first, so a test sees only the latest run. The flag picks the range and the
    // sorting, but the queue is not filtered, so a test has to queue entries that belong to that
    // side.
    void RunForward(bool opaque)
    {
        device.trace.clear();
        context->m_QueueRangeStart = opaque ? 0 : kQueueIndexMinTransparent;
        context->m_QueueRangeEnd = opaque ? kQueueIndexMinTransparent : kQueueIndexEnd;
        // Lights are culled afresh for each run, so those made since the last run take part.
        Manager().CullLights(Cull());
        forward.Run(*context, queue, opaque, false, false);
    }

    // Takes the same steps as RunForward with the vertex-lit loop, so the two can be compared on
    // one queue.
    void RunVertexLit(bool opaque)
    {
        device.trace.clear();
        context->m_QueueRangeStart = opaque ? 0 : kQueueIndexMinTransparent;
        context->m_QueueRangeEnd = opaque ? kQueueIndexMinTransparent : kQueueIndexEnd;
        Manager().CullLights(Cull());
        vertexLit.Run(*context, queue, opaque, false);
    }

    static ShadowCullData Cull()
    {
        ShadowCullData data;
        data.viewDirection = Vector3f(0, 0, 1);
        data.farDistance = 1e6F;
        // With normal +x and distance 1e9, a plane accepts everything with x above -1e9. No light
        // in these tests is lost to the culling planes.
        for (Plane& plane : data.cameraCullPlanes)
            plane = {Vector3f(1, 0, 0), 1e9F};
        return data;
    }

    // The range of 100 reaches the renderers used here, which lie at most 9 units from the origin.
    // With lights at one position only the intensity tells them apart. It is set before WakeUp so
    // that the derived values follow it.
    Light* WhitePoint(float intensity, const Vector3f& position = Vector3f(0, 0, 5))
    {
        Light* light = MakeLight(kLightPoint, position);
        light->SetIntensity(intensity);
        light->SetRange(100.0F);
        light->WakeUp(0);
        return light;
    }

    std::unique_ptr<RenderManager> renderManager;
    QualitySettings quality{kMemBaseObject, kCreationModeNormal};
    LightmapSettings* lightmaps = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<RenderLoopContext> context;
    std::vector<Object*> assets;
    std::vector<std::unique_ptr<TracedRenderer>> renderers;
    std::vector<std::unique_ptr<VisibleNode>> nodes;
    RenderObjectQueue queue;
    ForwardRenderLoop forward;
    VertexLitRenderLoop vertexLit;
};

TEST_F(LitRenderLoopTest, BasePassThenOneAddPassPerPixelLightTheLastFaded)
{
    Light* bright = WhitePoint(10.0F);
    Light* second = WhitePoint(6.0F);
    WhitePoint(2.0F);
    Corvid::Material* lit = MaterialFor("SubShader { " + PassText("ForwardBase", 1) + PassText("ForwardAdd", 2) + "}");
    TracedRenderer& cube = Renderer("cube");
    Queue(cube, lit);

    // Each add draw sees its light's colour in _LightColor0.
    std::vector<float> addColours;
    // Called during the base draw as well, so entry 0 of the list belongs to the base pass and
    // entries 1 and 2 to the add passes.
    device.onDraw = [&] { addColours.push_back(device.Vector(kShaderVecPixelLightColor0).x); };
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"cube 1", "cube 2", "cube 2"}), Draws());
    ASSERT_EQ(3u, addColours.size());
    EXPECT_FLOAT_EQ(bright->GetFinalColor().r, addColours[1]);
    // The second pixel light is dimmed: 6 x 0.49994 is about 2.9996. The brightest light above
    // keeps its full colour.
    EXPECT_NEAR(second->GetFinalColor().r * 0.49994F, addColours[2], 1e-4F);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("SHADOWS_OFF")));
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(GetShaderKeywordIndex("VERTEXLIGHT_ON"))) << "the third light goes per vertex";

    // Without pixel lights the add pass is not drawn at all.
    Quality().pixelLightCount = 0;
    // The queue is reused unchanged; only the quality setting differs from the first run.
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"cube 1"}), Draws());
}

TEST_F(LitRenderLoopTest, OpaqueDrawsAllBasePassesFirstTransparentGoesBackToFront)
{
    WhitePoint(5.0F);
    const std::string twoPasses = "SubShader { " + PassText("ForwardBase", 1) + PassText("ForwardAdd", 2) + "}";
    Corvid::Material* opaque = MaterialFor(twoPasses);
    TracedRenderer& near = Renderer("near", Vector3f(0, 0, 2));
    TracedRenderer& far = Renderer("far", Vector3f(0, 0, 9));
    // The far renderer is queued first, so the expected order can only come from sorting.
    Queue(far, opaque);
    Queue(near, opaque);
    RunForward(true);
    // Opaque entries run nearest first within each pass: both base passes, then both add passes.
    EXPECT_EQ(std::vector<std::string>({"near 1", "far 1", "near 2", "far 2"}), Draws());

    queue.resize_uninitialized(0);
    Corvid::Material* glass = MaterialFor(twoPasses, 3000);
    Queue(near, glass);
    Queue(far, glass);
    RunForward(false);
    // Transparent objects are finished one at a time, base and add pass together, because the
    // nearer one has to blend over the complete farther one.
    EXPECT_EQ(std::vector<std::string>({"far 1", "far 2", "near 1", "near 2"}), Draws());
}

TEST_F(LitRenderLoopTest, EqualStatesBatchButTwoPassObjectsDoNot)
{
    Corvid::Material* single = MaterialFor("SubShader { " + PassText("ForwardBase", 1) + "}");
    TracedRenderer& a = Renderer("a", Vector3f(0, 0, 3));
    TracedRenderer& b = Renderer("b", Vector3f(0, 0, 4));
    Queue(a, single);
    Queue(b, single);
    RunForward(true);
    // The same material, no light and no static batch key: one state for both, so a single batch
    // line is written.
    EXPECT_EQ(std::vector<std::string>({"batch a 1 b 1"}), Draws());

    queue.resize_uninitialized(0);
    Corvid::Material* twoPasses = MaterialFor("SubShader { " + PassText("ForwardBase", 1) + PassText("Always", 3) + "}");
    Queue(a, twoPasses);
    Queue(b, twoPasses);
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"a 1", "b 1", "a 3", "b 3"}), Draws()) << "each pass of a two-pass object sets up again";

    // Add passes never batch, whatever their state.
    queue.resize_uninitialized(0);
    WhitePoint(4.0F);
    Corvid::Material* lit = MaterialFor("SubShader { " + PassText("ForwardBase", 1) + PassText("ForwardAdd", 2) + "}");
    // The shader has two passes, so without a shared static batch key the base passes would be
    // drawn singly, as in the step before.
    a.batchKey = b.batchKey = 9;
    Queue(a, lit);
    Queue(b, lit);
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"batch a 1 b 1", "a 2", "b 2"}), Draws()) << "a static batch's base passes still batch";
}

TEST_F(LitRenderLoopTest, QueueCallbacksRunWhereTheLoopReachesTheirQueue)
{
    // Each probe is named after the queue it is registered for, so the trace shows which callback
    // ran.
    QueueProbe atRangeStart("2501"), at3000("3000"), opaqueSide("2000");
    renderManager->AddQueueCallback(&atRangeStart, kQueueIndexMinTransparent);
    renderManager->AddQueueCallback(&at3000, 3000);
    renderManager->AddQueueCallback(&opaqueSide, 2000);
    const std::string pass = "SubShader { " + PassText("ForwardBase", 1) + "}";
    TracedRenderer& first = Renderer("first");
    TracedRenderer& later = Renderer("later");
    Queue(first, MaterialFor(pass, 2501));
    Queue(later, MaterialFor(pass, 3100));
    RunForward(false);
    EXPECT_EQ(std::vector<std::string>({"first 1", "callback 2501", "callback 3000", "later 1"}), Draws())
        << "an entry at the range start triggers nothing; 3100 passes 2501 and 3000";

    queue.resize_uninitialized(0);
    Queue(first, MaterialFor(pass, 2600));
    RunForward(false);
    // 2600 lies between the two callbacks, so one runs before the draw. The other has no later
    // entry to trigger it and runs when the loop ends.
    EXPECT_EQ(std::vector<std::string>({"callback 2501", "first 1", "callback 3000"}), Draws()) << "3000 runs at the end";

    queue.resize_uninitialized(0);
    Queue(first, MaterialFor(pass, 2000));
    RunForward(true);
    // Here the entry's queue is above the start of the opaque range, so the callback of that same
    // queue runs before it, unlike the entry at 2501.
    EXPECT_EQ(std::vector<std::string>({"callback 2000", "first 1"}), Draws()) << "the opaque loop runs only its own range, 3000 never";
    // The render manager holds pointers to these local probes and outlives them, so they are taken
    // out before the test returns.
    renderManager->RemoveQueueCallback(&atRangeStart);
    renderManager->RemoveQueueCallback(&at3000);
    renderManager->RemoveQueueCallback(&opaqueSide);
}

TEST_F(LitRenderLoopTest, SoftVegetationPassesNeedTheQualitySetting)
{
    // Both passes have the same light mode; only the second asks for the option, so its tag 4
    // shows whether the option was honoured.
    Corvid::Material* grass = MaterialFor("SubShader { " + PassText("ForwardBase", 1) + PassText("ForwardBase", 4, "\"RequireOptions\" = \"SoftVegetation\" ") + "}");
    TracedRenderer& tuft = Renderer("tuft");
    Queue(tuft, grass);
    Quality().softVegetation = false;
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"tuft 1"}), Draws());
    // The material and the queue stay the same, so the requirement has to be checked on each run
    // and not only when the shader is parsed.
    Quality().softVegetation = true;
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"tuft 1", "tuft 4"}), Draws());
}

TEST_F(LitRenderLoopTest, AnIndexPastTheLightmapsIsLightmappedOnlyOnTheForwardPath)
{
    // Vertex-lit passes only: the forward path falls back to them.
    Corvid::Material* material = MaterialFor("SubShader { " + PassText("Vertex", 5) + PassText("VertexLM", 6) + "}");
    TracedRenderer& mapped = Renderer("mapped");
    // The fixture has two lightmaps, so index 3 names no entry. The two loops judge this
    // differently, and the pass number shows which way each went: 6 for VertexLM and 5 for Vertex.
    mapped.SetLightmap(3);
    Queue(mapped, material);
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"mapped 6"}), Draws()) << "index 3 < 254 counts as lightmapped";
    RunVertexLit(true);
    EXPECT_EQ(std::vector<std::string>({"mapped 5"}), Draws()) << "two lightmaps hold no entry 3";

    // The queued entry is not rebuilt, so the loop has to read the index from the renderer. With
    // -1 the forward path no longer counts it as lightmapped.
    mapped.SetLightmap(-1);
    RunForward(true);
    EXPECT_EQ(std::vector<std::string>({"mapped 5"}), Draws());
}

TEST_F(LitRenderLoopTest, VertexLitSetsAtMostTheDevicesLightsOncePerBatch)
{
    // Intensities rise from 1 to 6 at one position, so the lights are made in the opposite order
    // to their importance. With maxLights at 4, two of the six are left out.
    for (int i = 0; i < 6; ++i)
        WhitePoint(float(i + 1));
    Corvid::Material* material = MaterialFor("SubShader { " + PassText("Vertex", 5) + "}");
    TracedRenderer& a = Renderer("a", Vector3f(0, 0, 3));
    TracedRenderer& b = Renderer("b", Vector3f(0, 0, 4));
    Queue(a, material);
    Queue(b, material);
    RunVertexLit(true);
    // The complete trace is compared, which shows that the four lights are set once before the
    // batch and not again for its second renderer.
    EXPECT_EQ(std::vector<std::string>({"SetView", "SetLight 0", "SetLight 1", "SetLight 2", "SetLight 3", "LightsInUse 4", "batch a 5 b 5", "SetView"}), device.trace);
    EXPECT_EQ(Vector4f(0, 0, 5, 1), device.lights[0].position);
    EXPECT_FLOAT_EQ(6.0F, device.lights[0].color.r) << "the most important first";
}

TEST_F(LitRenderLoopTest, VertexLitBatchesStaticBatchesAndBreaksOnLightmapChanges)
{
    Corvid::Material* twoPasses = MaterialFor("SubShader { " + PassText("Vertex", 5) + PassText("Always", 3) + "}");
    TracedRenderer& a = Renderer("a", Vector3f(0, 0, 3));
    TracedRenderer& b = Renderer("b", Vector3f(0, 0, 4));
    // In the forward loop, two-pass objects without a key were drawn one by one; here the shared
    // key lets each pass batch on its own.
    a.batchKey = b.batchKey = 7;
    Queue(a, twoPasses);
    Queue(b, twoPasses);
    RunVertexLit(true);
    EXPECT_EQ(std::vector<std::string>({"batch a 5 b 5", "batch a 3 b 3"}), Draws()) << "a static batch's two-pass renderers still batch";

    queue.resize_uninitialized(0);
    Corvid::Material* single = MaterialFor("SubShader { " + PassText("VertexLM", 6) + PassText("Vertex", 5) + "}");
    // Key 0 takes the renderers out of the static batch, so only equal states could still join
    // them.
    a.batchKey = b.batchKey = 0;
    a.SetLightmap(0);
    b.SetLightmap(1);
    Queue(a, single);
    Queue(b, single);
    RunVertexLit(true);
    EXPECT_EQ(std::vector<std::string>({"a 5", "b 5"}), Draws()) << "another lightmap breaks the batch";
    // The trace was cleared at the start of this run, so the cache was reset once in it, not once
    // per renderer.
    EXPECT_EQ(1, std::count(device.trace.begin(), device.trace.end(), "ForgetCombiners"));
}

TEST_F(LitRenderLoopTest, VertexLitCachesCombinersOnlyWhileDrawing)
{
    QueueProbe probe("2100");
    renderManager->AddQueueCallback(&probe, 2100);
    const std::string pass = "SubShader { " + PassText("Vertex", 5) + "}";
    TracedRenderer& a = Renderer("a");
    TracedRenderer& b = Renderer("b");
    Queue(a, MaterialFor(pass, 2000));
    // Queue 2200 puts the second draw after the callback at 2100, so the loop has to switch the
    // cache off for the callback and go on drawing afterwards.
    Queue(b, MaterialFor(pass, 2200));
    // Starts as false and is set from inside a draw, so the check for true also shows that the
    // hook ran.
    bool cachingWhileDrawing = false;
    device.onDraw = [&] { cachingWhileDrawing = IsRenderLoopStateCaching(); };
    RunVertexLit(true);
    EXPECT_EQ(std::vector<std::string>({"a 5", "callback 2100", "b 5"}), Draws());
    EXPECT_FALSE(probe.cachingSeen) << "callbacks run without the cache";
    EXPECT_TRUE(cachingWhileDrawing);
    EXPECT_FALSE(IsRenderLoopStateCaching());
    renderManager->RemoveQueueCallback(&probe);
}

namespace
{
// The renderer names in the order they were drawn, singly or in batches.
std::vector<std::string> DrawnNames(const std::vector<std::string>& draws)
{
    // Splits each line at spaces and keeps every second word, so "batch a 1 b 1" gives a and b,
    // and "a 1" gives a. Lines must not be empty, and a renderer's name may hold no space and must
    // not be "batch". Callback lines do not belong in the input.
    std::vector<std::string> names;
    for (const std::string& line : draws)
    {
        std::vector<std::string> words;
        for (size_t start = 0; start < line.size();)
        {
            // For the last word find returns npos, which min cuts to the line's length; start then
            // lies past the end and the loop stops.
            const size_t end = std::min(line.find(' ', start), line.size());
            words.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        // "name tag" or "batch name tag name tag ...".
        for (size_t i = words[0] == "batch" ? 1 : 0; i + 1 < words.size(); i += 2)
            names.push_back(words[i]);
    }
    return names;
}
}

// Every step of both orders in one queue each: static batches largest key first,
// then (outside batches) the material index, shader, material, nearer first and the
// queue position on a full tie; transparent entries farther first before the rest.
TEST_F(LitRenderLoopTest, ForwardOrdersBreakTiesFieldByField)
{
    const std::string onePass = "SubShader { " + PassText("ForwardBase", 1) + "}";
    // a1 and a2 share the shader of the lower instance ID, a1 the lower material ID.
    Corvid::Material* a1 = MaterialFor(onePass);
    Corvid::Material* b1 = MaterialFor(onePass);
    // The order depends on instance IDs, and which shader has the lower one is not fixed by the
    // test. Swapping the pointers settles the roles; the assets list still holds both materials.
    if (a1->GetShader()->GetInstanceID() > b1->GetShader()->GetInstanceID())
        std::swap(a1, b1);
    // Made by hand, since MaterialFor would give it a shader of its own. With the shared shader
    // and queue only the material ID separates it from a1.
    Corvid::Material* a2 = NewObject<Corvid::Material>();
    a2->SetShader(a1->GetShader());
    a2->SetRawRenderQueue(a1->GetRawRenderQueue());
    assets.push_back(a2);
    if (a1->GetInstanceID() > a2->GetInstanceID())
        std::swap(a1, a2);

    const Vector3f near(0, 0, 2), far(0, 0, 9);
    const struct
    {
        const char* name;
        Corvid::Material* material;
        intptr_t batchKey;
        int materialIndex;
        Vector3f centre;
    } entries[] = {
        {"idx1", a1, 0, 1, near},
        {"bNear", b1, 0, 0, near},
        {"a1Far", a1, 0, 0, far},
        {"k1", b1, 1, 5, far},
        {"a2", a2, 0, 0, near},
        {"a1Near", a1, 0, 0, near},
        {"tie", a1, 0, 0, near},
        {"k2", a1, 2, 0, far},
    };
    for (const auto& e : entries)
    {
        TracedRenderer& renderer = Renderer(e.name, e.centre);
        renderer.batchKey = e.batchKey;
        Queue(renderer, e.material, e.materialIndex);
    }
    RunForward(true);
    // k2 and k1 lead because of their keys, although k1 has material index 5. Among index 0, the
    // lower shader comes first: a1 before a2, and within a1 the two at depth 2 before the one at
    // 9. a1Near and tie agree in every field, so their queue order decides. bNear has the higher
    // shader, and idx1 is last for its index although it was queued first.
    EXPECT_EQ(std::vector<std::string>({"k2", "k1", "a1Near", "tie", "a1Far", "a2", "bNear", "idx1"}), DrawnNames(Draws()));

    queue.resize_uninitialized(0);
    Corvid::Material* glass = MaterialFor(onePass, 3000);
    // The four entries share one material, so shader and material cannot decide between them.
    const struct
    {
        const char* name;
        intptr_t batchKey;
        int materialIndex;
        Vector3f centre;
    } glassEntries[] = {
        {"idx1", 0, 1, near},
        {"idx0", 0, 0, near},
        {"key1", 1, 3, near},
        {"farthest", 0, 2, far},
    };
    for (const auto& e : glassEntries)
    {
        TracedRenderer& renderer = Renderer(e.name, e.centre);
        renderer.batchKey = e.batchKey;
        Queue(renderer, glass, e.materialIndex);
    }
    RunForward(false);
    // Depth 9 comes before everything, even a static batch. Among the three at depth 2, key 1 wins
    // despite its material index of 3, and index 0 then precedes index 1.
    EXPECT_EQ(std::vector<std::string>({"farthest", "key1", "idx0", "idx1"}), DrawnNames(Draws()));
}
