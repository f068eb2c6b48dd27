#include "VertexKernelTestData.h"
#include <algorithm>

namespace
{
const int kBoneCount = 4;

// Source, influences and a destination prefilled with 0xAB, each exactly as large as the job needs,
// so a sanitizer build catches any access past their ends.
struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<uint8_t> source, influences, destination;
    SkinMeshJob job;

    SkinData(unsigned mask, int bonesPerVertex, int count, int recordBones, std::mt19937& random)
        : bones(RandomBones(kBoneCount, random)), source(RandomVertices(mask, count, random)),
          influences(RandomInfluences(recordBones, count, kBoneCount, random)), destination(source.size(), 0xAB)
    {
        job = MakeSkinJob(mask, bonesPerVertex, count, source.data(), destination.data(), influences.data(),
                          bones.data(), kBoneCount);
    }

    // What the portable routine writes for the same job.
    std::vector<uint8_t> Portable() const
    {
        std::vector<uint8_t> expected(destination.size(), 0xAB);
        SkinMeshJob copy = job;
        copy.destination = expected.data();
        RunSkinMeshJobGeneric(copy);
        return expected;
    }
};

struct DispatchCase
{
    const char* name;
    unsigned mask;
    int bonesPerVertex;
    int vertexCount;
    SkinVerticesKernel kernel; // null: the portable path runs
};

const DispatchCase kDispatchCases[] = {
    // Position, normal, uv0, tangent: stride 48, copy 8 bytes at 24, tangent at 32.
    {"mask 43, one bone", 43, 1, 5, s_SkinVertices_Tangents_NEON},
    {"mask 43, two bones", 43, 2, 5, s_SkinVertices2Bones_Tangents_NEON},
    {"mask 43, four bones", 43, 4, 5, s_SkinVertices4Bones_Tangents_NEON},
    {"position, normal, uv0", 11, 1, 3, s_SkinVertices_NEON},
    {"position, uv0, uv1", 25, 4, 3, s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON},
    {"all channels, copy 20", 63, 1, 5, nullptr},
    {"colour and uv0, copy 12", 15, 2, 5, nullptr},
    {"positions and normals, copy 0", 3, 4, 5, nullptr},
    {"tangents without normals", kPositionBit | kUV0Bit | kTangentBit, 1, 5, nullptr},
    {"one vertex", 43, 2, 1, nullptr},
    {"no vertices", 43, 2, 0, nullptr},
};
} // namespace

// Which path runs each layout, and that whatever runs writes what the portable routine writes.
TEST(MeshSkinning, DispatchesByLayout)
{
    std::mt19937 random(1);
    for (const DispatchCase& c : kDispatchCases)
    {
        SCOPED_TRACE(c.name);
        SkinData data(c.mask, c.bonesPerVertex, c.vertexCount, c.bonesPerVertex, random);
        EXPECT_EQ(SelectSkinVerticesKernel(data.job), c.kernel);
        EXPECT_EQ(RunSkinMeshJobNEON(data.job), c.kernel != nullptr);
        const std::vector<uint8_t> expected = data.Portable();
        std::fill(data.destination.begin(), data.destination.end(), 0xAB);
        RunSkinMeshJob(data.job);
        EXPECT_TRUE(SameBytes(data.destination.data(), expected.data(), expected.size()));
    }
}

// Vertices padded beyond the packed size (a stride of 36 for position, normal, uv0) must not reach
// the kernels, which assume packed vertices; the portable path keeps the padding untouched.
TEST(MeshSkinning, PaddedStridesTakeThePortablePath)
{
    std::mt19937 random(2);
    const int count = 4, stride = 36;
    SkinData data(kPositionBit | kNormalBit | kUV0Bit | kColorBit, 1, count, 1, random); // 36-byte vertices
    data.job.copySize = 8; // carry 8 bytes: the last 4 of each vertex are padding to skinning
    data.job.copyOffset = 24;
    EXPECT_EQ(SelectSkinVerticesKernel(data.job), nullptr);
    RunSkinMeshJob(data.job);
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* out = data.destination.data() + i * stride;
        const uint8_t* in = data.source.data() + i * stride;
        int32_t bone;
        std::memcpy(&bone, data.influences.data() + i * 4, 4);
        float p[3], skinned[3];
        std::memcpy(p, in, 12);
        std::memcpy(skinned, out, 12);
        const Vector3f expected = data.bones[size_t(bone)].MultiplyPoint3(Vector3f(p[0], p[1], p[2]));
        EXPECT_EQ(skinned[0], expected.x);
        EXPECT_EQ(skinned[1], expected.y);
        EXPECT_EQ(skinned[2], expected.z);
        EXPECT_TRUE(SameBytes(out + 24, in + 24, 8));
        EXPECT_EQ(out[32], 0xAB) << "padding of vertex " << i;
    }
}

// The portable routine honours every offset: all six channels, two bones with weights 0.25 and 0.75.
TEST(MeshSkinning, PortablePathSkinsEveryChannelAtItsOffset)
{
    struct Vertex
    {
        float position[3], normal[3];
        uint32_t colour;
        float uv0[2], uv1[2], tangent[4];
    };
    static_assert(sizeof(Vertex) == 60);
    Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    bones[0][12] = 4.0F;                              // moves x by 4
    bones[1][0] = bones[1][5] = bones[1][10] = 2.0F; // scales by 2
    const Vertex source = {{1, 2, 3}, {0, 1, 0}, 0xFF00FF80U, {0.25F, 0.5F}, {NAN, -1}, {1, 0, 0, -1}};
    Vertex destination;
    std::memset(&destination, 0, sizeof(destination));
    const BoneInfluence2 influence{{0.25F, 0.75F}, {0, 1}};
    SkinMeshJob job = MakeSkinJob(63, 2, 1, &source, &destination, &influence, bones, 2);
    RunSkinMeshJob(job);

    EXPECT_EQ(destination.position[0], 2.75F); // 0.25 x (1 + 4) + 0.75 x 2
    EXPECT_EQ(destination.position[1], 3.5F);
    EXPECT_EQ(destination.position[2], 5.25F);
    EXPECT_EQ(destination.normal[1], 1.75F);
    EXPECT_EQ(destination.tangent[0], 1.75F);
    EXPECT_EQ(destination.tangent[3], -1.0F);
    EXPECT_TRUE(SameBytes(reinterpret_cast<const uint8_t*>(&destination.colour),
                          reinterpret_cast<const uint8_t*>(&source.colour), 20));
}

// Weights of 0.5 and 0.5 on one bone skin exactly as that bone alone, on either path.
TEST(MeshSkinning, HalfWeightsOnOneBoneEqualThatBone)
{
    std::mt19937 random(3);
    for (unsigned mask : {43U, 63U})
    {
        SCOPED_TRACE(mask);
        const int count = 6;
        SkinData oneBone(mask, 1, count, 1, random);
        std::vector<BoneInfluence2> halves(count);
        for (int i = 0; i < count; ++i)
        {
            int32_t bone;
            std::memcpy(&bone, oneBone.influences.data() + i * 4, 4);
            halves[size_t(i)] = BoneInfluence2{{0.5F, 0.5F}, {bone, bone}};
        }
        std::vector<uint8_t> blended(oneBone.destination.size());
        SkinMeshJob job = oneBone.job;
        job.bonesPerVertex = 2;
        job.influences = halves.data();
        job.destination = blended.data();
        RunSkinMeshJob(oneBone.job);
        RunSkinMeshJob(job);
        EXPECT_TRUE(SameBytes(blended.data(), oneBone.destination.data(), blended.size()));
    }
}

// Three bones per vertex, or tangents without normals, leave what skinning does not own untouched.
TEST(MeshSkinning, UnskinnedPartsKeepTheirBytes)
{
    std::mt19937 random(4);
    for (unsigned mask : {43U, 63U})
    {
        SkinData data(mask, 3, 5, 4, random);
        RunSkinMeshJob(data.job);
        EXPECT_TRUE(std::all_of(data.destination.begin(), data.destination.end(), [](uint8_t b) { return b == 0xAB; }))
            << "mask " << mask;
    }

    const unsigned mask = kPositionBit | kUV0Bit | kTangentBit; // 36-byte vertices, tangent at 20
    SkinData data(mask, 1, 5, 1, random);
    RunSkinMeshJob(data.job);
    EXPECT_EQ(data.Portable(), data.destination);
    for (int i = 0; i < 5; ++i)
    {
        const uint8_t* out = data.destination.data() + i * 36;
        EXPECT_TRUE(SameBytes(out + 12, data.source.data() + i * 36 + 12, 8)) << "uv0 of vertex " << i;
        EXPECT_TRUE(std::all_of(out + 20, out + 36, [](uint8_t b) { return b == 0xAB; })) << "tangent of vertex " << i;
    }
}

TEST(MeshSkinning, BoneMatrixBlockIsAlignedAndKeepsItsPointerWhenFreed)
{
    SkinMeshJob job{};
    AllocateSkinJobBoneMatrices(job, 3);
    ASSERT_NE(job.boneMatrices, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(job.boneMatrices) % 64, 0U);
    for (int i = 0; i < 3; ++i)
        job.boneMatrices[i] = Matrix4x4f::identity;
    Matrix4x4f* block = job.boneMatrices;
    FreeSkinJobBoneMatrices(job);
    EXPECT_EQ(job.boneMatrices, block);

    SkinMeshJob empty{};
    AllocateSkinJobBoneMatrices(empty, 0);
    EXPECT_EQ(empty.boneMatrices, nullptr);
    FreeSkinJobBoneMatrices(empty);
}
