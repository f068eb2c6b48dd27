/*
 * Measures stepping and ray casting on a settled pile of boxes, through the kit and through
 * Bullet, and reports the kit's time divided by Bullet's, so a value under 1 means the kit is
 * faster. A pile is built, stepped until it settles, and only then timed. TimeSteps takes either
 * pile class as its template argument, while the ray benchmark keeps one pile of both kinds alive
 * and sends the same RaySet through them.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsKit.h"
#include "Kits/Physics/PhysicsScene.h"
#include "Kits/Physics/PhysicsShape.h"
#include "BenchKit.h"
#include "LibraryPile.h"

// The kit against a library world made directly with the same bodies, shapes, solver
// settings and combine callbacks: 1,000 boxes in 100 stacks of 10 on a static ground.
namespace
{
// The pile in the kit, as the engine builds it.
class KitPile
{
public:
    KitPile() : m_Scene(GetKit().CreateScene())
    {
        m_Scene->SetGravity(Vector3f(0.0F, -9.81F, 0.0F));
        Physics::MaterialDesc material;
        material.dynamicFriction = material.staticFriction = kFriction;
        m_Scene->LoadMaterial(0, material);
        Physics::ShapeDesc box;
        Physics::ActorDesc ground;
        ground.globalPose.position = Vector3f(0.0F, -0.5F, 0.0F);
        box.halfExtents = Vector3f(50.0F, 0.5F, 50.0F);
        // The ground gets no body, and a half height of 0.5 around y = -0.5 puts its top face at y
        // = 0.
        m_Scene->CreateActor(ground)->CreateShape(box);
        box.halfExtents = Vector3f(0.5F, 0.5F, 0.5F);
        Physics::BodyDesc body;
        body.solverIterationCount = kSolverIterations;
        for (int i = 0; i < kBoxCount; ++i)
        {
            Physics::ActorDesc desc;
            desc.body = &body;
            desc.globalPose.position = BoxPosition(i);
            Physics::Actor* actor = m_Scene->CreateActor(desc);
            actor->CreateShape(box);
            actor->UpdateMassFromShapes(0.0F, 1.0F);
        }
    }
    ~KitPile() { GetKit().ReleaseScene(*m_Scene); }

    void Step()
    {
        m_Scene->Simulate(kStep);
        m_Scene->FlushStream();
        m_Scene->FetchResults();
    }
    Physics::Scene& GetScene() { return *m_Scene; }

private:
    Physics::Scene* m_Scene;
};

// Building and settling stay outside SecondsOnce, so the result covers only the kTimedSteps steps.
// Pile needs a default constructor and Step().
template<class Pile>
double TimeSteps()
{
    Pile pile;
    for (int i = 0; i < kSettleSteps; ++i)
        pile.Step();
    return SecondsOnce([&] {
        for (int i = 0; i < kTimedSteps; ++i)
            pile.Step();
    });
}

// Vertical rays over the pile's area, from a fixed sequence.
struct RaySet
{
    RaySet()
    {
        uint32_t seed = 12345;
        for (int i = 0; i < 10000; ++i)
        {
            seed = seed * 1664525U + 1013904223U;
            // Bits 8 to 23 give 0 to 65535, scaled to -0.5 to 14.5. The lowest bits are skipped
            // because they repeat quickly in a generator of this kind.
            const float x = float(seed >> 8 & 0xFFFF) / 65535.0F * 15.0F - 0.5F;
            seed = seed * 1664525U + 1013904223U;
            const float z = float(seed >> 8 & 0xFFFF) / 65535.0F * 15.0F - 0.5F;
            origins.push_back(Vector3f(x, 30.0F, z));
        }
    }
    std::vector<Vector3f> origins;
};

// Ends the ray at the first reported hit: a closest fraction of zero makes Bullet drop the
// remaining candidates. m_collisionObject stays null, so hasHit() would say false and the result
// has to be read from the hit flag.
struct AnyHit : btCollisionWorld::RayResultCallback
{
    btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override
    {
        m_closestHitFraction = 0.0F;
        m_collisionObject = nullptr;
        hit = true;
        return 0.0F;
    }
    bool hit = false;
};
}

static void BM_PhysicsStepPile(benchmark::State& state)
{
    // The time of this loop includes building and settling the pile; the counter below covers the
    // timed steps alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(TimeSteps<KitPile>());
    const std::vector<double> best = BestAlternatingSelfTimed(5, [] { return TimeSteps<KitPile>(); }, [] { return TimeSteps<LibraryPile>(); });
    state.counters["vs_bullet"] = best[0] / best[1];
}
BENCHMARK(BM_PhysicsStepPile)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_PhysicsRaycastPile(benchmark::State& state)
{
    KitPile kit;
    LibraryPile library;
    for (int i = 0; i < kSettleSteps; ++i)
    {
        kit.Step();
        library.Step();
    }
    const RaySet rays;
    const Vector3f down(0.0F, -1.0F, 0.0F);
    int kitHits = 0;
    int libraryHits = 0;
    auto kitRays = [&] {
        // Reset on entry so the counter holds the hits of one pass, at most two for each of the
        // 10,000 rays, however many rounds run.
        kitHits = 0;
        for (const Vector3f& origin : rays.origins)
        {
            Physics::RaycastHit hit;
            kitHits += kit.GetScene().RaycastClosest(origin, down, Physics::kRaycastAllShapes, hit, 0xFFFFFFFFU, 100.0F);
            kitHits += kit.GetScene().RaycastAny(origin, down, Physics::kRaycastAllShapes, 0xFFFFFFFFU, 100.0F);
        }
    };
    auto libraryRays = [&] {
        libraryHits = 0;
        for (const Vector3f& origin : rays.origins)
        {
            const btVector3 from(origin.x, origin.y, origin.z);
            // Bullet takes an end point instead of a direction and a length. 100 down from y = 30
            // ends at y = -70, matching the kit's limit of 100.
            const btVector3 to = from + btVector3(0.0F, -100.0F, 0.0F);
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            library.GetWorld().rayTest(from, to, closest);
            libraryHits += closest.hasHit();
            AnyHit any;
            library.GetWorld().rayTest(from, to, any);
            libraryHits += any.hit;
        }
    };
    for (auto _ : state)
        kitRays();
    const std::vector<double> best = BestAlternating(5, kitRays, libraryRays);
    state.counters["vs_bullet"] = best[0] / best[1];
    // Both counts are reported so that a difference in what the two sides hit shows up beside the
    // time ratio.
    state.counters["hits"] = kitHits;
    state.counters["library_hits"] = libraryHits;
}
BENCHMARK(BM_PhysicsRaycastPile)->Unit(benchmark::kMillisecond);
