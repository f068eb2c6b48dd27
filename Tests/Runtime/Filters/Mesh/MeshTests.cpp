/*
 * Checks what a mesh writes, reads back, refuses, uploads and tells its users. Small byte helpers
 * build the stored form by hand, field by field, so the plain layout is compared with bytes the
 * mesh code did not produce. WriteMesh and ReadMesh carry those bytes through the binary transfer,
 * and the tests then look at the mesh's arrays, the captured log messages or the recording buffer.
 * Helpers and tests share the field order, the padding to four bytes and some fixed offsets, so a
 * change of the stored layout has to be followed in both.
 */
#include "MeshTestSupport.h"
#include <cstdio>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// CompleteWriting has to come before StreamBytes, because the cached writer may hold the end of
// the data until then.
Bytes WriteMesh(Mesh& mesh)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    mesh.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

void ReadMesh(const Bytes& bytes, Mesh& mesh, ResourceImage* gpuImage = nullptr)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.SetResourceImage(0, gpuImage);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    mesh.TransferRead(transfer);
    // The read must end exactly at the last byte, also when the content is refused: a field
    // skipped or read twice would shift everything stored after it.
    EXPECT_EQ(bytes.size(), transfer.GetCachedReader().EndRead());
}

template<class T>
Bytes Raw(const T& value)
{
    return LittleEndian(value);
}

// Appends zeros up to the next multiple of four: 6 bytes become 8, while 8 bytes or none stay as
// they are.
Bytes Padded(Bytes bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

// The length counts the characters without their padding. "tri" gives 4 bytes of length, 3 letters
// and one zero, 8 bytes in all.
Bytes Name(const std::string& name)
{
    return Padded(Concat({Raw(int32_t(name.size())), Bytes(name.begin(), name.end())}));
}

// Gives 48 bytes: six 32-bit fields, then 24 bytes of bounds left at zero. The first field is a
// byte offset into the 16-bit indices, so a submesh that follows three indices starts at 6.
Bytes SubMeshBytes(uint32_t firstByte, uint32_t indexCount, uint32_t vertexCount)
{
    return Concat({Raw(firstByte), Raw(indexCount), Raw(0u), Raw(indexCount / 3), Raw(0u), Raw(vertexCount), Bytes(24, 0)});
}

// The prefix counts bytes, not indices: three indices store a 6, their six bytes and two bytes of
// padding.
Bytes IndexBytes(std::vector<uint16_t> indices)
{
    Bytes bytes = Raw(int32_t(indices.size() * 2));
    for (uint16_t index : indices)
        bytes = Concat({bytes, Raw(index)});
    return Padded(bytes);
}

// Positions only, in one stream.
Bytes VertexBytes(const std::vector<Vector3f>& positions)
{
    // A channel mask and a vertex count come first, then four stream entries of 16 bytes, 72 bytes
    // in all. Without positions the mask, count and stride become 0, but the whole table is still
    // stored.
    Bytes bytes = Concat({Raw(positions.empty() ? 0u : 1u), Raw(uint32_t(positions.size())), Raw(positions.empty() ? 0u : 1u), Raw(0u),
        Raw(positions.empty() ? 0u : 12u), Raw(16u)});
    for (int s = 1; s < 4; ++s)
        bytes = Concat({bytes, Raw(0u), Raw(0u), Raw(0u), Raw(16u)});
    // Three positions store a size of 36 here, at offset 72. The refusal test patches that byte in
    // place.
    bytes = Concat({bytes, Raw(int32_t(positions.size() * 12))});
    for (const Vector3f& p : positions)
        bytes = Concat({bytes, Raw(p)});
    return bytes;
}

// An empty record still stores a header for each packed vector: five float vectors of 20 bytes and
// six integer vectors of 12, together 172 bytes.
Bytes EmptyCompressedMesh()
{
    const Bytes floatVector = Concat({Raw(0u), Raw(0.0F), Raw(0.0F), Raw(0), Raw(0u)});
    const Bytes intVector = Concat({Raw(0u), Raw(0), Raw(0u)});
    Bytes bytes;
    for (int i = 0; i < 5; ++i)
        bytes = Concat({bytes, floatVector});
    for (int i = 0; i < 6; ++i)
        bytes = Concat({bytes, intVector});
    return bytes;
}

// The usage flags are the last four bytes of a stored mesh, which lets the plain test patch them
// from the end.
Bytes Tail(const AABB& bounds, int32_t usage)
{
    return Concat({Raw(bounds), Raw(usage)});
}

const std::vector<Vector3f> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A stored plain mesh of one triangle.
Bytes PlainTriangle(const std::string& name, uint32_t storedIndexCount, std::vector<uint16_t> indices, const std::vector<Vector3f>& positions)
{
    // storedIndexCount goes only into the submesh, while the index buffer takes its size from the
    // indices passed in. The two can therefore disagree, as 4 against 3 does in the refusal test.
    // The submesh's vertex count is 3 whatever the positions are.
    return Concat({Name(name), Raw(1), SubMeshBytes(0, storedIndexCount, 3), Raw(0u), IndexBytes(indices), Raw(0), Raw(0), VertexBytes(positions),
        EmptyCompressedMesh(), Tail(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)), 6)});
}

Bytes CompressedRecordOf(Mesh& mesh, int level)
{
    CompressedMesh compressed;
    compressed.PackFromMesh(mesh, level);
    return WriteRecord(compressed);
}

// The file is closed before its path is returned, so buffered bytes are written out by the time
// the image is opened.
std::string WriteImage(const char* name, const Bytes& bytes)
{
    const std::string path = testing::TempDir() + name;
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}
}

TEST_F(MeshTest, NewMeshHasOneEmptySubMeshAndNoBuffer)
{
    Mesh& mesh = NewMesh();
    EXPECT_EQ(1u, mesh.GetSubMeshCount());
    EXPECT_EQ(0u, mesh.GetSubMesh(0).indexCount);
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(0u, mesh.GetTotalIndexCount());
    uint32_t missing = 99;
    // Without vertices there is no buffer to share, even when only positions are asked for, so the
    // result has to be tested for null.
    EXPECT_EQ(nullptr, mesh.GetSharedVBO(1, missing));
}

TEST_F(MeshTest, PlainMeshIsWrittenAndReadInItsStoredForm)
{
    Mesh& mesh = NewMesh();
    mesh.SetName("tri");
    mesh.SetVertices(kTriangle.data(), 3);
    const uint32_t triangle[] = {0, 1, 2};
    mesh.SetSubMeshIndices32(triangle, 3, 0, false);
    mesh.SetBounds(AABB(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0)));
    // The helper leaves the submesh bounds at zero and stores usage flags of 6. Both differ from
    // what this mesh writes, so both are patched before the comparison.
    Bytes expected = PlainTriangle("tri", 3, {0, 1, 2}, kTriangle);
    // The written submesh carries its computed bounds.
    const AABB subBounds(Vector3f(0.5F, 0.5F, 0), Vector3f(0.5F, 0.5F, 0));
    // The bounds lie behind 8 bytes of padded name, 4 bytes of submesh count and the 24 bytes of
    // the submesh's other fields.
    memcpy(expected.data() + 8 + 4 + 24, &subBounds, sizeof(subBounds));
    // The stored usage flags are the mesh's own: 0.
    memset(expected.data() + expected.size() - 4, 0, 4);
    EXPECT_EQ(expected, WriteMesh(mesh));

    Mesh& read = NewMesh();
    // These are the unpatched bytes. Their usage flags of 6 differ from the 0 of a mesh that was
    // never given any, so the check below shows that the value came from the stream.
    ReadMesh(PlainTriangle("tri", 3, {0, 1, 2}, kTriangle), read);
    EXPECT_STREQ("tri", read.GetName());
    EXPECT_EQ(kTriangle.size(), Positions(read).size());
    EXPECT_EQ(1.0F, Positions(read)[2].y);
    EXPECT_EQ(3u, read.GetTotalIndexCount());
    EXPECT_EQ(6, read.GetMeshUsageFlags());
    EXPECT_EQ(0.5F, read.GetBounds().m_Extent.x);
}

TEST_F(MeshTest, CompressedMeshTakesItsDataFromTheCompressedRecord)
{
    Mesh& source = NewMesh();
    const std::vector<Vector3f> square = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    source.SetVertices(square.data(), 4);
    const uint32_t triangles[] = {0, 1, 2, 2, 1, 3};
    source.SetSubMeshIndices32(triangles, 6, 0, false);
    const Matrix4x4f pose = Matrix4x4f::identity;

    // Plain arrays holding another triangle and a bind pose are stored beside the record.
    auto stored = [&](const Bytes& compressed) {
        // The 1 after the submesh is the compression level, which makes the record count. The
        // submesh names 6 indices and 4 vertices, which fits the record but not the plain triangle
        // beside it.
        return Concat({Name("packed"), Raw(1), SubMeshBytes(0, 6, 4), Raw(1u), IndexBytes({0, 1, 2}), Raw(0), Raw(1), Raw(pose),
            VertexBytes(kTriangle), compressed, Tail(AABB::zero, 0)});
    };
    Mesh& read = NewMesh();
    ReadMesh(stored(CompressedRecordOf(source, 1)), read);
    EXPECT_EQ(4u, read.GetVertexCount());
    EXPECT_EQ(6u, read.GetTotalIndexCount());
    // Vertex 3 exists only in the record. Its x of 2 is the upper end of the packed range, which
    // quantising keeps exactly.
    EXPECT_EQ(2.0F, Positions(read)[3].x);
    // The source has no bind poses to pack, so the plain one stays.
    EXPECT_EQ(1u, read.GetBindposes().size());

    // A record with bind poses of its own replaces the plain ones.
    CompressedMesh withPoses;
    withPoses.PackFromMesh(source, 1);
    Matrix4x4f scaled = Matrix4x4f::identity;
    scaled.Get(0, 0) = 3.0F;
    const Matrix4x4f poses[2] = {Matrix4x4f::identity, scaled};
    // Each matrix is one chunk of 16 floats. The values span 0 to 3, so a step at 20 bits is about
    // 0.000003, well inside the tolerance of 0.00001 used below.
    PackFloats(withPoses.m_BindPoses, poses[0].m_Data, 16, sizeof(Matrix4x4f), 2, 20, false);
    Mesh& posed = NewMesh();
    ReadMesh(stored(WriteRecord(withPoses)), posed);
    ASSERT_EQ(2u, posed.GetBindposes().size());
    EXPECT_NEAR(3.0F, posed.GetBindposes()[1].Get(0, 0), 1e-5F);
}

TEST_F(MeshTest, CompressedMeshWrittenAndReadComesBackQuantised)
{
    Mesh& mesh = NewMesh();
    const std::vector<Vector3f> positions = {{0, 0, 0}, {0.1234567F, 1, 0}, {1, 0.7654321F, 0}};
    mesh.SetVertices(positions.data(), 3);
    const uint32_t triangle[] = {0, 1, 2};
    mesh.SetSubMeshIndices32(triangle, 3, 0, false);
    mesh.SetMeshCompression(2);
    mesh.SetName("packed");
    // The plain arrays are written empty (the empty vertex block's stream table
    // is the vertex data's own), the compressed record after them.
    const Bytes subMesh = Concat({Raw(0u), Raw(3u), Raw(0u), Raw(1u), Raw(0u), Raw(3u), Raw(mesh.GetSubMesh(0).localAABB)});
    // After the level of 2 come an index size of 0, skin and bind pose counts of 0, and the mask
    // and vertex count of an empty vertex block.
    const Bytes before = Concat({Name("packed"), Raw(1), subMesh, Raw(2u), IndexBytes({}), Raw(0), Raw(0), Raw(0u), Raw(0u)});
    const Bytes after = Concat({Raw(0), CompressedRecordOf(mesh, 2), Tail(mesh.GetBounds(), 0)});
    const Bytes written = WriteMesh(mesh);
    // An empty vertex block has 76 bytes. Without its mask, vertex count and data size, 4 bytes
    // each, 64 bytes of stream table remain; they count towards the total size but their content
    // is not compared.
    const size_t streamTable = VertexBytes({}).size() - 12;
    ASSERT_EQ(before.size() + streamTable + after.size(), written.size());
    EXPECT_EQ(before, Bytes(written.begin(), written.begin() + before.size()));
    EXPECT_EQ(after, Bytes(written.end() - after.size(), written.end()));
    Mesh& read = NewMesh();
    ReadMesh(WriteMesh(mesh), read);
    EXPECT_EQ(2, read.GetMeshCompression());
    const float step = 1.0F / float((1 << 20) - 1);
    // A plain copy would be equal, so the difference shows that the value went through the packed
    // form. The positions span 0 to 1, which makes one step at 20 bits slightly less than
    // 0.000001.
    EXPECT_NE(positions[1].x, Positions(read)[1].x);
    EXPECT_NEAR(positions[1].x, Positions(read)[1].x, step);
    EXPECT_NEAR(positions[2].y, Positions(read)[2].y, step);
    EXPECT_EQ(3u, read.GetTotalIndexCount());
}

TEST_F(MeshTest, ArraysOfAFileWithAGpuImageAreReadFromIt)
{
    BoneInfluence skin[3] = {};
    for (int v = 0; v < 3; ++v)
    {
        skin[v].weight[0] = 1.0F;
        skin[v].boneIndex[0] = v;
    }
    Matrix4x4f pose = Matrix4x4f::identity;
    // An entry off the diagonal makes the matrix differ from its transpose. With a bare identity,
    // mixing up rows and columns would go unnoticed.
    pose.Get(0, 3) = 5.0F;
    const Bytes subMesh = SubMeshBytes(0, 3, 3);
    // The fourth index only fills the block up to 8 bytes, so that the skin starts at 56; the
    // stored size of 6 leaves it out.
    const Bytes indices = Concat({Raw(uint16_t(0)), Raw(uint16_t(2)), Raw(uint16_t(1)), Raw(uint16_t(0))});
    Bytes skinBytes;
    for (const BoneInfluence& s : skin)
        skinBytes = Concat({skinBytes, Raw(s)});
    // Matrices lie row by row in the image.
    Bytes poseBytes;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            poseBytes = Concat({poseBytes, Raw(pose.Get(row, column))});
    const Bytes image = Concat({subMesh, indices, skinBytes, poseBytes});
    ResourceImage gpu(WriteImage("mesh.resG", image), false);

    auto ri = [](uint32_t size, size_t offset) { return Concat({Raw(size), Raw(uint32_t(offset))}); };
    // Each imaged array is stored as a size and an offset. The size counts elements for submeshes,
    // skin and poses, but bytes for indices, where 6 means three of them. The poses start at 152:
    // 56 plus three influences of 32 bytes. Vertex data stays in the stream itself.
    const Bytes stored = Concat({Name("imaged"), ri(1, 0), Raw(0u), ri(6, 48), ri(3, 56), ri(1, 56 + 96), VertexBytes(kTriangle), EmptyCompressedMesh(),
        Tail(AABB::zero, 0)});
    Mesh& mesh = NewMesh();
    ReadMesh(stored, mesh, &gpu);
    ASSERT_EQ(3u, mesh.GetTotalIndexCount());
    EXPECT_EQ(2u, mesh.GetSubMeshIndices(0)[1]);
    ASSERT_EQ(3u, mesh.GetSkin().size());
    EXPECT_EQ(2, mesh.GetSkin()[2].boneIndex[0]);
    ASSERT_EQ(1u, mesh.GetBindposes().size());
    EXPECT_EQ(5.0F, mesh.GetBindposes()[0].Get(0, 3));
}

TEST_F(MeshTest, RefusedDataIsDroppedWithOneErrorNamingTheMesh)
{
    // The expected counts say how much each refusal takes away. A bad submesh or index leaves the
    // vertices and the index buffer in place, a skin of the wrong length goes completely, and one
    // with a negative bone keeps its three entries.
    struct Case
    {
        const char* name;
        Bytes stored;
        uint32_t vertexCount;
        uint32_t indexCount;
        size_t skinSize;
    };
    const Bytes vertices = VertexBytes(kTriangle);
    Bytes shortVertices = vertices;
    shortVertices.resize(shortVertices.size() - 4);
    // Lowers the stored size from 36 to 32 to match the four bytes cut off. The stream stays
    // readable to its end, and only the layout, three vertices of 12 bytes, asks for more than
    // there is.
    shortVertices[4 + 4 + 64] = 32;
    BoneInfluence influence = {};
    const Bytes twoSkins = Concat({Raw(2), Raw(influence), Raw(influence)});
    BoneInfluence negative = {};
    // This bone has a weight of 0, yet its index must not stay negative.
    negative.boneIndex[1] = -5;
    const Bytes negativeBone = Concat({Raw(3), Raw(influence), Raw(negative), Raw(influence)});
    auto withSkin = [&](const Bytes& skin) {
        return Concat({Name("skinned"), Raw(1), SubMeshBytes(0, 3, 3), Raw(0u), IndexBytes({0, 1, 2}), skin, Raw(0), vertices, EmptyCompressedMesh(), Tail(AABB::zero, 0)});
    };
    CompressedMesh lopsided;
    {
        Mesh& source = NewMesh();
        source.SetVertices(kTriangle.data(), 3);
        const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        source.SetNormals(normals, 3);
        lopsided.PackFromMesh(source, 1);
        // Packing gave the record three normals. Two signs in place of theirs make the record
        // contradict itself.
        const uint32_t twoSigns[] = {1, 1};
        PackInts(lopsided.m_NormalSigns, twoSigns, 2);
    }
    const Case cases[] = {
        {"data shorter than the layout", Concat({Name("short"), Raw(1), SubMeshBytes(0, 0, 0), Raw(0u), IndexBytes({}), Raw(0), Raw(0), shortVertices, EmptyCompressedMesh(), Tail(AABB::zero, 0)}), 0, 0, 0},
        {"submesh past the index buffer", PlainTriangle("long", 4, {0, 1, 2}, kTriangle), 3, 3, 0},
        {"index past the vertex count", PlainTriangle("far", 3, {0, 1, 3}, kTriangle), 3, 3, 0},
        {"skin of another length", withSkin(twoSkins), 3, 3, 0},
        {"negative bone index", withSkin(negativeBone), 3, 3, 3},
        {"submesh vertex range past the vertex count",
            Concat({Name("wide"), Raw(1), SubMeshBytes(0, 3, 4), Raw(0u), IndexBytes({0, 1, 2}), Raw(0), Raw(0), vertices, EmptyCompressedMesh(), Tail(AABB::zero, 0)}), 3, 3, 0},
        {"compressed signs fewer than normals", Concat({Name("lopsided"), Raw(1), SubMeshBytes(0, 0, 0), Raw(1u), IndexBytes({}), Raw(0), Raw(0), VertexBytes({}), WriteRecord(lopsided), Tail(AABB::zero, 0)}), 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the count of one message from including those of
        // earlier cases.
        LogCapture log;
        Mesh& mesh = NewMesh();
        ReadMesh(c.stored, mesh);
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(1u, messages.size()) << c.name;
        EXPECT_NE(std::string::npos, messages[0].find(std::string("'") + mesh.GetName() + "'")) << c.name << ": " << messages[0];
        EXPECT_EQ(c.vertexCount, mesh.GetVertexCount()) << c.name;
        EXPECT_EQ(c.indexCount, mesh.GetTotalIndexCount()) << c.name;
        EXPECT_EQ(c.skinSize, mesh.GetSkin().size()) << c.name;
        // These limits hold after a refusal whichever way the mesh was repaired. In the "long"
        // case the stored 4 indices would need 8 bytes of a buffer that has 6.
        for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        {
            EXPECT_LE(mesh.GetSubMesh(s).firstByte + 2 * mesh.GetSubMesh(s).indexCount, mesh.GetIndexBuffer().size()) << c.name;
            EXPECT_LE(mesh.GetSubMesh(s).firstVertex + mesh.GetSubMesh(s).vertexCount, mesh.GetVertexCount()) << c.name;
        }
        EXPECT_GE(mesh.GetMaxBoneIndex(), 0) << c.name;
        for (const BoneInfluence& bones : mesh.GetSkin())
            for (int32_t bone : bones.boneIndex)
                EXPECT_GE(bone, 0) << c.name;
        // Waking up works on whatever the refusal left behind, so a half-dropped mesh must get
        // through it too.
        mesh.WakeUp(kWakeUpLoadedOnMainThread);
    }
}

// Unpacking finds the largest index itself; a submesh naming a vertex past the
// count is still emptied, and only that one, wherever it stands.
TEST_F(MeshTest, CompressedIndicesPastTheVertexCountEmptyTheirSubMesh)
{
    // The source supplies only vertices. Each case then packs its own indices into the same
    // record, replacing those of the case before.
    Mesh& source = NewMesh();
    source.SetVertices(kTriangle.data(), 3);
    CompressedMesh compressed;
    compressed.PackFromMesh(source, 1);
    struct Case
    {
        std::vector<uint16_t> indices;
        uint32_t keptIndices[2];
        size_t errors;
    };
    // Vertices 0 to 2 exist, so 3 is the first index out of range. The submeshes take three
    // indices each, from byte 0 and byte 6.
    const Case cases[] = {
        {{0, 1, 2, 2, 1, 0}, {3, 3}, 0},
        {{0, 1, 2, 0, 1, 3}, {3, 0}, 1},
        // The submesh after an emptied one keeps its indices.
        {{0, 1, 3, 2, 1, 0}, {0, 3}, 1},
    };
    for (const Case& c : cases)
    {
        PackInts16(compressed.m_Triangles, c.indices.data(), int(c.indices.size()));
        const Bytes stored = Concat({Name("packed"), Raw(2), SubMeshBytes(0, 3, 3), SubMeshBytes(6, 3, 3), Raw(1u), IndexBytes({}), Raw(0), Raw(0), VertexBytes({}),
            WriteRecord(compressed), Tail(AABB::zero, 0)});
        LogCapture log;
        Mesh& mesh = NewMesh();
        ReadMesh(stored, mesh);
        EXPECT_EQ(c.errors, log.Messages().size()) << c.indices[2] << c.indices[5];
        ASSERT_EQ(2u, mesh.GetSubMeshCount());
        for (uint32_t s = 0; s < 2; ++s)
        {
            const SubMesh& subMesh = mesh.GetSubMesh(s);
            ASSERT_EQ(c.keptIndices[s], subMesh.indexCount) << c.indices[2] << c.indices[5] << " submesh " << s;
            const uint16_t* kept = reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data() + subMesh.firstByte);
            // For an emptied submesh this slice is empty; for a kept one it is its own three
            // indices, which an emptied neighbour must not disturb.
            const std::vector<uint16_t> expected(c.indices.begin() + 3 * s, c.indices.begin() + 3 * s + subMesh.indexCount);
            EXPECT_EQ(expected, std::vector<uint16_t>(kept, kept + subMesh.indexCount)) << c.indices[2] << c.indices[5] << " submesh " << s;
        }
    }
}

TEST_F(MeshTest, SharedBufferAddsDefaultChannelsReportsMissingOnesAndUploadsOnlyChanges)
{
    Mesh& mesh = NewQuad();
    const uint32_t kColor = 4, kNormal = 2, kPositionUV = 1 | 8;
    uint32_t missing = 0;
    // The quad has neither colours nor normals. Colours are filled in as opaque white, normals
    // cannot be made up and come back in the missing mask, and the buffer is returned all the
    // same.
    RecordingVBO* buffer = static_cast<RecordingVBO*>(mesh.GetSharedVBO(kPositionUV | kColor | kNormal, missing));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(kNormal, missing);
    EXPECT_EQ(kPositionUV | kColor, mesh.GetAvailableChannels());
    EXPECT_EQ(0xffffffffu, *reinterpret_cast<const uint32_t*>(&mesh.GetVertexData().OpenVertexChannel<ColorRGBA32>(kShaderChannelColor)[3]));
    ASSERT_FALSE(buffer->vertexUploads.empty());
    EXPECT_EQ(kPositionUV | kColor, buffer->vertexUploads.back().channels);
    // Position, colour and one uv set take 12 + 4 + 8 bytes.
    EXPECT_EQ(24, buffer->vertexUploads.back().stride);

    const size_t vertexUploads = buffer->vertexUploads.size();
    const size_t indexUploads = buffer->indexAddresses.size();
    uint32_t again = 0;
    // The colours now exist and nothing has changed, so no upload follows, but the missing normals
    // are reported again.
    EXPECT_EQ(buffer, mesh.GetSharedVBO(kPositionUV | kColor | kNormal, again));
    EXPECT_EQ(kNormal, again);
    EXPECT_EQ(vertexUploads, buffer->vertexUploads.size());
    EXPECT_EQ(indexUploads, buffer->indexAddresses.size());

    // A lost buffer gets its vertices once more, while no new indices are handed over.
    buffer->lost = true;
    mesh.GetSharedVBO(kPositionUV, again);
    EXPECT_EQ(vertexUploads + 1, buffer->vertexUploads.size());
    EXPECT_EQ(indexUploads, buffer->indexAddresses.size());
}

TEST_F(MeshTest, IndicesABufferHoldsOutliveTheirReplacementUntilItTakesIt)
{
    Mesh& mesh = NewQuad();
    RecordingVBO& buffer = BufferOf(mesh);
    // This copy is made before the edits, so the later comparison does not depend on the memory
    // the buffer still refers to.
    const std::vector<uint16_t> uploaded = buffer.KeptIndices();
    const uint32_t more[] = {0, 1, 2, 2, 1, 3, 0, 3, 1};
    mesh.SetSubMeshIndices32(more, 9, 0, false);
    // A second change before any upload: the indices the buffer holds must outlive more than one
    // edit.
    mesh.SetSubMeshCount(2);
    // A context loss now rebuilds from what the buffer was given.
    EXPECT_EQ(uploaded, buffer.KeptIndices());
    // Asking for the buffer again hands over the nine new indices. Position 7 holds a 3, which the
    // six indices of the quad could not supply.
    BufferOf(mesh);
    EXPECT_EQ(9u, buffer.KeptIndices().size());
    EXPECT_EQ(3u, buffer.KeptIndices()[7]);
}

TEST_F(MeshTest, TwoBoneWeightsAreRenormalised)
{
    Mesh& mesh = NewQuad();
    BoneInfluence skin[4] = {};
    skin[0] = BoneInfluence{{0.6F, 0.2F, 0.2F, 0.0F}, {3, 1, 2, 0}};
    skin[1] = BoneInfluence{{0.0F, 0.0F, 0.5F, 0.5F}, {4, 5, 6, 7}};
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    // The two-bone form keeps the first two weights and scales them to a sum of 1: 0.6 and 0.2 are
    // divided by 0.8, giving 0.75 and 0.25.
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh.GetBoneWeights(2));
    EXPECT_FLOAT_EQ(0.75F, two[0].weight[0]);
    EXPECT_FLOAT_EQ(0.25F, two[0].weight[1]);
    EXPECT_EQ(3, two[0].boneIndex[0]);
    // Here the first two weights are both 0. The first bone gets the full weight, since dividing
    // by their sum would not give a number.
    EXPECT_EQ(1.0F, two[1].weight[0]);
    EXPECT_EQ(0.0F, two[1].weight[1]);
    // The maximum covers all four bones of an influence, including bone 7, which the two-bone form
    // leaves out.
    EXPECT_EQ(7, mesh.GetMaxBoneIndex());
    EXPECT_EQ(nullptr, mesh.GetBoneWeights(3));
}

TEST_F(MeshTest, DestroyingTellsUsersFirstThenLetsIntermediateRenderersGo)
{
    struct Intermediate : MeshIntermediateUser
    {
        Mesh* mesh = nullptr;
        void OnMeshDeleted() override { mesh = nullptr; }
    };
    Mesh& mesh = NewQuad();
    BufferOf(mesh);
    MeshListener& listener = Listen(mesh);
    Intermediate intermediate;
    intermediate.mesh = &mesh;
    mesh.GetIntermediateUsers().PushBack(intermediate.m_MeshUserNode);
    // TearDown destroys what is still listed as made, so the mesh has to leave the list before it
    // is destroyed here.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), &mesh));
    DestroyAndFreeObject(&mesh);
    // The listener notes the vertex count at the moment of the message, so the 4 shows that the
    // mesh still had its data when its users were told.
    EXPECT_EQ(std::vector<std::string>{"deleted:4"}, listener.heard);
    EXPECT_EQ(nullptr, intermediate.mesh);
    // The node belongs to a local object, so it must be unlinked before the list it was in goes
    // away.
    EXPECT_FALSE(intermediate.m_MeshUserNode.IsInList());
    EXPECT_EQ(1, m_Device->deletedBuffers);
}
