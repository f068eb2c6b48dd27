/*
 * Checks how a mesh cooks, caches and releases its collision meshes, using a fake cooking kit that
 * records points, triangles and flags and counts creations and releases. The tests go from a first
 * request through changed vertices, a serialized round trip with two wake-up steps, and
 * destruction. Meshes fetched through the shared getters stay with the mesh, while those made
 * directly by CreateCookedMesh are released by the test itself.
 */
#include "MeshTestSupport.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/FakeCookingKit.h"

namespace
{
// Two triangles of a unit quad whose shared corners are separate vertices.
void FillSplitQuad(Mesh& mesh)
{
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint32_t triangles[] = {0, 1, 2, 3, 4, 5};
    mesh.SetVertices(positions, 6);
    mesh.SetSubMeshIndices32(triangles, 6, 0, false);
}

Bytes WriteMesh(Mesh& mesh)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    mesh.TransferWrite(transfer);
    // Writing has to be completed before StreamBytes collects the result from the writer.
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

void ReadMesh(const Bytes& bytes, Mesh& mesh)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    mesh.TransferRead(transfer);
    transfer.GetCachedReader().EndRead();
}
}

class CollisionMeshTest : public MeshTest
{
protected:
    // gtest builds a new fixture for each test, so cooks and counters do not carry over. As a
    // derived-class member the kit outlives TearDown but is destroyed before the MeshTest base.
    FakeCookingKit kit;
};

TEST_F(CollisionMeshTest, SharedTriangleMeshIsCookedOnceFromTheWeldedTriangles)
{
    Mesh& mesh = NewMesh();
    // With no geometry the getter returns null without reaching the kit, and that null is not
    // remembered as the final answer.
    EXPECT_EQ(nullptr, mesh.GetSharedTriangleMesh());
    EXPECT_TRUE(kit.cooks.empty());

    // Asked again once there is something to cook.
    FillSplitQuad(mesh);
    Physics::TriangleMesh* shared = mesh.GetSharedTriangleMesh();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, mesh.GetSharedTriangleMesh());
    const FakeCookingKit::Cooked& cooked = FakeCookingKit::Of(shared);
    EXPECT_EQ(4u, cooked.points.size());
    // Welding maps the six corners to four points: corner 3 joins 1, corner 5 joins 2, and corner
    // 4 becomes point 3. The second triangle 3, 4, 5 therefore turns into 1, 3, 2.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 3, 2}), cooked.triangles);
    EXPECT_EQ(uint32_t(Physics::kTriangleMesh16BitIndices), cooked.flags);
    EXPECT_FALSE(mesh.GetCollisionMeshData().IsDirty());

    // Changed positions leave the shared mesh as it was but mark it stale.
    const Vector3f moved[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.SetVertices(moved, 6);
    EXPECT_TRUE(mesh.GetCollisionMeshData().IsDirty());
    EXPECT_EQ(shared, mesh.GetSharedTriangleMesh());
    EXPECT_EQ(1, kit.created);
}

TEST_F(CollisionMeshTest, CookingFollowsTheColliderTransform)
{
    Mesh& strip = NewMesh();
    const Vector3f positions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const uint32_t triangle[] = {0, 1, 2};
    strip.SetVertices(positions, 3);
    strip.SetSubMeshIndices32(triangle, 3, 0, true);
    Matrix4x4f transform = Matrix4x4f::identity;
    transform.Get(0, 0) = 2;
    transform.Get(1, 1) = 3;
    // The translation must not reach the cooked points: x = 1 is expected to become 2 under the
    // scale, not 102.
    transform.Get(0, 3) = 100;

    struct Case
    {
        bool convex;
        int flags;
        Vector3f firstPoint;
        uint32_t kitFlags;
    };
    // The flags, not the matrix, decide what is applied. The matrix scales x by 2 in each case,
    // yet the first and last expect the point unchanged. Mirroring adds flipped normals to the
    // triangle mesh but nothing to the convex hull.
    const Case cases[] = {
        {false, kCollisionUnscaled, Vector3f(1, 0, 0), Physics::kTriangleMesh16BitIndices},
        {false, kCollisionUniformScale, Vector3f(2, 0, 0), Physics::kTriangleMesh16BitIndices},
        {false, kCollisionNonUniformScale | kCollisionMirrored, Vector3f(2, 0, 0), Physics::kTriangleMesh16BitIndices | Physics::kTriangleMeshFlipNormals},
        {true, kCollisionMirrored, Vector3f(1, 0, 0), Physics::kConvexComputeHull},
    };
    for (const Case& c : cases)
    {
        Physics::CookedMesh* made = CollisionMeshData::CreateCookedMesh(strip, c.convex, transform, c.flags);
        ASSERT_NE(nullptr, made);
        const FakeCookingKit::Cooked& cooked = kit.cooks.back();
        EXPECT_EQ(c.convex, cooked.convex);
        EXPECT_EQ(c.kitFlags, cooked.flags);
        EXPECT_EQ(c.firstPoint, cooked.points[0]);
        if (!c.convex)
        {
            // One triangle is cooked as two.
            EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 1, 2}), cooked.triangles);
            // The caller owns a mesh from CreateCookedMesh. The base pointer has to be cast to the
            // kind that was requested, since each kind has its own release call.
            kit.ReleaseTriangleMesh(*static_cast<Physics::TriangleMesh*>(made));
        }
        else
            kit.ReleaseConvexMesh(*static_cast<Physics::ConvexMesh*>(made));
    }
}

TEST_F(CollisionMeshTest, LoadedMeshCooksWhatItsUsageAsksAndWakesToKitMeshes)
{
    Mesh& source = NewMesh();
    FillSplitQuad(source);
    Bytes bytes = WriteMesh(source);
    // m_MeshUsageFlags closes the record.
    const int32_t usage = 6;
    // Patching the serialized bytes sets the usage without a setter; with 6 the wake-up is
    // expected to create both a triangle and a convex mesh.
    memcpy(bytes.data() + bytes.size() - 4, &usage, 4);

    struct Case
    {
        bool failCooking;
        int created;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 0}})
    {
        // Both cases share one kit, so its counters restart here; otherwise the second case would
        // see the two meshes of the first.
        kit.created = 0;
        kit.createCalls = 0;
        kit.failCooking = c.failCooking;
        Mesh& loaded = NewMesh();
        ReadMesh(bytes, loaded);
        loaded.WakeUpOnLoadingThread();
        // The loading-thread step creates no kit mesh; creation waits for the WakeUp call that
        // follows.
        EXPECT_EQ(0, kit.created);
        loaded.WakeUp(kWakeUpIntegratedFromLoadingThread);
        EXPECT_EQ(c.created, kit.created);
        // A stream whose cooking failed never reaches mesh creation.
        EXPECT_EQ(c.created, kit.createCalls);
        EXPECT_FALSE(loaded.GetCollisionMeshData().IsDirty());
        if (!c.failCooking)
        {
            // These getters must return what the wake-up made, so the count checked below stays at
            // 2.
            EXPECT_FALSE(FakeCookingKit::Of(loaded.GetSharedTriangleMesh()).convex);
            EXPECT_TRUE(FakeCookingKit::Of(loaded.GetSharedConvexMesh()).convex);
            EXPECT_EQ(2, kit.created);
        }
        else
        {
            // A failed cooking leaves nothing stored: the next request cooks again.
            kit.failCooking = false;
            EXPECT_NE(nullptr, loaded.GetSharedTriangleMesh());
            EXPECT_EQ(1, kit.created);
        }
    }
}

TEST_F(CollisionMeshTest, DestroyedMeshReleasesItsKitMeshes)
{
    Mesh& mesh = NewMesh();
    FillSplitQuad(mesh);
    ASSERT_NE(nullptr, mesh.GetSharedTriangleMesh());
    ASSERT_NE(nullptr, mesh.GetSharedConvexMesh());
    DestroyAndFreeObject(&mesh);
    // The freed mesh's entry has to leave the fixture's list or it would dangle. Its address is
    // only compared here, not read through.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &mesh));
    EXPECT_EQ(2, kit.released);
}
