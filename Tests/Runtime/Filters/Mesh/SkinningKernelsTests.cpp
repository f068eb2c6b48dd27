/*
 * Runs the NEON skinning kernels and the portable skinning routine over the same random vertices,
 * bones and influences and compares what they write. A table ties each kernel to its bone count
 * and vertex channels; the first test walks that table at several run lengths, building one job
 * per combination for the portable routine and calling the kernel directly with the same arrays.
 * The second test takes two tangent kernels and checks properties that need no reference routine.
 * The random generators have fixed seeds, so a failing case comes back on the next run.
 */
#include "VertexKernelTestData.h"

namespace
{
// One row of the table. The bone count and mask must describe the layout the kernel is written
// for, because the kernel itself is given only pointers.
struct KernelCase
{
    const char* name;
    SkinVerticesKernel kernel;
    int bones;
    unsigned mask; // position and normal as named, uv0 for 2 words, uv0 and uv1 for 4
};

// Each mask extends an earlier one, so vertex sizes follow by addition: position 12 and uv0 8 give
// 20 bytes, uv1 adds 8, a normal 12 and a tangent 16. kTangents2 is therefore 48 bytes.
const unsigned kPositions2 = kPositionBit | kUV0Bit;
const unsigned kPositions4 = kPositions2 | kUV1Bit;
const unsigned kNormals2 = kPositions2 | kNormalBit;
const unsigned kNormals4 = kPositions4 | kNormalBit;
const unsigned kTangents2 = kNormals2 | kTangentBit;
const unsigned kTangents4 = kNormals4 | kTangentBit;

const KernelCase kKernelCases[] = {
    {"NoNormals", s_SkinVertices_NoNormals_NEON, 1, kPositions2},
    {"NoNormals_Copy4Ints", s_SkinVertices_NoNormals_Copy4Ints_NEON, 1, kPositions4},
    {"Normals", s_SkinVertices_NEON, 1, kNormals2},
    {"Copy4Ints", s_SkinVertices_Copy4Ints_NEON, 1, kNormals4},
    {"Tangents", s_SkinVertices_Tangents_NEON, 1, kTangents2},
    {"Tangents_Copy4Ints", s_SkinVertices_Tangents_Copy4Ints_NEON, 1, kTangents4},
    {"2Bones_NoNormals", s_SkinVertices2Bones_NoNormals_NEON, 2, kPositions2},
    {"2Bones_NoNormals_Copy4Ints", s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON, 2, kPositions4},
    {"2Bones", s_SkinVertices2Bones_NEON, 2, kNormals2},
    {"2Bones_Copy4Ints", s_SkinVertices2Bones_Copy4Ints_NEON, 2, kNormals4},
    {"2Bones_Tangents", s_SkinVertices2Bones_Tangents_NEON, 2, kTangents2},
    {"2Bones_Tangents_Copy4Ints", s_SkinVertices2Bones_Tangents_Copy4Ints_NEON, 2, kTangents4},
    {"4Bones_NoNormals", s_SkinVertices4Bones_NoNormals_NEON, 4, kPositions2},
    {"4Bones_NoNormals_Copy4Ints", s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON, 4, kPositions4},
    {"4Bones", s_SkinVertices4Bones_NEON, 4, kNormals2},
    {"4Bones_Copy4Ints", s_SkinVertices4Bones_Copy4Ints_NEON, 4, kNormals4},
    {"4Bones_Tangents", s_SkinVertices4Bones_Tangents_NEON, 4, kTangents2},
    {"4Bones_Tangents_Copy4Ints", s_SkinVertices4Bones_Tangents_Copy4Ints_NEON, 4, kTangents4},
};

// Bone indices run from 0 to 5. The second test names bones 0 to 3 explicitly, so this can't drop
// below 4.
const int kBoneCount = 6;
} // namespace

// Every kernel against the portable routine over the same job: bit for bit, except the positions of
// the one-bone positions-only kernels, which sum pair-wise and stay within the reordering bound.
// Runs of 1 and 2 vertices show the kernels touch nothing past the end of their arrays.
TEST(SkinningKernels, EqualPortableRoutines)
{
    std::mt19937 random(45);
    for (const KernelCase& c : kKernelCases)
    {
        for (int count : {1, 2, 37})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << count << " vertices");
            std::vector<Matrix4x4f> bones = RandomBones(kBoneCount, random);
            const std::vector<uint8_t> source = RandomVertices(c.mask, count, random);
            const std::vector<uint8_t> influences = RandomInfluences(c.bones, count, kBoneCount, random);
            // Both outputs start with the same fill, so a byte neither routine writes compares
            // equal, while a byte only one of them writes normally shows up as a difference.
            std::vector<uint8_t> fast(source.size(), 0xCD), portable(source.size(), 0xCD);

            SkinMeshJob job = MakeSkinJob(c.mask, c.bones, count, source.data(), portable.data(), influences.data(),
                                          bones.data(), kBoneCount);
            // The renderer's layout for these channels dispatches to this kernel once a run is long enough.
            EXPECT_EQ(SelectSkinVerticesKernel(job), count >= 2 ? c.kernel : nullptr);
            RunSkinMeshJobGeneric(job);
            // The direct call also covers a run of one vertex, for which the selection above
            // yields no kernel. The end pointer is one past the last source vertex and stands in
            // for a count.
            c.kernel(bones.data(), source.data(), source.data() + source.size(), influences.data(), fast.data());

            // True for the first two rows of the table only; the other rows must match in every
            // byte.
            const bool pairwise = c.bones == 1 && !(c.mask & kNormalBit);
            const size_t size = size_t(VertexSize(c.mask));
            for (int i = 0; i < count; ++i)
            {
                const size_t at = size_t(i) * size;
                if (pairwise)
                {
                    // A one-bone influence is a bare 4-byte bone index. The tolerance depends on
                    // the matrix used, so the vertex's own bone has to be looked up.
                    int32_t bone;
                    std::memcpy(&bone, influences.data() + size_t(i) * 4, 4);
                    float p[3], a[3], b[3];
                    std::memcpy(p, source.data() + at, 12);
                    std::memcpy(a, fast.data() + at, 12);
                    std::memcpy(b, portable.data() + at, 12);
                    for (int row = 0; row < 3; ++row)
                        EXPECT_LE(std::fabs(a[row] - b[row]), PositionTolerance(bones[size_t(bone)], row, p))
                            << "vertex " << i << " row " << row;
                    // Past the 12 position bytes lie only copied words, 8 or 16 of them in bytes,
                    // and these get no tolerance.
                    EXPECT_TRUE(SameBytes(fast.data() + at + 12, portable.data() + at + 12, size - 12)) << "vertex " << i;
                }
                else
                    EXPECT_TRUE(SameBytes(fast.data() + at, portable.data() + at, size)) << "vertex " << i;
            }
        }
    }
}

// Carried words and the tangent's sign come out as they went in; a bone of scale 2 doubles the
// normal (nothing renormalises); four weights (1, 0, 0, 0) give the one-bone result exactly.
TEST(SkinningKernels, KeepCarriedDataAndDoNotRenormalise)
{
    std::mt19937 random(7);
    const int count = 9;
    std::vector<Matrix4x4f> bones = RandomBones(kBoneCount, random);
    const std::vector<uint8_t> source = RandomVertices(kTangents2, count, random);
    std::vector<uint8_t> oneBone(source.size()), fourBones(source.size());
    // Every vertex follows bone 1, the one whose scale the doubling check below depends on.
    std::vector<int32_t> indices(count, 1);
    // Weights come first, then bone indices. Bone 1 has the full weight, and bones 0, 2 and 3 are
    // valid but weigh nothing.
    std::vector<BoneInfluence> influences(count, BoneInfluence{{1, 0, 0, 0}, {1, 0, 2, 3}});

    s_SkinVertices_Tangents_NEON(bones.data(), source.data(), source.data() + source.size(), indices.data(), oneBone.data());
    s_SkinVertices4Bones_Tangents_NEON(bones.data(), source.data(), source.data() + source.size(), influences.data(),
                                       fourBones.data());
    EXPECT_TRUE(SameBytes(fourBones.data(), oneBone.data(), source.size()));
    for (int i = 0; i < count; ++i)
    {
        // 48 bytes per vertex: position at 0, normal at 12, uv0 at 24, tangent at 32 with its w at
        // 44.
        const uint8_t* in = source.data() + i * 48;
        const uint8_t* out = oneBone.data() + i * 48;
        float n[3], skinned[3];
        std::memcpy(n, in + 12, 12);
        std::memcpy(skinned, out + 12, 12);
        // Exact comparison works because doubling a float only changes its exponent.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(skinned[k], 2.0F * n[k]);
        EXPECT_TRUE(SameBytes(out + 24, in + 24, 8)) << "carried words of vertex " << i;
        EXPECT_TRUE(SameBytes(out + 44, in + 44, 4)) << "tangent w of vertex " << i;
    }
}
