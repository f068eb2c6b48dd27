/*
 * Edits meshes through their setters and checks what happens to channels, index ranges, bounds,
 * skin and notifications. The vertex count is set first, because the lengths of other arrays and
 * the range of the indices are measured against it. Refused calls are recognised by their exact
 * log message and by data that stayed the same, and accepted ones by what the getters return.
 */
#include "MeshTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Filters/Mesh/TriangleStrips.h"
#include "Support/LogCapture.h"

namespace
{
// Copies the normals through a strided iterator, since the channel need not be tightly packed in
// the vertex data.
std::vector<Vector3f> Normals(const Mesh& mesh)
{
    std::vector<Vector3f> normals;
    for (StrideIterator<Vector3f> n = mesh.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelNormal),
        end = mesh.GetVertexData().EndVertexChannel<Vector3f>(kShaderChannelNormal); n != end; ++n)
        normals.push_back(*n);
    return normals;
}
}

TEST_F(MeshTest, ChannelSettersRefuseOtherLengthsAndKeepChannelsForEmptyArrays)
{
    Mesh& mesh = NewQuad();
    const Vector3f up[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.SetNormals(up, 4);
    // Listening starts after the normals are set, so only the calls below are recorded.
    MeshListener& listener = Listen(mesh);
    {
        LogCapture log;
        mesh.SetNormals(up, 3);
        EXPECT_EQ(std::vector<std::string>{"Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."}, log.Messages());
        EXPECT_TRUE(listener.heard.empty());
    }
    mesh.SetNormals(nullptr, 0);
    mesh.SetUv(0, nullptr, 0);
    EXPECT_EQ(4u, Normals(mesh).size());
    EXPECT_EQ(1.0F, Normals(mesh)[2].z);
    EXPECT_TRUE(mesh.GetVertexData().HasChannel(kShaderChannelTexCoord0));
    // The refused call notified nobody, but each of the two empty arrays did, although both left
    // their channel as it was.
    EXPECT_EQ((std::vector<std::string>{"changed:4", "changed:4"}), listener.heard);
}

TEST_F(MeshTest, GrowingVerticesGivesNewOnesTheirDefaults)
{
    Mesh& mesh = NewQuad();
    const ColorRGBAf red[4] = {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    mesh.SetColors(red, 4);
    const Vector2f second[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    mesh.SetUv(1, second, 4);
    const Vector3f six[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    mesh.SetVertices(six, 6);
    ColorRGBAf colors[6];
    mesh.GetColors(colors);
    // Vertex 3 keeps its old red, while the new vertices 4 and 5 become opaque white. In the
    // second texture channel the old 5 stays and the new ones get 0.
    EXPECT_EQ(0.0F, colors[3].g);
    EXPECT_EQ(1.0F, colors[4].g);
    EXPECT_EQ(1.0F, colors[5].a);
    StrideIterator<Vector2f> uv1 = mesh.GetVertexData().OpenVertexChannel<Vector2f>(kShaderChannelTexCoord1);
    EXPECT_EQ(5.0F, uv1[3].x);
    EXPECT_EQ(0.0F, uv1[4].x);
    EXPECT_EQ(0.0F, uv1[5].y);
}

TEST_F(MeshTest, SettingPositionsRecomputesBoundsOnlyWhenTheCountChanges)
{
    Mesh& mesh = NewMesh();
    const Vector3f small[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.SetVertices(small, 4);
    // Going from no vertices to four changes the count, so the bounds follow: a width of 1 gives
    // an extent of 0.5.
    EXPECT_EQ(0.5F, mesh.GetBounds().m_Extent.x);
    EXPECT_EQ(1u, mesh.GetAvailableChannels());
    const Vector3f large[4] = {{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {9, 9, 0}};
    mesh.SetVertices(large, 4);
    // The count is still four, so the old extent stays although the points now reach 9. Only the
    // explicit call below brings it to 9 / 2 = 4.5.
    EXPECT_EQ(0.5F, mesh.GetBounds().m_Extent.x);
    mesh.RecalculateBounds();
    EXPECT_EQ(4.5F, mesh.GetBounds().m_Extent.x);
}

TEST_F(MeshTest, TrianglesAreRefusedWithTheirMessages)
{
    Mesh& mesh = NewMesh();
    // All positions are the same because only their number matters here: valid indices run from 0
    // to 9.
    std::vector<Vector3f> ten(10, Vector3f(0, 0, 0));
    mesh.SetVertices(ten.data(), 10);
    struct Case
    {
        std::vector<uint32_t> indices;
        uint32_t subMesh;
        bool strip;
        const char* message;
    };
    // Index 10 is just one past the last vertex. Index 65540 would become 4, a valid vertex, if it
    // were cut to 16 bits, so the range has to be checked before narrowing.
    const Case cases[] = {
        {{0, 1, 2, 3}, 0, false, "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {{0, 1, 10}, 0, false, "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {{0, 1, 65540}, 0, false, "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {{0, 1, 2}, 1, false, "Failed setting triangles. Submesh index is out of bounds."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(mesh.SetSubMeshIndices32(c.indices.data(), uint32_t(c.indices.size()), c.subMesh, c.strip));
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        // No case may leave indices behind, which also keeps the next one starting from an empty
        // buffer.
        EXPECT_EQ(0u, mesh.GetTotalIndexCount());
    }
    LogCapture log;
    EXPECT_FALSE(mesh.SetSubMeshIndices(nullptr, 3, 0, Mesh::k16BitIndices));
    EXPECT_EQ(std::vector<std::string>{"failed setting triangles. triangles is NULL"}, log.Messages());
}

TEST_F(MeshTest, SubMeshesKeepTilingTheIndexBuffer)
{
    Mesh& mesh = NewMesh();
    std::vector<Vector3f> ten(10, Vector3f(0, 0, 0));
    mesh.SetVertices(ten.data(), 10);
    const uint32_t six[] = {0, 1, 2, 3, 4, 5};
    const uint32_t three[] = {7, 8, 9};
    const uint32_t nine[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    mesh.SetSubMeshIndices32(six, 6, 0, false);
    mesh.SetSubMeshCount(2);
    // A new submesh is empty and starts where the existing indices end: 6 indices x 2 bytes = 12.
    EXPECT_EQ(12u, mesh.GetSubMesh(1).firstByte);
    mesh.SetSubMeshIndices32(three, 3, 1, false);
    mesh.SetSubMeshIndices32(nine, 9, 0, false);
    // Growing the first submesh from 6 to 9 indices pushes the second from byte 12 to 18. Its
    // indices move along unchanged, as they count from the start of the mesh's vertices.
    EXPECT_EQ(18u, mesh.GetSubMesh(1).firstByte);
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles, 1);
    EXPECT_EQ((std::vector<uint32_t>{7, 8, 9}), triangles);
    // The vertex range follows from the smallest and largest index, 7 and 9, and so holds 3
    // vertices.
    EXPECT_EQ(7u, mesh.GetSubMesh(1).firstVertex);
    EXPECT_EQ(3u, mesh.GetSubMesh(1).vertexCount);

    Mesh& other = NewMesh();
    other.SetVertices(ten.data(), 10);
    other.SetSubMeshIndices32(six, 6, 0, false);
    other.SetSubMeshCount(3);
    // Both empty submeshes start at the same byte, the end of the buffer. Removing them later
    // leaves the first one's six indices as they were.
    EXPECT_EQ(12u, other.GetSubMesh(1).firstByte);
    EXPECT_EQ(12u, other.GetSubMesh(2).firstByte);
    EXPECT_EQ(0u, other.GetSubMesh(2).indexCount);
    other.SetSubMeshCount(1);
    EXPECT_EQ(6u, other.GetTotalIndexCount());
}

TEST_F(MeshTest, StripSubMeshesReadBackAsTriangles)
{
    Mesh& mesh = NewQuad();
    struct Case
    {
        std::vector<uint32_t> strip;
        std::vector<uint32_t> triangles;
        uint32_t triangleCount;
    };
    // Every second triangle of a strip is turned to keep its winding, so 0 1 2 3 reads as 0 1 2
    // and 2 1 3. In the other strip both triangles, 0 1 1 and 1 1 2, repeat an index and are
    // dropped, yet the strip itself still reads back in full.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}, 2},
        {{0, 1, 1, 2}, {}, 0},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(mesh.SetSubMeshIndices32(c.strip.data(), uint32_t(c.strip.size()), 0, true));
        std::vector<uint32_t> triangles;
        mesh.GetTriangles(triangles);
        EXPECT_EQ(c.triangles, triangles);
        EXPECT_EQ(c.triangleCount, mesh.GetTotalTriangleCount());
        std::vector<uint32_t> strip;
        mesh.GetTriangleStrip(strip, 0);
        EXPECT_EQ(c.strip, strip);
    }
    LogCapture log;
    // The vector starts with one element to show that a failed read empties it and doesn't leave
    // old contents behind.
    std::vector<uint32_t> none{1};
    mesh.GetTriangles(none, 4);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds."}, log.Messages());
}

TEST_F(MeshTest, RecalculatedNormalsOfAFlatQuadFaceItsFront)
{
    Mesh& mesh = NewMesh();
    // The fifth vertex belongs to no triangle, so no face adds to its normal and it must come out
    // as zero.
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    mesh.SetVertices(positions, 5);
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    mesh.SetSubMeshIndices32(triangles, 6, 0, false);
    mesh.RecalculateNormals();
    const std::vector<Vector3f> normals = Normals(mesh);
    // For the first triangle the edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1),
    // and the second faces the same way.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(1.0F, normals[v].z) << v;
    EXPECT_EQ(0.0F, SqrMagnitude(normals[4]));
}

TEST_F(MeshTest, ClearLeavesOneEmptySubMeshAndEmptyWeightsRemoveTheSkin)
{
    Mesh& mesh = NewQuad();
    BoneInfluence skin[4] = {};
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    // An empty array removes the skin, whereas the normal and texture setters keep their channel
    // when given one.
    EXPECT_TRUE(mesh.SetBoneWeights(nullptr, 0));
    EXPECT_TRUE(mesh.GetSkin().empty());
    LogCapture log;
    EXPECT_FALSE(mesh.SetBoneWeights(skin, 3));
    EXPECT_EQ(std::vector<std::string>{"Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array."}, log.Messages());
    // A negative index is refused even in the last slot of one vertex with a weight of 0.
    skin[2].boneIndex[3] = -1;
    EXPECT_FALSE(mesh.SetBoneWeights(skin, 4)) << "skinning would read before the bone matrices";
    EXPECT_EQ(1, log.Count("Mesh.boneWeights has a negative bone index."));
    EXPECT_TRUE(mesh.GetSkin().empty());

    // Clear must drop the two extra submeshes and still keep one, so that submesh 0 exists.
    mesh.SetSubMeshCount(3);
    mesh.Clear();
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(0u, mesh.GetAvailableChannels());
    uint32_t missing;
    EXPECT_EQ(nullptr, mesh.GetSharedVBO(1, missing));
}

TEST_F(MeshTest, ShrunkVerticesLeaveTheirSubMeshUndrawableUntilItsTrianglesAreSet)
{
    Mesh& mesh = NewQuad();
    const Vector3f three[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    mesh.SetVertices(three, 3);
    // The quad's triangles still name vertex 3, which is gone, and drawing them would read past
    // the vertex data.
    EXPECT_FALSE(mesh.IsSubMeshDrawable(0));
    // Vertex 3 is gone: the submesh bounds hold only the three left.
    EXPECT_EQ(1.0F, mesh.GetSubMesh(0).localAABB.m_Extent.x);
    const uint32_t triangle[] = {0, 1, 2};
    // Setting triangles that use only the remaining vertices makes the submesh drawable again.
    mesh.SetSubMeshIndices32(triangle, 3, 0, false);
    EXPECT_TRUE(mesh.IsSubMeshDrawable(0));
}

TEST_F(MeshTest, OptimizeTurnsListsIntoStripsOfTheSameTriangles)
{
    Mesh& mesh = NewQuad();
    std::vector<uint32_t> before;
    mesh.GetTriangles(before);
    mesh.Optimize();
    EXPECT_NE(0u, mesh.GetSubMesh(0).isTriStrip);
    std::vector<uint32_t> after;
    mesh.GetTriangles(after);
    // Only the number of indices is compared, as the strip may give the same triangles in another
    // order or starting from another corner.
    EXPECT_EQ(before.size(), after.size());
    EXPECT_EQ(2u, mesh.GetTotalTriangleCount());
}

TEST_F(MeshTest, TransformedCopyMovesPointsAndTurnsNormals)
{
    Mesh& source = NewQuad();
    const Vector3f up[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    source.SetNormals(up, 4);
    // The matrix maps x to 2x + 10 and y to x + y, so vertex 1 moves from (1, 0) to (12, 1).
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 0) = 2.0F;
    matrix.Get(1, 0) = 1.0F;
    matrix.Get(0, 3) = 10.0F;
    Mesh& copy = NewMesh();
    copy.CopyTransformed(source, matrix);
    ASSERT_EQ(4u, copy.GetVertexCount());
    EXPECT_EQ(12.0F, Positions(copy)[1].x);
    EXPECT_EQ(1.0F, Positions(copy)[1].y);
    // The inverse transpose keeps the normal perpendicular to the sheared plane's lines.
    const Vector3f n = Normals(copy)[0];
    // An edge along x becomes (2, 1, 0) and the normal gets the direction (-0.5, 1, 0), whose dot
    // product with it is 0. The matrix alone would leave the normal at (0, 1, 0), with a product
    // of 1.
    EXPECT_NEAR(0.0F, Dot(n, Positions(copy)[1] - Positions(copy)[0]), 1e-5F);
    EXPECT_NEAR(1.0F, Magnitude(n), 1e-5F);
    EXPECT_EQ(6u, copy.GetTotalIndexCount());
    EXPECT_EQ(source.GetBounds().m_Center.x, copy.GetBounds().m_Center.x);
}
