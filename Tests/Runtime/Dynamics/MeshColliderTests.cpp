/*
 * Checks how mesh colliders turn meshes into kit shapes: when they use the mesh's own cooked data,
 * when they cook privately and when they end up with no shape. The tests build small meshes from
 * the constant arrays, attach colliders to game objects, then compare shape and cooked-mesh
 * pointers or cast rays straight down at one collider. The fixture keeps a list of the meshes it
 * makes and destroys those still on it at teardown. Its helper sets mesh and convex flag before
 * attaching, so attachment sees the final setup.
 */
#include <algorithm>
#include <cmath>
#include "DynamicsTestSupport.h"
#include "Kits/Physics/CookingKit.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Math/Ray.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A 20 x 20 floor in its object's y = 0 plane, two triangles.
const Vector3f kFloor[4] = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
// In index order both triangles have a +y normal: for 0, 2, 1 the edges (20, 0, 20) and (20, 0, 0)
// cross to (0, 400, 0). The first covers the half where x >= z, the second the half where x <= z.
const uint32_t kFloorTriangles[6] = {0, 2, 1, 0, 3, 2};
// A unit cube's corners.
const Vector3f kCube[8] = {{-0.5F, -0.5F, -0.5F}, {0.5F, -0.5F, -0.5F}, {-0.5F, 0.5F, -0.5F}, {0.5F, 0.5F, -0.5F}, {-0.5F, -0.5F, 0.5F}, {0.5F, -0.5F, 0.5F},
    {-0.5F, 0.5F, 0.5F}, {0.5F, 0.5F, 0.5F}};
// Two triangles per face, wound so that the index order's normal points out of the cube: 0, 2, 1
// gives -z on the z = -0.5 face. In a corner's number bit 0 picks the x side, bit 1 the y side and
// bit 2 the z side.
const uint32_t kCubeTriangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
const Vector3f kDown(0.0F, -1.0F, 0.0F);
}

class MeshColliderTest : public DynamicsTest
{
protected:
    void TearDown() override
    {
        // The base teardown runs first, so the meshes outlive whatever it takes down.
        DynamicsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroyObjectNow(mesh);
        m_Meshes.clear();
    }

    // The fixture keeps ownership of the returned mesh. An index count of 0 is allowed and gives a
    // mesh with vertices but no triangles.
    Mesh& MakeMesh(const Vector3f* points, uint32_t pointCount, const uint32_t* triangles, uint32_t indexCount)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(kClassIDMesh, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        mesh->SetVertices(points, pointCount);
        mesh->SetSubMeshCount(1);
        mesh->SetSubMeshIndices32(triangles, indexCount, 0, false);
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    Mesh& Floor() { return MakeMesh(kFloor, 4, kFloorTriangles, 6); }
    Mesh& Cube() { return MakeMesh(kCube, 8, kCubeTriangles, 36); }
    void DestroyMesh(Mesh& mesh)
    {
        // Off the list first, or TearDown would destroy the mesh a second time. The mesh must come
        // from MakeMesh and still be on the list, since the result of the search goes straight to
        // erase.
        m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), &mesh));
        DestroyObjectNow(&mesh);
    }

    // A null mesh is allowed. Attaching comes last because it is the step after which the tests
    // expect the shape to exist.
    MeshCollider& AddMeshCollider(Corvid::GameObject& gameObject, Mesh* mesh, bool convex = false)
    {
        MeshCollider* collider = static_cast<MeshCollider*>(CreateObjectOfClass(kClassIDMeshCollider, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        collider->ResetToDefaults();
        collider->SetSharedMesh(mesh);
        collider->SetConvex(convex);
        gameObject.AttachComponent(*collider);
        return *collider;
    }

    // Asks this one collider and not the scene, so other objects in the ray's way don't matter.
    // The length is unlimited; the start only has to lie above the surface.
    static bool HitsDown(const Collider& collider, const Vector3f& from, RaycastHit& hit)
    {
        return collider.Raycast(Ray(from, kDown), INFINITY, hit);
    }

    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshColliderTest, UnscaledCollidersShareTheMeshsCookingAndScaledOnesCookTheirOwn)
{
    Mesh& floor = Floor();
    Corvid::GameObject& first = MakeObject("First");
    Corvid::GameObject& second = MakeObject("Second", Vector3f(0.0F, 5.0F, 0.0F));
    MeshCollider& a = AddMeshCollider(first, &floor);
    MeshCollider& b = AddMeshCollider(second, &floor);
    ASSERT_NE(a.GetShape(), nullptr);
    ASSERT_NE(b.GetShape(), nullptr);
    EXPECT_EQ(a.GetShape()->GetType(), Physics::kShapeTypeMesh);
    EXPECT_EQ(a.GetShape()->GetMesh(), floor.GetSharedTriangleMesh());
    EXPECT_EQ(b.GetShape()->GetMesh(), a.GetShape()->GetMesh());
    EXPECT_TRUE(a.UsesSharedMesh());
    // Destroying one user must leave the shared cooking alive for the other, which the next ray
    // proves.
    DestroyObject(second);
    RaycastHit hit;
    ASSERT_TRUE(HitsDown(a, Vector3f(3.0F, 2.0F, 4.0F), hit));
    EXPECT_NEAR(hit.point.y, 0.0F, 1e-5F);

    // Under a parent scaled twice: a private mesh whose vertices lie twice as far out.
    Corvid::GameObject& parent = MakeObject("Parent", Vector3f(0.0F, -3.0F, 0.0F));
    TransformOf(parent).SetLocalScale(Vector3f(2.0F, 2.0F, 2.0F));
    Corvid::GameObject& child = MakeObject("Scaled", Vector3f(0.0F, -3.0F, 0.0F), &parent);
    MeshCollider& scaled = AddMeshCollider(child, &floor);
    ASSERT_NE(scaled.GetShape(), nullptr);
    EXPECT_FALSE(scaled.UsesSharedMesh());
    EXPECT_NE(scaled.GetShape()->GetMesh(), floor.GetSharedTriangleMesh());
    // The floor now reaches 20 units from its centre, so x = 15, z = -18 lies on it. The unscaled
    // floor ends at 10 and is missed at the same spot.
    EXPECT_TRUE(HitsDown(scaled, Vector3f(15.0F, 0.0F, -18.0F), hit));
    EXPECT_FALSE(HitsDown(a, Vector3f(15.0F, 2.0F, -18.0F), hit));

    // Mirrored: the hit normal still faces the ray.
    Corvid::GameObject& mirrored = MakeObject("Mirrored", Vector3f(0.0F, -6.0F, 0.0F));
    // A negative scale on one axis reverses the triangles' winding, so a normal taken from the
    // corner order alone would point down.
    TransformOf(mirrored).SetLocalScale(Vector3f(-1.0F, 1.0F, 1.0F));
    MeshCollider& flipped = AddMeshCollider(mirrored, &floor);
    ASSERT_TRUE(HitsDown(flipped, Vector3f(2.0F, -4.0F, 1.0F), hit));
    EXPECT_NEAR(hit.normal.y, 1.0F, 1e-5F);

    // A face index and u/v rebuild the hit from the triangle's corners.
    ASSERT_TRUE(HitsDown(a, Vector3f(-4.0F, 2.0F, 7.5F), hit));
    // Asserted, not just expected, because the index is used to read the corner table below.
    ASSERT_LT(hit.faceID, 2U);
    const Vector3f& p0 = kFloor[kFloorTriangles[hit.faceID * 3]];
    const Vector3f& p1 = kFloor[kFloorTriangles[hit.faceID * 3 + 1]];
    const Vector3f& p2 = kFloor[kFloorTriangles[hit.faceID * 3 + 2]];
    // uv.x weighs the second corner, uv.y the third and the rest the first. The point (-4, 7.5)
    // lies in triangle 0, 3, 2 with weights 0.125, 0.575 and 0.3: x = -1.25 - 5.75 + 3 = -4 and z
    // = -1.25 + 5.75 + 3 = 7.5.
    const Vector3f rebuilt = p0 * (1.0F - hit.uv.x - hit.uv.y) + p1 * hit.uv.x + p2 * hit.uv.y;
    EXPECT_NEAR(rebuilt.x, -4.0F, 1e-5F);
    EXPECT_NEAR(rebuilt.z, 7.5F, 1e-5F);
}

TEST_F(MeshColliderTest, MeshesWithoutTrianglesMakeNoShapeAndOneTriangleCooks)
{
    Corvid::GameObject& none = MakeObject("None", Vector3f(1.0F, 2.0F, 3.0F));
    MeshCollider& withoutMesh = AddMeshCollider(none, nullptr);
    EXPECT_EQ(withoutMesh.GetShape(), nullptr);
    // With no shape the bounds shrink to a point at the object's position.
    EXPECT_EQ(withoutMesh.GetBounds().m_Center, Vector3f(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(withoutMesh.GetBounds().m_Extent, Vector3f::zero);

    Mesh& empty = MakeMesh(kFloor, 4, kFloorTriangles, 0);
    EXPECT_EQ(AddMeshCollider(MakeObject("Empty"), &empty).GetShape(), nullptr);

    Mesh& single = MakeMesh(kFloor, 3, kFloorTriangles, 3);
    MeshCollider& one = AddMeshCollider(MakeObject("One"), &single);
    ASSERT_NE(one.GetShape(), nullptr);
    RaycastHit hit;
    // x = 5, z = -5 is in the half with x >= z that the single triangle covers; the mirrored point
    // in the next check is in the empty half.
    EXPECT_TRUE(HitsDown(one, Vector3f(5.0F, 1.0F, -5.0F), hit));
    EXPECT_FALSE(HitsDown(one, Vector3f(-5.0F, 1.0F, 5.0F), hit));
}

TEST_F(MeshColliderTest, ConvexRebuildsAShapeAndDestroyingTheMeshReleasesIt)
{
    Mesh& cube = Cube();
    MeshCollider& collider = AddMeshCollider(MakeObject("Box"), &cube);
    ASSERT_NE(collider.GetShape(), nullptr);
    // Changing the flag on a live collider replaces its triangle shape with a convex one at once,
    // without attaching it again.
    collider.SetConvex(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->GetType(), Physics::kShapeTypeConvex);
    EXPECT_EQ(collider.GetShape()->GetMesh(), cube.GetSharedConvexMesh());

    // Without a shape the flag is only stored.
    MeshCollider& idle = AddMeshCollider(MakeObject("Idle", Vector3f::zero, nullptr, false), &cube);
    idle.SetConvex(true);
    EXPECT_EQ(idle.GetShape(), nullptr);
    EXPECT_TRUE(idle.GetConvex());

    // The collider outlives its mesh here and must let go of the shape built from it.
    DestroyMesh(cube);
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliderTest, AStaleMeshCooksPrivatelyAndAnotherBodyReusesTheKitMesh)
{
    Mesh& cube = Cube();
    MeshCollider& first = AddMeshCollider(MakeObject("First"), &cube, true);
    ASSERT_TRUE(first.UsesSharedMesh());
    Vector3f moved[8];
    for (int i = 0; i < 8; ++i)
        moved[i] = kCube[i] * 2.0F;
    // The shared convex mesh was cooked from the old corners, so from here on it no longer matches
    // the vertices. A collider added later has to cook the new ones for itself.
    cube.SetVertices(moved, 8);
    MeshCollider& later = AddMeshCollider(MakeObject("Later", Vector3f(5.0F, 0.0F, 0.0F)), &cube, true);
    ASSERT_NE(later.GetShape(), nullptr);
    EXPECT_FALSE(later.UsesSharedMesh());
    EXPECT_NE(later.GetShape()->GetMesh(), cube.GetSharedConvexMesh());

    // Moved under another body, the shape is built again from the same shared kit mesh.
    Mesh& fresh = Cube();
    Corvid::GameObject& bodyA = MakeObject("A", Vector3f(0.0F, 10.0F, 0.0F));
    AddBody(bodyA);
    Corvid::GameObject& bodyB = MakeObject("B", Vector3f(0.0F, 20.0F, 0.0F));
    AddBody(bodyB);
    Corvid::GameObject& child = MakeObject("Child", Vector3f(0.0F, 10.0F, 0.0F), &bodyA);
    MeshCollider& carried = AddMeshCollider(child, &fresh, true);
    ASSERT_NE(carried.GetShape(), nullptr);
    Physics::CookedMesh* kitMesh = carried.GetShape()->GetMesh();
    EXPECT_EQ(carried.GetAttachedRigidbody(), bodyA.QueryComponent<Rigidbody>());
    // Only the parent changes; the collider has to notice by itself that its body is now another
    // one.
    TransformOf(child).SetParent(&TransformOf(bodyB));
    ASSERT_NE(carried.GetShape(), nullptr);
    EXPECT_EQ(carried.GetAttachedRigidbody(), bodyB.QueryComponent<Rigidbody>());
    EXPECT_EQ(carried.GetShape()->GetMesh(), kitMesh);
    EXPECT_EQ(kitMesh, fresh.GetSharedConvexMesh());
}

TEST_F(MeshColliderTest, TrianglesGoOnKinematicBodiesOnly)
{
    Mesh& floor = Floor();
    Corvid::GameObject& moving = MakeObject("Moving");
    AddBody(moving);
    LogCapture log;
    MeshCollider& refused = AddMeshCollider(moving, &floor);
    EXPECT_EQ(refused.GetShape(), nullptr);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it."}));
    // Scaled, the refused collider's private cooking goes with the refusal (the leak check sees it).
    Corvid::GameObject& scaled = MakeObject("ScaledMoving");
    TransformOf(scaled).SetLocalScale(Vector3f(2.0F, 2.0F, 2.0F));
    AddBody(scaled);
    MeshCollider& refusedScaled = AddMeshCollider(scaled, &floor);
    EXPECT_EQ(refusedScaled.GetShape(), nullptr);
    EXPECT_FALSE(refusedScaled.UsesSharedMesh());
    // Neither refused collider stays among the mesh's users.
    EXPECT_TRUE(floor.GetUserList().IsEmpty());

    Corvid::GameObject& platform = MakeObject("Platform");
    // Made kinematic before the collider is attached, since attaching is when a triangle mesh on a
    // body is accepted or refused.
    AddBody(platform).SetIsKinematic(true);
    MeshCollider& carried = AddMeshCollider(platform, &floor);
    ASSERT_NE(carried.GetShape(), nullptr);
    EXPECT_EQ(carried.GetAttachedRigidbody(), platform.QueryComponent<Rigidbody>());
}
