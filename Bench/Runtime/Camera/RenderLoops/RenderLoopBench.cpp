/*
 * Measures how long RunRenderLoop takes to fill the opaque and transparent queues of a camera's
 * loop context, next to a hand-written loop that builds the same kind of entries. Setup installs a
 * quiet device, a render manager, one camera and a set of renderers pushed straight into the
 * camera's visible list. Two untimed frames warm the context up, then both builders run
 * alternately over that list, each timing itself. Afterwards the queue sizes, storage pointers and
 * allocation count are compared, and the results go out as counters. Teardown clears the global
 * manager and device slots, which point at locals of the benchmark function.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Bench/BenchEngineObjects.h"
#include "Bench/BenchTiming.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/Support/QuietGfxDevice.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// Renderers pick from these by index modulo 8, so many of them share a material.
const int kMaterialKinds = 8;

void RegisterClasses()
{
    // The static initializer runs on the first call only, so a repeated run of the benchmark
    // function does not register the classes twice.
    static const bool registered = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDRenderManager, &RenderManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDScene, &Corvid::Scene::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDShader, &Shader::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDScriptMapper, &ScriptMapper::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDMaterial, &Corvid::Material::RegisterClass, &Corvid::Material::InitializeClass, &Corvid::Material::CleanupClass);
        // The registry is initialized only after the registrations above, and the message tables
        // are built last, after the message identifiers and the post-init callbacks.
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)registered;
}


// What the queue build does, as one plain loop: the same renderer calls, the same
// keys, the entries appended to two arrays reserved beforehand.
void PlainQueueBuild(VisibleNodes& visible, const Matrix4x4f& view, const Vector3f& eye, dynamic_array<QueueDrawEntry>& opaque, dynamic_array<QueueDrawEntry>& transparent)
{
    // Entries of the previous round are dropped first, so the sizes read after the timing describe
    // a single build.
    opaque.resize_uninitialized(0);
    transparent.resize_uninitialized(0);
    for (VisibleNode& node : visible)
    {
        const BaseRenderer& renderer = *node.renderer;
        const Vector3f& c = node.transformInfo.worldAABB.m_Center;
        // This is the third row of the column-major view matrix applied to the box centre, which
        // gives its view-space z without a full matrix multiply. The entry stores it negated.
        const float z = view[2] * c.x + view[6] * c.y + view[10] * c.z + view[14];
        // Farther renderers get smaller values: with no bias, a centre 5 units from the eye gives
        // -25 and one 10 units away gives -100. A positive bias lowers the value further.
        const float distance = -SqrMagnitude(eye - c) - renderer.GetSortingBias();
        const intptr_t batchKey = renderer.GetStaticBatchKey();
        const int count = renderer.GetMaterialCount();
        for (int slot = 0; slot < count; ++slot)
        {
            Corvid::Material* material = GetRenderMaterial(renderer, slot);
            const int queue = material->GetRenderQueue();
            // The entry keeps the address of the node inside the visible list, so that list must
            // not grow or move while the queues are in use.
            const QueueDrawEntry entry{material, int16_t(queue), uint16_t(renderer.GetSubsetIndex(slot)), slot, batchKey, distance, -z, &node, material->ShaderOrErrorShader()};
            (queue <= kQueueIndexMaxOpaque ? opaque : transparent).push_back(entry);
        }
    }
}
}

// RunRenderLoop for 2,000 visible renderers of one to three material slots, with
// empty loops, against the plain loop building the same entries into reserved
// arrays; target: at most 1.5x, and no allocation or queue growth once warm.
static void BM_RenderLoopQueueBuild(benchmark::State& state)
{
    RegisterClasses();
    const int count = int(state.range(0));
    QuietGfxDevice device;
    // The device is in place before the shader runtime starts, and the teardown undoes the two in
    // reverse order.
    SetGfxDevice(&device);
    InitShaderRuntime();
    RenderManager renderManager(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerRenderManager, &renderManager);

    Corvid::GameObject* gameObject = MakeObject<Corvid::GameObject>();
    gameObject->AttachComponent(*MakeObject<Transform>());
    Camera* camera = MakeObject<Camera>();
    gameObject->AttachComponent(*camera);
    camera->SetClearFlags(kClearSolidColor);

    std::vector<Corvid::Material*> materials;
    for (int i = 0; i < kMaterialKinds; ++i)
    {
        Corvid::Material* material = MakeObject<Corvid::Material>();
        // Materials 3 and 7 get 3000 and the other six get 2000, each combined with the custom
        // queue bit.
        material->SetRawRenderQueue(int32_t(Corvid::Material::kCustomRenderQueueBit | uint32_t(i % 4 == 3 ? 3000 : 2000)));
        materials.push_back(material);
    }
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    VisibleNodes& visible = camera->GetVisibleNodes();
    for (int i = 0; i < count; ++i)
    {
        // The remainders spread the boxes over a repeating grid in front of the origin. Renderer
        // 1999, for example, sits at (39, 21, 204).
        renderers.push_back(std::make_unique<TestRenderer>(AABB(Vector3f(float(i % 40), float(i % 23), 5.0F + float(i % 300)), Vector3f(1, 1, 1))));
        // Renderer i has i % 3 + 1 slots, and its materials lie three apart. Renderer 5 gets
        // materials 5, 0 and 3, so one renderer can carry both queue values. With 2,000 renderers
        // this makes 3,999 slots.
        for (int slot = 0; slot <= i % 3; ++slot)
            renderers.back()->materials.push_back(materials[size_t((i + slot * 3) % kMaterialKinds)]);
        // The node takes a raw pointer. The renderer itself lives on the heap, so growth of the
        // owning vector does not invalidate it.
        visible.push_back(VisibleNode{renderers.back()->UpdatedTransformInfo(), renderers.back().get(), 1.0F});
    }
    RenderLoopContext& context = camera->GetRenderLoop();
    dynamic_array<QueueDrawEntry> opaque;
    dynamic_array<QueueDrawEntry> transparent;
    // Three slots is the maximum per renderer, so either array could hold every entry without
    // growing inside the timed loop.
    opaque.reserve(size_t(count) * 3);
    transparent.reserve(size_t(count) * 3);
    const Matrix4x4f view = camera->GetWorldToCameraMatrix();
    const Vector3f eye = camera->GetPosition();

    // These frames let the context reach its working size before the baseline below is taken;
    // otherwise first-use growth would count as a warm-frame allocation.
    for (int frame = 0; frame < 2; ++frame)
        RunRenderLoop(context, kRenderingPathForward, visible, false);
    const size_t liveBefore = LiveEngineAllocations();
    // A queue that regrew would normally move its storage, so the addresses are kept for
    // comparison after the timed frames.
    const QueueDrawEntry* opaqueStorage = context.m_OpaqueQueue.data();
    const QueueDrawEntry* transparentStorage = context.m_TransparentQueue.data();
    std::vector<double> best;
    for (auto _ : state)
    {
        // Each lambda returns its own thread time, and the results come back in the same order:
        // index 0 is the render loop, index 1 the plain build. The benchmark's own time covers the
        // whole alternating run, so the counters carry the figures that matter.
        best = BestAlternatingSelfTimed(
            30,
            [&] {
                const double start = ThreadSeconds();
                RunRenderLoop(context, kRenderingPathForward, visible, false);
                return ThreadSeconds() - start;
            },
            [&] {
                const double start = ThreadSeconds();
                PlainQueueBuild(visible, view, eye, opaque, transparent);
                benchmark::DoNotOptimize(opaque.data());
                benchmark::DoNotOptimize(transparent.data());
                return ThreadSeconds() - start;
            });
    }
    // Both sides still hold their last build here. Only the counts per queue are compared, not the
    // entries. SkipWithError marks the run as failed but does not leave the function, so the
    // teardown below still runs.
    if (context.m_OpaqueQueue.size() != opaque.size() || context.m_TransparentQueue.size() != transparent.size())
        state.SkipWithError("the loop and the plain build queued different counts");
    if (LiveEngineAllocations() != liveBefore || context.m_OpaqueQueue.data() != opaqueStorage || context.m_TransparentQueue.data() != transparentStorage)
        state.SkipWithError("a warm frame allocated");
    state.counters["entries"] = double(opaque.size() + transparent.size());
    state.counters["loop_us"] = best[0] * 1e6;
    state.counters["plain_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];

    // The nodes point at the renderers and were added by hand, so the list is emptied before the
    // camera goes away.
    visible.resize_uninitialized(0);
    // Going from the last index down keeps the remaining indices valid while components are
    // removed. The pointer is fetched first, because after the removal the index no longer leads
    // to it.
    for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
    {
        Corvid::Component* component = gameObject->GetComponentAtIndex(i);
        gameObject->RemoveComponentAtIndex(i);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
    for (Corvid::Material* material : materials)
        DestroyObjectNow(material);
    // The manager is a local of this function, so its global slot must be cleared before the
    // function returns.
    SetManagerByIndex(kManagerRenderManager, nullptr);
    CleanupShaderRuntime();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_RenderLoopQueueBuild)->Arg(2000)->Iterations(1)->Unit(benchmark::kMicrosecond);
