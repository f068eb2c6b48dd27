/*
 * Times skinning of a large vertex stream for a table of vertex layouts, with a memcpy of the
 * bytes read as the yardstick. A static initialiser registers one benchmark per table row.
 * BM_SkinMesh then builds random vertices, influences and matrices, describes them in a
 * SkinMeshJob and runs that same job through the normal entry point and the portable routine. The
 * job holds plain pointers into local vectors, so these must outlive the last run.
 */
#include <benchmark/benchmark.h>
#include <string>
#include "Bench/Runtime/Filters/Mesh/BandwidthBench.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"

namespace
{
// Even the smallest layout, at 20 bytes a vertex, makes a stream of 20 MB.
const int kVertexCount = 1000000;
const int kBoneCount = 64;

// One vertex layout to measure; words is the number of 4-byte values carried through unchanged
// between the normal and the tangent.
struct SkinLayout
{
    const char* name;
    int bonesPerVertex;
    bool normals, tangents;
    int words;
};

const SkinLayout kLayouts[] = {
    {"1Bone_Positions_W2", 1, false, false, 2}, {"1Bone_Positions_W4", 1, false, false, 4},
    {"1Bone_Normals_W2", 1, true, false, 2},    {"1Bone_Normals_W4", 1, true, false, 4},
    {"1Bone_Tangents_W2", 1, true, true, 2},    {"1Bone_Tangents_W4", 1, true, true, 4},
    {"2Bones_Positions_W2", 2, false, false, 2}, {"2Bones_Positions_W4", 2, false, false, 4},
    {"2Bones_Normals_W2", 2, true, false, 2},    {"2Bones_Normals_W4", 2, true, false, 4},
    {"2Bones_Tangents_W2", 2, true, true, 2},    {"2Bones_Tangents_W4", 2, true, true, 4},
    {"4Bones_Positions_W2", 4, false, false, 2}, {"4Bones_Positions_W4", 4, false, false, 4},
    {"4Bones_Normals_W2", 4, true, false, 2},    {"4Bones_Normals_W4", 4, true, false, 4},
    {"4Bones_Tangents_W2", 4, true, true, 2},    {"4Bones_Tangents_W4", 4, true, true, 4},
};

std::vector<uint8_t> Influences(int bonesPerVertex, std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    // The record depends on the bone count: a bare 4-byte index for one bone, weights and indices
    // for two or four.
    const size_t recordSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence);
    std::vector<uint8_t> records(recordSize * kVertexCount);
    for (size_t at = 0; at < records.size(); at += recordSize)
    {
        // Four indices are drawn whatever the bone count, all below kBoneCount so that they stay
        // inside the matrix array. The weights add up to 1, as do the 0.6 and 0.4 of the two-bone
        // record.
        BoneInfluence influence{{0.4F, 0.3F, 0.2F, 0.1F}, {bone(random), bone(random), bone(random), bone(random)}};
        if (bonesPerVertex == 1)
            std::memcpy(records.data() + at, &influence.boneIndex[0], 4);
        else if (bonesPerVertex == 2)
        {
            BoneInfluence2 two{{0.6F, 0.4F}, {influence.boneIndex[0], influence.boneIndex[1]}};
            std::memcpy(records.data() + at, &two, sizeof(two));
        }
        else
            std::memcpy(records.data() + at, &influence, sizeof(influence));
    }
    return records;
}

// A million vertices through RunSkinMeshJob (its fast kernel) against memcpy of the vertex and
// influence bytes the job reads; the portable routine on the same job is reported beside it.
void BM_SkinMesh(benchmark::State& state, const SkinLayout& layout)
{
    std::mt19937 random(140);
    // Position, normal, carried words, tangent, in that order. 4Bones_Tangents_W4 takes 12 + 12 +
    // 16 + 16 = 56 bytes. The offsets set in the job below must follow the same order.
    const int stride = 12 + (layout.normals ? 12 : 0) + layout.words * 4 + (layout.tangents ? 16 : 0);
    const std::vector<uint8_t> source = RandomFloats(size_t(stride) * kVertexCount, random);
    const std::vector<uint8_t> influences = Influences(layout.bonesPerVertex, random);
    std::vector<uint8_t> destination(source.size());
    std::vector<uint8_t> copy(source.size() + influences.size());
    SkinMeshJob job{};
    AllocateSkinJobBoneMatrices(job, kBoneCount);
    const std::vector<uint8_t> matrices = RandomFloats(sizeof(Matrix4x4f) * kBoneCount, random);
    std::memcpy(job.boneMatrices, matrices.data(), matrices.size());
    job.bonesPerVertex = layout.bonesPerVertex;
    job.influences = influences.data();
    job.boneCount = kBoneCount;
    job.source = source.data();
    job.destination = destination.data();
    job.sourceStride = job.destinationStride = stride;
    job.normalOffset = 12;
    job.copyOffset = layout.normals ? 24 : 12;
    job.copySize = layout.words * 4;
    // For the 56-byte layout this is 24 + 16 = 40, leaving 16 bytes for the tangent. Without
    // tangents it equals the stride, and hasTangents is false.
    job.tangentOffset = job.copyOffset + job.copySize;
    job.hasNormals = layout.normals;
    job.hasTangents = layout.tangents;
    job.vertexCount = kVertexCount;
    // A layout without a fast kernel is reported as an error, since its time would say nothing
    // about the kernels.
    if (SelectSkinVerticesKernel(job) == nullptr)
        state.SkipWithError("layout does not reach a fast kernel");

    auto skin = [&] { RunSkinMeshJob(job); benchmark::ClobberMemory(); };
    auto portable = [&] { RunSkinMeshJobGeneric(job); benchmark::ClobberMemory(); };
    auto baseline = [&] {
        std::memcpy(copy.data(), source.data(), source.size());
        std::memcpy(copy.data() + source.size(), influences.data(), influences.size());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        skin();
    // Results come in argument order: 0 is the job, 1 the portable routine, 2 the memcpy that both
    // are divided by.
    const std::vector<double> best = BestAlternating(7, skin, portable, baseline);
    state.counters["x_memcpy"] = best[0] / best[2];
    state.counters["portable_x_memcpy"] = best[1] / best[2];
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(copy.size()));
    FreeSkinJobBoneMatrices(job);
}

// Runs during static initialisation, after kLayouts because that is defined earlier in the same
// file.
const bool kRegistered = [] {
    for (const SkinLayout& layout : kLayouts)
        benchmark::RegisterBenchmark((std::string("BM_SkinMesh/") + layout.name).c_str(), BM_SkinMesh, layout)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();
} // namespace
