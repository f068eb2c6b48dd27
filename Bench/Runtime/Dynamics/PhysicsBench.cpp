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
#include "Runtime/Dynamics/NovodexAllocator.h"
#include "btBulletDynamicsCommon.h"

// The kit against a library world made directly with the same bodies, shapes, solver
// settings and combine callbacks: 1,000 boxes in 100 stacks of 10 on a static ground.
namespace
{
const int kColumns = 10;
const int kStackHeight = 10;
const float kStep = 0.02F;
const int kSettleSteps = 50;
const int kTimedSteps = 300;
const int kSolverIterations = 6;
const float kFriction = 0.6F;
const float kMaxAngularVelocity = 7.0F;

class QuietOutput : public Physics::OutputStream
{
public:
    void ReportError(int, const char*, const char*, int) override {}
    int ReportAssertViolation(const char*, const char*, int) override { return 0; }
    void Print(const char*) override {}
};

Vector3f BoxPosition(int index)
{
    const int column = index / kStackHeight;
    const int level = index % kStackHeight;
    return Vector3f(float(column % kColumns) * 1.5F, 0.5F + float(level) * 1.01F, float(column / kColumns) * 1.5F);
}

Physics::Kit& GetKit()
{
    static NovodexAllocator allocator;
    static QuietOutput output;
    static Physics::Kit* kit = Physics::Kit::Create(allocator, output);
    return *kit;
}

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
        m_Scene->CreateActor(ground)->CreateShape(box);
        box.halfExtents = Vector3f(0.5F, 0.5F, 0.5F);
        Physics::BodyDesc body;
        body.solverIterationCount = kSolverIterations;
        for (int i = 0; i < kColumns * kColumns * kStackHeight; ++i)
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

// The same pile in a library world of its own.
class LibraryPile
{
public:
    LibraryPile()
        : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration), m_Ground(btVector3(50.0F, 0.5F, 50.0F))
    {
        m_World.setGravity(btVector3(0.0F, -9.81F, 0.0F));
        m_World.getSolverInfo().m_numIterations = kSolverIterations;
        // The kit's damping and angular cap, so both piles move and fall asleep alike.
        m_World.setInternalTickCallback(&LibraryPile::Damp, this, true);
        m_World.setInternalTickCallback(&LibraryPile::Cap, this, false);
        Add(m_Ground, 0.0F, btVector3(0.0F, -0.5F, 0.0F));
        for (int i = 0; i < kColumns * kColumns * kStackHeight; ++i)
        {
            m_Boxes.emplace_back(new btBoxShape(btVector3(0.5F, 0.5F, 0.5F)));
            const Vector3f p = BoxPosition(i);
            Add(*m_Boxes.back(), 1.0F, btVector3(p.x, p.y, p.z));
        }
    }
    ~LibraryPile()
    {
        for (auto& body : m_Bodies)
            m_World.removeRigidBody(body.get());
    }

    void Step() { m_World.stepSimulation(kStep, 0); }
    btDiscreteDynamicsWorld& GetWorld() { return m_World; }

private:
    void Add(btCollisionShape& shape, float mass, const btVector3& position)
    {
        btVector3 inertia(0.0F, 0.0F, 0.0F);
        if (mass > 0.0F)
            shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setOrigin(position);
        info.m_friction = kFriction;
        m_AngularDamping.push_back(mass > 0.0F ? 0.05F : 0.0F);
        info.m_linearSleepingThreshold = 0.15F;
        info.m_angularSleepingThreshold = 0.14F;
        m_Bodies.emplace_back(new btRigidBody(info));
        m_World.addRigidBody(m_Bodies.back().get());
    }

    static void Damp(btDynamicsWorld* world, btScalar dt)
    {
        LibraryPile& pile = *static_cast<LibraryPile*>(world->getWorldUserInfo());
        for (size_t i = 0; i < pile.m_Bodies.size(); ++i)
        {
            btRigidBody& body = *pile.m_Bodies[i];
            if (body.isActive() && pile.m_AngularDamping[i] > 0.0F)
                body.setAngularVelocity(body.getAngularVelocity() * std::max(0.0F, 1.0F - pile.m_AngularDamping[i] * dt));
        }
    }

    static void Cap(btDynamicsWorld* world, btScalar)
    {
        LibraryPile& pile = *static_cast<LibraryPile*>(world->getWorldUserInfo());
        for (auto& body : pile.m_Bodies)
        {
            const btScalar squared = body->getAngularVelocity().length2();
            if (body->isActive() && squared > kMaxAngularVelocity * kMaxAngularVelocity)
                body->setAngularVelocity(body->getAngularVelocity() * (kMaxAngularVelocity / std::sqrt(squared)));
        }
    }

    btDefaultCollisionConfiguration m_Configuration;
    btCollisionDispatcher m_Dispatcher;
    btDbvtBroadphase m_Broadphase;
    btSequentialImpulseConstraintSolver m_Solver;
    btDiscreteDynamicsWorld m_World;
    btBoxShape m_Ground;
    std::vector<std::unique_ptr<btBoxShape>> m_Boxes;
    std::vector<std::unique_ptr<btRigidBody>> m_Bodies;
    std::vector<float> m_AngularDamping;
};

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
            const float x = float(seed >> 8 & 0xFFFF) / 65535.0F * 15.0F - 0.5F;
            seed = seed * 1664525U + 1013904223U;
            const float z = float(seed >> 8 & 0xFFFF) / 65535.0F * 15.0F - 0.5F;
            origins.push_back(Vector3f(x, 30.0F, z));
        }
    }
    std::vector<Vector3f> origins;
};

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
    state.counters["hits"] = kitHits;
    state.counters["library_hits"] = libraryHits;
}
BENCHMARK(BM_PhysicsRaycastPile)->Unit(benchmark::kMillisecond);
