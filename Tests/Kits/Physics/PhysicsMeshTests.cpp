/*
 * Checks cooked meshes from raw points to contact: cooking writes a stream, a mesh is created from
 * it, and shapes built on the mesh are dropped on, hit by rays or refused. Floor and Cube supply
 * the two small meshes most tests use, and the caller releases what they return. The order at the
 * end matters: actors or the whole scene go first, then the meshes their shapes use. Later tests
 * feed damaged streams and a very large random mesh.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include "Kits/Physics/MemoryStream.h"
#include "Kits/Physics/PhysicsMesh.h"
#include "PhysicsKitFixture.h"

namespace
{
// A 2 x 2 x 2 cube's corners and its centre, which the hull leaves out.
const Vector3f kCubePoints[9] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {0, 0, 0}};
// A 20 x 20 floor in the y = 0 plane, as two triangles.
const Vector3f kFloorPoints[4] = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
// Both triangles wind so that their normals point to +y, and they share the diagonal x = z.
const uint16_t kFloorTriangles[6] = {0, 2, 1, 0, 3, 2};
}

// Adds cooking helpers to the kit fixture. The Cook functions return whether cooking worked and
// leave the bytes in the caller's stream, so a test can inspect or damage them. Vertices are
// tightly packed, 12 bytes apart.
class PhysicsMeshTest : public PhysicsKitTest
{
protected:
    bool CookConvex(const Vector3f* points, uint32_t count, Physics::MemoryStream& stream)
    {
        Physics::ConvexMeshDesc desc;
        desc.vertexCount = count;
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.points = points;
        // Only points are given, so the cooker has to work out the hull's faces itself.
        desc.flags = Physics::kConvexComputeHull;
        return m_Kit->GetCooking().CookConvexMesh(desc, stream);
    }
    bool CookTriangles(const Vector3f* points, uint32_t vertexCount, const uint16_t* triangles, uint32_t triangleCount, Physics::MemoryStream& stream,
        uint32_t flags = Physics::kTriangleMesh16BitIndices)
    {
        Physics::TriangleMeshDesc desc;
        desc.vertexCount = vertexCount;
        desc.triangleCount = triangleCount;
        desc.pointStrideBytes = sizeof(Vector3f);
        // Three 16-bit indices a triangle, which fits the default flags; 32-bit indices would need
        // another stride.
        desc.triangleStrideBytes = 3 * sizeof(uint16_t);
        desc.points = points;
        desc.triangles = triangles;
        desc.flags = flags;
        return m_Kit->GetCooking().CookTriangleMesh(desc, stream);
    }
    // The stream ends with this function, so the mesh has to stand without it. EXPECT is used
    // because ASSERT cannot return from a function with a result; callers therefore check the
    // pointer for null themselves.
    Physics::KitTriangleMesh* Floor()
    {
        Physics::MemoryStream stream;
        EXPECT_TRUE(CookTriangles(kFloorPoints, 4, kFloorTriangles, 2, stream));
        return static_cast<Physics::KitTriangleMesh*>(m_Kit->GetCooking().CreateTriangleMesh(stream));
    }
    Physics::KitConvexMesh* Cube()
    {
        Physics::MemoryStream stream;
        EXPECT_TRUE(CookConvex(kCubePoints, 9, stream));
        return static_cast<Physics::KitConvexMesh*>(m_Kit->GetCooking().CreateConvexMesh(stream));
    }
    // Takes the common base of both mesh kinds, which lets a test pair a shape type with the wrong
    // kind of mesh.
    static Physics::ShapeDesc MeshShape(Physics::ShapeType type, Physics::CookedMesh* mesh)
    {
        Physics::ShapeDesc desc;
        desc.type = type;
        desc.mesh = mesh;
        return desc;
    }
};

TEST_F(PhysicsMeshTest, TheHullOfACubeKeepsItsCornersFacingOutward)
{
    Physics::KitConvexMesh* cube = Cube();
    ASSERT_NE(cube, nullptr);
    const Physics::MeshGeometry& hull = cube->GetHull();
    // Nine points go in and the centre is dropped. Six square faces of two triangles each give the
    // 12 triangles, and a side of 2 gives the volume of 8.
    EXPECT_EQ(hull.points.size(), 8U);
    EXPECT_EQ(hull.indices.size(), 12U * 3U);
    EXPECT_NEAR(hull.GetVolume(), 8.0F, 1e-4F);
    const double inside[3] = {0.2, -0.3, 0.5};
    const double outside[3] = {1.5, 0.0, 0.0};
    EXPECT_TRUE(hull.Contains(inside));
    EXPECT_FALSE(hull.Contains(outside));
    m_Kit->GetCooking().ReleaseConvexMesh(*cube);
}

// Both bodies come down on the diagonal x = z, the edge the two floor triangles share, so a gap
// between triangles would let them through. The ball's radius is 0.5 and the cube reaches 1 from
// its centre, which gives the two resting heights.
TEST_F(PhysicsMeshTest, BodiesRestOnATriangleFloorConvexOrRound)
{
    Physics::KitTriangleMesh* floor = Floor();
    ASSERT_NE(floor, nullptr);
    MakeActor(Vector3f::zero, MeshShape(Physics::kShapeTypeMesh, floor), false);
    Physics::Actor* ball = MakeActor(Vector3f(0.0F, 2.0F, 0.0F), Sphere(0.5F), true);
    Step(150);
    EXPECT_NEAR(ball->GetGlobalPose().position.y, 0.5F, 0.05F);

    Physics::KitConvexMesh* cube = Cube();
    ASSERT_NE(cube, nullptr);
    Physics::Actor* box = MakeActor(Vector3f(5.0F, 3.0F, 5.0F), MeshShape(Physics::kShapeTypeConvex, cube), true, 2.0F);
    EXPECT_FLOAT_EQ(box->GetMass(), 2.0F);
    Step(150);
    EXPECT_NEAR(box->GetGlobalPose().position.y, 1.0F, 0.1F);
    // The cube's only user goes before the cube. The floor is still used by the static actor, so
    // the scene is released before that mesh.
    m_Scene->ReleaseActor(*box);
    m_Kit->GetCooking().ReleaseConvexMesh(*cube);
    m_Kit->ReleaseScene(*m_Scene);
    // The scene is gone, so the pointer is cleared rather than left dangling; TearDown needs only
    // the kit.
    m_Scene = nullptr;
    m_Kit->GetCooking().ReleaseTriangleMesh(*floor);
}

TEST_F(PhysicsMeshTest, OnlyStaticsAndKinematicBodiesTakeATriangleMesh)
{
    Physics::KitTriangleMesh* floor = Floor();
    ASSERT_NE(floor, nullptr);
    Physics::BodyDesc body;
    Physics::ActorDesc desc;
    desc.body = &body;
    Physics::Actor* dynamic = m_Scene->CreateActor(desc);
    EXPECT_EQ(dynamic->CreateShape(MeshShape(Physics::kShapeTypeMesh, floor)), nullptr);
    EXPECT_EQ(m_Output.messages.back(), "Actor::createShape: shape description is invalid.");
    // desc still points at body, so the same description now makes a kinematic actor, and the mesh
    // just refused is accepted.
    body.flags = Physics::kBodyKinematic;
    Physics::Actor* kinematic = m_Scene->CreateActor(desc);
    EXPECT_NE(kinematic->CreateShape(MeshShape(Physics::kShapeTypeMesh, floor)), nullptr);
    // A shape needs a mesh of its own kind.
    EXPECT_EQ(kinematic->CreateShape(MeshShape(Physics::kShapeTypeConvex, floor)), nullptr);
    EXPECT_EQ(kinematic->CreateShape(MeshShape(Physics::kShapeTypeMesh, nullptr)), nullptr);
    m_Kit->ReleaseScene(*m_Scene);
    m_Scene = nullptr;
    m_Kit->GetCooking().ReleaseTriangleMesh(*floor);
}

TEST_F(PhysicsMeshTest, RaysNameTheTriangleAndItsCornersRebuildTheHit)
{
    Physics::KitTriangleMesh* floor = Floor();
    Physics::KitConvexMesh* cube = Cube();
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(cube, nullptr);
    MakeActor(Vector3f::zero, MeshShape(Physics::kShapeTypeMesh, floor), false);
    Physics::Actor* box = MakeActor(Vector3f(0.0F, 5.0F, 0.0F), MeshShape(Physics::kShapeTypeConvex, cube), false);
    // The points fall on both sides of the diagonal, so both triangles are hit. The rays start at
    // y = 2, under the box, whose lower face is at y = 4.
    const Vector3f origins[] = {{3.0F, 2.0F, -7.0F}, {-6.0F, 2.0F, 4.5F}, {7.5F, 2.0F, 1.0F}};
    for (const Vector3f& origin : origins)
    {
        Physics::RaycastHit hit;
        ASSERT_TRUE(m_Scene->RaycastClosest(origin, Vector3f(0.0F, -1.0F, 0.0F), Physics::kRaycastAllShapes, hit, 0xFFFFFFFFU, 10.0F));
        ASSERT_LT(hit.faceID, 2U);
        const Vector3f& p0 = kFloorPoints[kFloorTriangles[hit.faceID * 3]];
        const Vector3f& p1 = kFloorPoints[kFloorTriangles[hit.faceID * 3 + 1]];
        const Vector3f& p2 = kFloorPoints[kFloorTriangles[hit.faceID * 3 + 2]];
        // u weighs the second corner and v the third. For the hit at (3, -7) in triangle 0, 2, 1
        // that is u = 0.15 and v = 0.5, so x = -10 x 0.35 + 10 x 0.15 + 10 x 0.5 = 3.
        const Vector3f rebuilt = p0 * (1.0F - hit.u - hit.v) + p1 * hit.u + p2 * hit.v;
        EXPECT_NEAR(rebuilt.x, hit.worldImpact.x, 1e-5F);
        EXPECT_NEAR(rebuilt.z, hit.worldImpact.z, 1e-5F);
        EXPECT_NEAR(hit.worldImpact.y, 0.0F, 1e-5F);
        EXPECT_EQ(hit.worldNormal, Vector3f(0.0F, 1.0F, 0.0F));
    }
    // The floor is met from below too, its normal facing the ray; the hull only from outside.
    Physics::RaycastHit below;
    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(1.0F, -3.0F, 1.0F), Vector3f(0.0F, 1.0F, 0.0F), Physics::kRaycastAllShapes, below, 0xFFFFFFFFU, 4.0F));
    EXPECT_EQ(below.worldNormal, Vector3f(0.0F, -1.0F, 0.0F));
    Physics::RaycastHit top;
    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(0.5F, 10.0F, 0.5F), Vector3f(0.0F, -1.0F, 0.0F), Physics::kRaycastAllShapes, top, 0xFFFFFFFFU, 20.0F));
    EXPECT_EQ(top.shape, box->GetShapes().front());
    // The box is centred at y = 5 and reaches 1 up, so a ray from y = 10 travels 4.
    EXPECT_NEAR(top.distance, 4.0F, 1e-5F);
    EXPECT_EQ(top.worldNormal, Vector3f(0.0F, 1.0F, 0.0F));
    Physics::RaycastHit fromInside;
    ASSERT_TRUE(m_Scene->RaycastClosest(Vector3f(0.5F, 5.0F, 0.5F), Vector3f(0.0F, -1.0F, 0.0F), Physics::kRaycastAllShapes, fromInside, 0xFFFFFFFFU, 20.0F));
    // The ray starts within the hull, so it has to pass over the box and report the floor beneath.
    EXPECT_NE(fromInside.shape, box->GetShapes().front());
    m_Kit->ReleaseScene(*m_Scene);
    m_Scene = nullptr;
    m_Kit->GetCooking().ReleaseTriangleMesh(*floor);
    m_Kit->GetCooking().ReleaseConvexMesh(*cube);
}

TEST_F(PhysicsMeshTest, BadMeshesCookNothingAndLyingStreamsMakeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f badPoints[4] = {{0, 0, 0}, {1, 0, 0}, {0, nan, 1}, {0, 0, 1}};
    Physics::MemoryStream unused;
    EXPECT_FALSE(CookConvex(badPoints, 4, unused));
    EXPECT_FALSE(CookTriangles(badPoints, 4, kFloorTriangles, 2, unused));
    // Four vertices allow indices 0 to 3, so 4 is the first one past the end.
    const uint16_t pastTheEnd[3] = {0, 1, 4};
    EXPECT_FALSE(CookTriangles(kFloorPoints, 4, pastTheEnd, 1, unused));
    EXPECT_FALSE(CookTriangles(kFloorPoints, 4, kFloorTriangles, 0, unused));
    EXPECT_FALSE(CookConvex(kFloorPoints, 0, unused));
    // The five failed calls share this stream, so a failure must not leave even part of a header
    // behind.
    EXPECT_EQ(unused.GetSize(), 0U);

    Physics::MemoryStream good;
    ASSERT_TRUE(CookTriangles(kFloorPoints, 4, kFloorTriangles, 2, good));
    const std::vector<uint8_t> cooked(good.GetData(), good.GetData() + good.GetSize());
    // 24 bytes of header, 48 of vertices and 12 of indices make 84. The offsets patched below rely
    // on this layout.
    ASSERT_EQ(cooked.size(), 24U + 4U * 12U + 2U * 6U);
    // Header words: magic, version, kind, flags, vertex count, triangle count.
    auto withWord = [&](int word, uint32_t value) {
        std::vector<uint8_t> bytes = cooked;
        memcpy(bytes.data() + word * 4, &value, 4);
        return bytes;
    };
    std::vector<uint8_t> nanVertex = cooked;
    // Byte 28 is the y of the first vertex.
    memcpy(nanVertex.data() + 24 + 4, &nan, 4);
    std::vector<uint8_t> badIndex = cooked;
    const uint16_t four = 4;
    // Skips the header, the vertices and one index, so the first triangle's second corner becomes
    // 4, past the last vertex.
    memcpy(badIndex.data() + 24 + 48 + 2, &four, 2);
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // The exact text matters: it shows that the intended check refused the stream and not
        // another one.
        const char* message;
    } cases[] = {
        {"wrong magic", withWord(0, 0x12345678U), "Cooked mesh: the stream is not a cooked mesh of this version."},
        {"wrong version", withWord(1, 2), "Cooked mesh: the stream is not a cooked mesh of this version."},
        {"wrong kind", withWord(2, 1), "Cooked mesh: the stream holds the other kind of mesh."},
        {"unknown flags", withWord(3, 5), "Cooked mesh: the stream has unknown flags."},
        {"vertices past the end", withWord(4, 0x40000000U), "Cooked mesh: the stream's counts pass its end."},
        {"triangles past the end", withWord(5, 0xFFFFFFFFU), "Cooked mesh: the stream's counts pass its end."},
        {"no triangles", withWord(5, 0), "Cooked mesh: the stream has no vertices or no triangles."},
        {"cut", std::vector<uint8_t>(cooked.begin(), cooked.end() - 1), "Cooked mesh: the stream's counts pass its end."},
        {"header cut", std::vector<uint8_t>(cooked.begin(), cooked.begin() + 10), "Cooked mesh: the stream is shorter than its header."},
        {"non-finite vertex", nanVertex, "Cooked mesh: a vertex is not finite."},
        {"index past the vertices", badIndex, "Cooked mesh: a triangle names a vertex past the vertex count."},
    };
    for (const auto& c : cases)
    {
        Physics::MemoryStream stream(c.bytes.data(), uint32_t(c.bytes.size()));
        m_Output.messages.clear();
        EXPECT_EQ(m_Kit->GetCooking().CreateTriangleMesh(stream), nullptr) << c.name;
        // An ASSERT, since the next line reads the first message; the count also shows that one
        // damaged stream gives one error.
        ASSERT_EQ(m_Output.messages.size(), 1U) << c.name;
        EXPECT_EQ(m_Output.messages[0], c.message) << c.name;
    }
    // A triangle stream is no convex mesh.
    Physics::MemoryStream other(cooked.data(), uint32_t(cooked.size()));
    EXPECT_EQ(m_Kit->GetCooking().CreateConvexMesh(other), nullptr);
}

TEST_F(PhysicsMeshTest, HugeMeshesCookWithinTheirStreamBoundAndMakeShapes)
{
    // Indices are taken modulo this count, so the largest is 65534 and fits in 16 bits.
    const uint32_t vertexCount = 65535;
    const uint32_t triangleCount = 1000000;
    std::vector<Vector3f> points(vertexCount);
    // A fixed seed gives the same mesh in every run, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        // The low bits of such a generator repeat after short periods, so they are dropped.
        return seed >> 8;
    };
    for (Vector3f& p : points)
        p = Vector3f(float(next() % 2001) * 0.01F - 10.0F, float(next() % 2001) * 0.01F - 10.0F, float(next() % 2001) * 0.01F - 10.0F);
    std::vector<uint16_t> triangles(size_t(triangleCount) * 3);
    for (uint16_t& index : triangles)
        index = uint16_t(next() % vertexCount);

    Physics::MemoryStream stream;
    ASSERT_TRUE(CookTriangles(points.data(), vertexCount, triangles.data(), triangleCount, stream));
    // The bound is the full layout, 24 + 786420 + 6000000 = 6786444 bytes. Random triangles may
    // name a vertex twice, so the test asks for no more than this size, not exactly this size.
    EXPECT_LE(stream.GetSize(), 24U + 12U * vertexCount + 6U * triangleCount);
    Physics::TriangleMesh* mesh = m_Kit->GetCooking().CreateTriangleMesh(stream);
    ASSERT_NE(mesh, nullptr);
    Physics::Actor* floor = MakeActor(Vector3f::zero, MeshShape(Physics::kShapeTypeMesh, mesh), false);
    ASSERT_EQ(floor->GetShapes().size(), 1U);
    Physics::RaycastHit hit;
    // The points lie between -10 and 10 on each axis, so a ray from y = 20 of length 40 crosses
    // the whole mesh.
    EXPECT_TRUE(m_Scene->RaycastClosest(Vector3f(0.0F, 20.0F, 0.0F), Vector3f(0.0F, -1.0F, 0.0F), Physics::kRaycastAllShapes, hit, 0xFFFFFFFFU, 40.0F));

    Physics::MemoryStream hullStream;
    ASSERT_TRUE(CookConvex(points.data(), vertexCount, hullStream));
    Physics::ConvexMesh* hull = m_Kit->GetCooking().CreateConvexMesh(hullStream);
    ASSERT_NE(hull, nullptr);
    // Set at y = 50, well clear of the mesh below. This actor is dynamic, so its mass is worked
    // out from the hull as well.
    Physics::Actor* body = MakeActor(Vector3f(0.0F, 50.0F, 0.0F), MeshShape(Physics::kShapeTypeConvex, hull), true);
    EXPECT_EQ(body->GetShapes().size(), 1U);
    // Both meshes are still used by shapes in the scene, so the scene goes first.
    m_Kit->ReleaseScene(*m_Scene);
    m_Scene = nullptr;
    m_Kit->GetCooking().ReleaseTriangleMesh(*mesh);
    m_Kit->GetCooking().ReleaseConvexMesh(*hull);
}
