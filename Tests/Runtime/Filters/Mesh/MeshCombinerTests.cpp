/*
 * Combines small hand-made meshes and checks the joined indices, submesh ranges, vertex channels,
 * skin and refusals. Fill gives each mesh a known vertex count and one submesh, Entry wraps it
 * with a transform and a submesh index, and CombineMeshes writes to an output mesh that is then
 * read back. As vertices are appended in entry order, an input's indices are expected to be
 * shifted by the number of vertices before it.
 */
#include "MeshTestSupport.h"
#include <cmath>
#include "Runtime/Filters/Mesh/MeshCombiner.h"
#include "Runtime/Math/Quaternionf.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// vertexCount vertices at (i, 0, 0), one submesh of the given indices.
Mesh& Fill(Mesh& mesh, uint32_t vertexCount, std::vector<uint32_t> indices, bool strip)
{
    std::vector<Vector3f> positions(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        positions[v] = Vector3f(float(v), 0, 0);
    mesh.SetVertices(positions.data(), vertexCount);
    mesh.SetSubMeshIndices32(indices.data(), uint32_t(indices.size()), 0, strip);
    return mesh;
}

// The pointer already starts at the submesh, so indexCount alone bounds the copy. The indices are
// widened from 16 bits to compare with the test lists.
std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh = 0)
{
    const SubMesh& range = mesh.GetSubMesh(subMesh);
    const uint16_t* indices = mesh.GetSubMeshIndices(subMesh);
    return std::vector<uint32_t>(indices, indices + range.indexCount);
}

// By default an entry takes submesh 0 of the mesh, untransformed; a null mesh is allowed and
// stands for an entry to skip.
MeshCombineEntry Entry(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity, int subMesh = 0)
{
    return MeshCombineEntry{mesh, subMesh, transform};
}

Matrix4x4f Scale(const Vector3f& scale)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = scale.x;
    m.Get(1, 1) = scale.y;
    m.Get(2, 2) = scale.z;
    return m;
}
}

TEST_F(MeshTest, CombinedStripsAreJoinedWithRepeatedIndices)
{
    Mesh& four = Fill(NewMesh(), 4, {0, 1, 2, 3}, true);
    Mesh& otherFour = Fill(NewMesh(), 4, {0, 1, 2, 3}, true);
    Mesh& three = Fill(NewMesh(), 3, {0, 1, 2}, true);
    struct Case
    {
        Mesh* first;
        Mesh* second;
        std::vector<uint32_t> merged;
        uint32_t secondStart;
    };
    // A join repeats the last index of the first strip and the first index of the second.
    // Triangles in a strip alternate their winding, so the second strip has to start at an even
    // position: 4 + 2 = 6 for the first case, and 3 + 2 + 1 = 6 for the second.
    const Case cases[] = {
        {&four, &otherFour, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, 6},
        // An odd count before the join keeps the winding with one more repeat.
        {&three, &otherFour, {0, 1, 2, 2, 3, 3, 3, 4, 5, 6}, 6},
    };
    for (const Case& c : cases)
    {
        const MeshCombineEntry entries[] = {Entry(c.first), Entry(c.second)};
        Mesh& merged = NewMesh();
        CombineMeshes(entries, 2, merged, true, false);
        ASSERT_EQ(1u, merged.GetSubMeshCount());
        EXPECT_TRUE(merged.GetSubMesh(0).isTriStrip);
        EXPECT_EQ(c.merged, Indices(merged));
        EXPECT_EQ(c.first->GetVertexCount() + 4, merged.GetVertexCount());
        // Only real triangles count: a strip of n indices without repeats gives n - 2, and the
        // second strip adds 2. The ones made by the join have no area and are left out, so the
        // first case gives 4 although ten indices span eight.
        EXPECT_EQ(uint32_t(c.first->GetVertexCount() - 2 + 2), merged.GetSubMesh(0).triangleCount);

        Mesh& separate = NewMesh();
        CombineMeshes(entries, 2, separate, false, false);
        ASSERT_EQ(2u, separate.GetSubMeshCount());
        const SubMesh& second = separate.GetSubMesh(1);
        // The join's indices stay in the buffer between separate submeshes too. The second one
        // starts at index 6, which is byte 12 with 16-bit indices, while its own count is still 4.
        EXPECT_EQ(c.secondStart * 2, second.firstByte);
        EXPECT_EQ(4u, second.indexCount);
        EXPECT_EQ(2u, second.triangleCount);
        EXPECT_EQ(c.first->GetVertexCount(), second.firstVertex);
        EXPECT_EQ(4u, second.vertexCount);
    }
}

TEST_F(MeshTest, ListAmongStripsTurnsEverythingIntoTriangles)
{
    Mesh& strip = Fill(NewMesh(), 4, {0, 1, 2, 3}, true);
    Mesh& list = Fill(NewMesh(), 3, {0, 2, 1}, false);
    // A null entry contributes nothing, neither vertices nor a submesh of its own.
    const MeshCombineEntry entries[] = {Entry(&strip), Entry(&list), Entry(nullptr)};
    Mesh& output = NewMesh();
    CombineMeshes(entries, 3, output, true, false);
    EXPECT_FALSE(output.GetSubMesh(0).isTriStrip);
    // The strip becomes 0 1 2 and 2 1 3, the second triangle turned to keep its winding. The list
    // 0 2 1 follows, shifted by the strip's 4 vertices to 4 6 5.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 6, 5}), Indices(output));
    EXPECT_EQ(3u, output.GetSubMesh(0).triangleCount);

    Mesh& separate = NewMesh();
    CombineMeshes(entries, 3, separate, false, false);
    ASSERT_EQ(2u, separate.GetSubMeshCount());
    // Six 16-bit indices come before the second submesh, hence 12 bytes.
    EXPECT_EQ(12u, separate.GetSubMesh(1).firstByte);
    EXPECT_EQ((std::vector<uint32_t>{4, 6, 5}), Indices(separate, 1));
}

TEST_F(MeshTest, CombinedChannelsTakeDefaultsAndTheMatrix)
{
    // Only one of the two inputs has normals, so the output needs the channel and the other
    // input's vertices must be filled with a default.
    Mesh& bare = Fill(NewMesh(), 3, {0, 1, 2}, false);
    Mesh& lit = Fill(NewMesh(), 3, {0, 1, 2}, false);
    const float half = std::sqrt(0.5F);
    const Vector3f normals[] = {{half, half, 0}, {0, 0, 1}, {1, 0, 0}};
    lit.SetNormals(normals, 3);
    const Vector3f moved(0, 0, 5);

    struct Case
    {
        const char* name;
        Matrix4x4f transform;
        Vector3f position;  // of lit's vertex 2
        Vector3f normal;    // of lit's vertex 0
    };
    Matrix4x4f doubled = Scale(Vector3f(2, 2, 2));
    // Row 2, column 3 is the translation in z, so this matrix doubles and then moves by 5: lit's
    // vertex 2 goes from (2, 0, 0) to (4, 0, 5).
    doubled.Get(2, 3) = 5;
    Matrix4x4f stretched = Scale(Vector3f(2, 1, 1));
    // The inverse transpose of the stretch halves x, turning (half, half, 0) into the direction
    // (0.5, 1, 0). Its length is the root of 1.25, and n brings it back to 1.
    const float n = 1.0F / std::sqrt(1.25F);
    const Case cases[] = {
        {"scaled by 2", doubled, Vector3f(4, 0, 5), Vector3f(half, half, 0)},
        // Under non-uniform scale normals stay perpendicular to the stretched surface.
        {"stretched", stretched, Vector3f(4, 0, 0), Vector3f(0.5F * n, n, 0)},
    };
    for (const Case& c : cases)
    {
        const MeshCombineEntry entries[] = {Entry(&bare, c.transform), Entry(&lit, c.transform)};
        Mesh& output = NewMesh();
        CombineMeshes(entries, 2, output, true, true);
        const VertexData& data = output.GetVertexData();
        ASSERT_TRUE(data.HasChannel(kShaderChannelNormal)) << c.name;
        // Vertices 0 to 2 of the output come from bare and 3 to 5 from lit. Index 1 therefore
        // shows the default normal, index 5 is lit's vertex 2 and index 3 is lit's vertex 0.
        EXPECT_EQ(Vector3f(0, 1, 0), data.OpenVertexChannel<Vector3f>(kShaderChannelNormal)[1]) << c.name;
        EXPECT_EQ(c.position, data.OpenVertexChannel<Vector3f>(kShaderChannelVertex)[5]) << c.name;
        const Vector3f normal = data.OpenVertexChannel<Vector3f>(kShaderChannelNormal)[3];
        EXPECT_NEAR(c.normal.x, normal.x, 1e-6F) << c.name;
        EXPECT_NEAR(c.normal.y, normal.y, 1e-6F) << c.name;
        EXPECT_NEAR(1.0F, Magnitude(normal), 1e-6F) << c.name;
    }

    // A rotation with a uniform scale: the columns normalised, not the result.
    Matrix4x4f rotation;
    QuaternionToMatrix4x4(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.3F), rotation);
    // The first twelve elements are the first three columns; the translation column is left alone.
    for (int i = 0; i < 12; ++i)
        rotation[i] *= 3.0F;
    const MeshCombineEntry entries[] = {Entry(&lit, rotation)};
    Mesh& rotated = NewMesh();
    CombineMeshes(entries, 1, rotated, true, true);
    Vector3f columns[3];
    for (int col = 0; col < 3; ++col)
        columns[col] = Normalize(Vector3f(rotation.Get(0, col), rotation.Get(1, col), rotation.Get(2, col)));
    // The sum is formed here just as the combiner is expected to form it, because the comparison
    // below is exact. Normalising the finished normal instead could change its last bits.
    const Vector3f expected = columns[0] * normals[0].x + columns[1] * normals[0].y + columns[2] * normals[0].z;
    const Vector3f got = rotated.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelNormal)[0];
    EXPECT_EQ(expected.x, got.x);
    EXPECT_EQ(expected.y, got.y);
    EXPECT_EQ(expected.z, got.z);
}

TEST_F(MeshTest, SkinnedMeshAfterAnUnskinnedOneKeepsItsInfluencesAndShiftsItsBones)
{
    Mesh& plain = Fill(NewMesh(), 3, {0, 1, 2}, false);
    auto skinned = [&](int poses) -> Mesh& {
        Mesh& mesh = Fill(NewMesh(), 3, {0, 1, 2}, false);
        // Starting from zero leaves the other three weights of every vertex at 0.
        BoneInfluence influences[3] = {};
        for (int v = 0; v < 3; ++v)
        {
            influences[v].weight[0] = 1.0F;
            // With 2 poses the vertices use bones 0, 1, 0, and with 3 poses 0, 1, 2.
            influences[v].boneIndex[0] = v % poses;
        }
        mesh.SetBoneWeights(influences, 3);
        std::vector<Matrix4x4f> bindPoses(size_t(poses), Matrix4x4f::identity);
        mesh.SetBindposes(bindPoses.data(), uint32_t(poses));
        return mesh;
    };
    Mesh& first = skinned(2);
    Mesh& second = skinned(3);
    // The unskinned mesh comes first, so its three vertices need zero influences ahead of the
    // others. Otherwise the later ones would no longer line up with their vertices.
    const MeshCombineEntry entries[] = {Entry(&plain), Entry(&first), Entry(&second)};
    Mesh& output = NewMesh();
    CombineMeshes(entries, 3, output, true, false);
    ASSERT_EQ(9u, output.GetSkin().size());
    EXPECT_EQ(5u, output.GetBindposes().size());
    EXPECT_EQ(0.0F, output.GetSkin()[2].weight[0]);
    EXPECT_EQ(1.0F, output.GetSkin()[3].weight[0]);
    EXPECT_EQ(1, output.GetSkin()[4].boneIndex[0]);
    // Output vertex 8 is vertex 2 of the last mesh. Its bone 2 moves up by the 2 bind poses of the
    // mesh before it, which makes 4 of the 5 joined poses.
    EXPECT_EQ(2 + 2, output.GetSkin()[8].boneIndex[0]);
}

TEST_F(MeshTest, CombineRefusalsLeaveTheOutputAsItWas)
{
    Mesh& triangle = Fill(NewMesh(), 3, {0, 1, 2}, false);
    Mesh& strip = Fill(NewMesh(), 4, {0, 1, 2, 3}, true);
    // Two meshes of this size give 65538 vertices, just above the 65536 that 16-bit indices can
    // reach.
    const uint32_t half = 32769;
    Mesh& bigA = Fill(NewMesh(), half, {0, 1, 2}, false);
    Mesh& bigB = Fill(NewMesh(), half, {0, 1, 2}, false);
    // The reversed indices differ from those of every input, so even a partial write to the output
    // would show.
    Mesh& output = Fill(NewMesh(), 3, {2, 1, 0}, false);
    // One mesh named 65537 times: 32-bit totals wrap to 65536 vertices.
    Mesh& full = Fill(NewMesh(), 65536, {0, 1, 2}, false);
    const std::vector<MeshCombineEntry> wrapping(65537, Entry(&full));
    struct Case
    {
        std::vector<MeshCombineEntry> entries;
        const char* message;
    };
    // In some cases the first entry is valid and only the second is wrong, so the checks have to
    // be finished before anything is written. The last message must carry the full product, 65537
    // x 65536 = 4295032832, since the wrapped total would pass the limit.
    const Case cases[] = {
        {{Entry(&triangle), Entry(&output)}, "Output mesh can't be the same as one of the input meshes!"},
        {{Entry(&strip, Matrix4x4f::identity, 1)}, "Submesh index out of range: 1!"},
        {{Entry(&triangle), Entry(&strip, Matrix4x4f::identity, -1)}, "Submesh index out of range!"},
        {{Entry(&bigA), Entry(&bigB)}, "Combined mesh would have 65538 vertices; at most 65536 can be indexed."},
        {wrapping, "Combined mesh would have 4295032832 vertices; at most 65536 can be indexed."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        CombineMeshes(c.entries.data(), int(c.entries.size()), output, true, false);
        EXPECT_EQ(1, log.Count(c.message)) << c.message;
        EXPECT_EQ(3u, output.GetVertexCount()) << c.message;
        EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), Indices(output)) << c.message;
    }

    // Only null entries: an empty mesh.
    const MeshCombineEntry none[] = {Entry(nullptr), Entry(nullptr)};
    // This is not a refusal: the three vertices the output kept through the cases above are now
    // replaced by nothing.
    CombineMeshes(none, 2, output, true, false);
    EXPECT_EQ(0u, output.GetVertexCount());
    EXPECT_EQ(0u, output.GetTotalIndexCount());
}
