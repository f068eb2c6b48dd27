/*
 * Measures two costs of mesh colliders against Bullet: cooking a mesh into a triangle or convex
 * shape, and casting rays at the result. HillMesh generates one shared terrain and installs the
 * cooking kit on first use. WeldedArrays extracts the collision points and indices from that mesh,
 * and these feed the Bullet side. The cook benchmark alternates KitCook with the matching Bullet
 * build, while the ray benchmark prepares both worlds once and times only the casts.
 */
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Bench/BenchEngineObjects.h"
#include "Bench/BenchTiming.h"
#include "BenchKit.h"
#include "BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h"
#include "BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h"
#include "Kits/Physics/PhysicsActor.h"
#include "Kits/Physics/PhysicsScene.h"
#include "LinearMath/btConvexHullComputer.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Mesh/CollisionMeshData.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "btBulletCollisionCommon.h"

// A 20,000-triangle hill cooked through the mesh (welding, cooking, reading the stream
// back) against the library building its shape, or its hull, from the same welded
// arrays; and 10,000 rays down onto it with face index and u/v against the library's
// own ray test on the same tree.
namespace
{
// 100 by 100 cells need 101 by 101 points: 10,201 vertices and 20,000 triangles.
const int kGrid = 100;

Vector3f HillPoint(int x, int z)
{
    // The grid is centred on the origin, so x and z run from -50 to 50 and the height stays within
    // 4 units of zero.
    const float fx = float(x) - kGrid * 0.5F;
    const float fz = float(z) - kGrid * 0.5F;
    return Vector3f(fx, 4.0F * std::sin(fx * 0.1F) * std::cos(fz * 0.13F), fz);
}

Mesh& HillMesh()
{
    // Registration, the cooking kit and the mesh are set up together once, so anything that cooks
    // has to obtain its mesh from here first.
    static Mesh* mesh = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDMesh, &Mesh::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        Physics::SetCookingKit(&GetKit().GetCooking());
        std::vector<Vector3f> points;
        for (int z = 0; z <= kGrid; ++z)
            for (int x = 0; x <= kGrid; ++x)
                points.push_back(HillPoint(x, z));
        std::vector<uint32_t> indices;
        for (int z = 0; z < kGrid; ++z)
            for (int x = 0; x < kGrid; ++x)
            {
                const uint32_t corner = uint32_t(z * (kGrid + 1) + x);
                // Cell 0 yields the triangles 0, 101, 1 and 1, 101, 102. Both are wound so that
                // the cross product of their edges points up, towards the ray origins.
                indices.insert(indices.end(), {corner, corner + kGrid + 1, corner + 1, corner + 1, corner + kGrid + 1, corner + kGrid + 2});
            }
        Mesh* made = MakeObject<Mesh>();
        made->SetVertices(points.data(), uint32_t(points.size()));
        made->SetSubMeshCount(1);
        made->SetSubMeshIndices32(indices.data(), uint32_t(indices.size()), 0, false);
        return made;
    }();
    return *mesh;
}

struct WeldedArrays
{
    WeldedArrays()
    {
        std::vector<uint16_t> small;
        std::vector<uint16_t> remap;
        CollisionMeshData::ExtractCollisionData(HillMesh(), points, small, remap);
        // The extraction yields 16-bit indices, while Bullet's index array is given as int, so
        // they are widened here, outside the timing.
        indices.assign(small.begin(), small.end());
    }
    std::vector<Vector3f> points;
    std::vector<int> indices;
};

double LibraryTriangleShape(const WeldedArrays& arrays)
{
    return SecondsOnce([&] {
        // Bullet's array only refers to these buffers and does not copy them, so the arrays must
        // outlive the shape. The casts are needed because its constructor takes non-const
        // pointers.
        btTriangleIndexVertexArray mesh(int(arrays.indices.size() / 3), const_cast<int*>(arrays.indices.data()), 3 * sizeof(int), int(arrays.points.size()),
            const_cast<btScalar*>(&arrays.points[0].x), sizeof(Vector3f));
        // The second flag makes the constructor build the bounding volume tree, which is the work
        // being measured.
        btBvhTriangleMeshShape shape(&mesh, true, true);
        benchmark::DoNotOptimize(&shape);
    });
}

double LibraryHull(const WeldedArrays& arrays)
{
    return SecondsOnce([&] {
        btConvexHullComputer hull;
        // The two zeros ask for a hull without any shrinking.
        hull.compute(&arrays.points[0].x, sizeof(Vector3f), int(arrays.points.size()), 0.0F, 0.0F);
        benchmark::DoNotOptimize(hull.vertices.size());
    });
}

double KitCook(bool convex)
{
    return SecondsOnce([&] {
        Physics::CookedMesh* cooked = CollisionMeshData::CreateCookedMesh(HillMesh(), convex, Matrix4x4f::identity, kCollisionUnscaled);
        // The release is timed as well, just as the Bullet functions include the destruction of
        // their local objects. The cast must match the kind that was cooked.
        if (convex)
            GetKit().GetCooking().ReleaseConvexMesh(*static_cast<Physics::ConvexMesh*>(cooked));
        else
            GetKit().GetCooking().ReleaseTriangleMesh(*static_cast<Physics::TriangleMesh*>(cooked));
    });
}

std::vector<Vector3f> RayOrigins()
{
    std::vector<Vector3f> origins;
    // The fixed seed gives every run the same rays; the arithmetic wraps at 32 bits.
    uint32_t seed = 777;
    for (int i = 0; i < 10000; ++i)
    {
        seed = seed * 1664525U + 1013904223U;
        // Sixteen bits are scaled to a range of 98 and shifted: 0 gives -49 and 0xFFFF gives 49.
        // Rays thus stay one cell away from the border of the hill.
        const float x = float(seed >> 8 & 0xFFFF) / 65535.0F * (kGrid - 2) - kGrid * 0.5F + 1.0F;
        seed = seed * 1664525U + 1013904223U;
        const float z = float(seed >> 8 & 0xFFFF) / 65535.0F * (kGrid - 2) - kGrid * 0.5F + 1.0F;
        origins.push_back(Vector3f(x, 20.0F, z));
    }
    return origins;
}

// The library's closest hit, with the triangle it names.
struct ClosestTriangle : btCollisionWorld::ClosestRayResultCallback
{
    using ClosestRayResultCallback::ClosestRayResultCallback;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Bullet reports a hit only if it is nearer than the best so far, so the last index stored
        // belongs to the closest triangle. A result without shape information stores -1.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    int triangle = -1;
};
}

static void BM_MeshColliderCook(benchmark::State& state)
{
    const bool convex = state.range(0) != 0;
    // Creating the arrays also builds the shared mesh, so neither cost lands in the first timed
    // cook.
    const WeldedArrays arrays;
    for (auto _ : state)
        benchmark::DoNotOptimize(KitCook(convex));
    // The baseline follows the argument: 0 compares against the triangle shape, 1 against the
    // hull. Index 0 of the result is the kit, index 1 Bullet.
    const std::vector<double> best =
        BestAlternatingSelfTimed(5, [&] { return KitCook(convex); }, [&] { return convex ? LibraryHull(arrays) : LibraryTriangleShape(arrays); });
    state.counters["vs_bullet"] = best[0] / best[1];
    state.SetLabel(convex ? "convex" : "triangles");
}
BENCHMARK(BM_MeshColliderCook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_MeshColliderRaycast(benchmark::State& state)
{
    Physics::CookedMesh* cooked = CollisionMeshData::CreateCookedMesh(HillMesh(), false, Matrix4x4f::identity, kCollisionUnscaled);
    Physics::Scene* scene = GetKit().CreateScene();
    Physics::ShapeDesc desc;
    desc.type = Physics::kShapeTypeMesh;
    desc.mesh = cooked;
    scene->CreateActor(Physics::ActorDesc())->CreateShape(desc);
    const WeldedArrays arrays;
    btTriangleIndexVertexArray mesh(int(arrays.indices.size() / 3), const_cast<int*>(arrays.indices.data()), 3 * sizeof(int), int(arrays.points.size()),
        const_cast<btScalar*>(&arrays.points[0].x), sizeof(Vector3f));
    btBvhTriangleMeshShape shape(&mesh, true, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    world.addCollisionObject(&object);
    // Nothing steps this world, so its bounds are brought up to date once before the rays.
    world.updateAabbs();

    const std::vector<Vector3f> origins = RayOrigins();
    long kitFaces = 0;
    long libraryFaces = 0;
    auto kitRays = [&] {
        // The sum restarts on each pass, so the counter reports one pass however often the lambda
        // runs.
        kitFaces = 0;
        for (const Vector3f& origin : origins)
        {
            Physics::RaycastHit hit;
            if (scene->RaycastClosest(origin, Vector3f(0.0F, -1.0F, 0.0F), Physics::kRaycastAllShapes, hit, 0xFFFFFFFFU, 100.0F))
                kitFaces += long(hit.faceID) + long(hit.u > 0.5F);
        }
    };
    auto libraryRays = [&] {
        libraryFaces = 0;
        for (const Vector3f& origin : origins)
        {
            const btVector3 from(origin.x, origin.y, origin.z);
            // The ray runs from y = 20 to y = -80, the same 100 units the kit is given, and so
            // passes through the whole height of the hill.
            ClosestTriangle closest(from, from - btVector3(0.0F, 100.0F, 0.0F));
            world.rayTest(closest.m_rayFromWorld, closest.m_rayToWorld, closest);
            if (closest.hasHit())
                libraryFaces += closest.triangle;
        }
    };
    for (auto _ : state)
        kitRays();
    const std::vector<double> best = BestAlternating(5, kitRays, libraryRays);
    state.counters["vs_bullet"] = best[0] / best[1];
    state.counters["faces"] = double(kitFaces);
    // The object is declared after the world and is destroyed first, so it must be removed while
    // the world still refers to it.
    world.removeCollisionObject(&object);
    // The scene goes before the cooked mesh, because its shape was created from that mesh.
    GetKit().ReleaseScene(*scene);
    GetKit().GetCooking().ReleaseTriangleMesh(*static_cast<Physics::TriangleMesh*>(cooked));
}
BENCHMARK(BM_MeshColliderRaycast)->Unit(benchmark::kMillisecond)->Iterations(3);
