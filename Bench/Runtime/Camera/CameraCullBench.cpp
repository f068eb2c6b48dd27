/*
 * Times a camera's cull of a scene of small boxes against a bare loop that tests the same boxes
 * against the same planes. The bounds are laid out so that a chosen share of them lies in view.
 * After two warm-up frames both sides take turns, and the best time of each gives the ratio. The
 * run is marked as failed if the two find different counts or if the number of live engine
 * allocations changes. The scene and render manager live on the stack and are registered globally,
 * so the teardown must undo that before they go.
 */
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include "Bench/BenchEngineObjects.h"
#include "Bench/BenchTiming.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CorvidScene.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/TestRenderer.h"

namespace
{
// Of each hundred nodes the first `visiblePercent` lie inside the view of a camera
// at the origin looking down +z over x and y in [-100, 100].
AABB CameraNodeBounds(int i, int visiblePercent)
{
    // With 10 percent, node 205 is inside (205 % 100 = 5) and sits at x = -20, y = -50, z = 215.
    // Node 110 is outside and gets x = 310. Inside nodes keep x in -75 to 74, y in -85 to 84 and z
    // in 10 to 909, so none touches a plane. The share is exact only when the count is a multiple
    // of 100.
    const bool inside = i % 100 < visiblePercent;
    const float x = inside ? float(i % 150) - 75.0F : 300.0F + float(i % 50);
    return AABB(Vector3f(x, float(i % 170) - 85.0F, 10.0F + float(i % 900)), Vector3f(0.5F, 0.5F, 0.5F));
}

void RegisterCameraClasses()
{
    // Each combination of arguments calls this again, and the static keeps it to one run. The
    // callbacks are registered before the registry is initialized, and the message tables are
    // built last, when classes and message identifiers exist.
    static const bool registered = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDGameObject, &Corvid::GameObject::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDComponent, &Corvid::Component::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDTransform, &Transform::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDCamera, &Camera::RegisterClass, &Camera::InitializeClass, nullptr);
        RegisterClassCallbacks(kClassIDRenderManager, &RenderManager::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(kClassIDScene, &Corvid::Scene::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)registered;
}

}

// A camera's whole cull (its parameters, the registry walk, the visible list and the
// placement snapshots) against the plain loop testing the same bounds against the
// same planes and collecting the indices; target: at most 2x at 20k nodes, and no
// allocation once warm.
static void BM_CameraCull(benchmark::State& state)
{
    RegisterCameraClasses();
    const int count = int(state.range(0));
    const int visiblePercent = int(state.range(1));
    RenderManager renderManager(kMemBaseObject, kCreationModeNormal);
    // A square output makes the view as wide as it is high, which the x range of the node layout
    // relies on.
    renderManager.SetOutputRects(Rectf(0, 0, 200, 200));
    SetManagerByIndex(kManagerRenderManager, &renderManager);
    Corvid::Scene scene(kMemBaseObject, kCreationModeNormal);
    SetManagerByIndex(kManagerScene, &scene);

    Corvid::GameObject* gameObject = MakeObject<Corvid::GameObject>();
    Transform* transform = MakeObject<Transform>();
    gameObject->AttachComponent(*transform);
    Camera* camera = MakeObject<Camera>();
    gameObject->AttachComponent(*camera);
    gameObject->MakeActive();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(100);
    camera->SetNear(0.1F);
    camera->SetFar(1000);

    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<AABB> bounds;
    for (int i = 0; i < count; ++i)
    {
        renderers.push_back(std::make_unique<TestRenderer>(CameraNodeBounds(i, visiblePercent), 0));
        // The scene gets a raw pointer while the vector keeps ownership, so each renderer must be
        // removed from the scene before the vector is destroyed.
        renderers.back()->handle = scene.AddRenderer(renderers.back().get());
        bounds.push_back(CameraNodeBounds(i, visiblePercent));
    }
    CullingParameters params;
    // Computed once and outside the timing, for the loop only. The camera does not move or change
    // afterwards, so these planes stay the ones its own cull uses.
    camera->CalculateCullingParameters(params, false);
    std::vector<int32_t> looped;
    // Room for every index up front, so the timed push_back never reallocates.
    looped.reserve(count);

    // Two warm-up frames; afterwards no frame may keep a block it allocated.
    for (int frame = 0; frame < 2; ++frame)
    {
        scene.NotifyInvisible();
        camera->Cull();
    }
    // Compares live blocks, so it catches memory that a frame keeps, not a block taken and
    // released within one frame.
    const size_t liveBefore = LiveEngineAllocations();
    std::vector<double> best;
    for (auto _ : state)
    {
        // Each side returns its own measured seconds, which lets it do its preparation before
        // starting its clock. The results come back in the order of the two callables.
        best = BestAlternatingSelfTimed(
            20,
            [&] {
                // Resets visibility before each cull, as in the warm-up frames, and stays outside
                // the measured time.
                scene.NotifyInvisible();
                const double start = ThreadSeconds();
                camera->Cull();
                return ThreadSeconds() - start;
            },
            [&] {
                // Clearing keeps the capacity, so the reserve above holds for all rounds.
                looped.clear();
                const double start = ThreadSeconds();
                for (int i = 0; i < count; ++i)
                    if (BoxInsideAllPlanes(bounds[i], params.planes, params.planeCount))
                        looped.push_back(i);
                benchmark::DoNotOptimize(looped.data());
                return ThreadSeconds() - start;
            });
    }
    const size_t live = LiveEngineAllocations();
    // Compares the number of nodes, not which ones. For 20000 nodes at 10 percent both should find
    // 2000.
    if (camera->GetVisibleNodes().size() != looped.size())
        state.SkipWithError("the cull and the loop found different counts");
    if (live != liveBefore)
        state.SkipWithError("a warm cull allocated");
    state.counters["visible"] = double(looped.size());
    state.counters["cull_us"] = best[0] * 1e6;
    state.counters["loop_us"] = best[1] * 1e6;
    state.counters["ratio"] = best[0] / best[1];

    // Removes from the last index down until none is left. The renderers are destroyed before the
    // scene at the end of the function, so the scene must not still point to them.
    while (scene.GetRendererNodeCount() != 0)
        scene.RemoveRenderer(scene.GetRendererNodeCount() - 1);
    // The object is made inactive before it is taken apart. Going backwards keeps the remaining
    // indices valid, and each component is detached before it is destroyed.
    gameObject->MakeInactive(0);
    for (int i = gameObject->CountComponents() - 1; i >= 0; --i)
    {
        Corvid::Component* component = gameObject->GetComponentAtIndex(i);
        gameObject->RemoveComponentAtIndex(i);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(gameObject);
    // Clears the global slots while both stack objects still exist, so neither slot is left
    // pointing to a dead one.
    SetManagerByIndex(kManagerScene, nullptr);
    SetManagerByIndex(kManagerRenderManager, nullptr);
}
// Three sizes by three shares make nine runs. One iteration is enough because the body repeats
// both sides itself. The library's time covers all those rounds, so the counters hold the result.
BENCHMARK(BM_CameraCull)->ArgsProduct({{1000, 5000, 20000}, {10, 50, 90}})->Iterations(1)->Unit(benchmark::kMicrosecond);
