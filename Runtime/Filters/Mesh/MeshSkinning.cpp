/*
 * Skins a mesh's vertices on the CPU: positions, and normals and tangents when the job has them,
 * go through a matrix blended from the vertex's bones. RunSkinMeshJob first offers the job to
 * RunSkinMeshJobNEON, which accepts it only when the layout passes FitsSkinKernels and then calls
 * a kernel chosen from a table. A refusal leads to RunSkinMeshJobGeneric, which picks a template
 * instance by bone count and contents. The job record carries the state between these functions,
 * so its boneMatrices must be allocated and filled before a run and freed after it.
 */
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"

namespace
{
int32_t CarriedWords(const SkinMeshJob& job)
{
    // Integer division drops a tail shorter than a word: a copySize of 18 carries 4 words, a
    // copySize of 3 carries none.
    return job.copySize / 4;
}

// True when the job's vertices are the kernels' packed vertex: position, normal, the carried words,
// tangent, with both strides that size. Runs shorter than two vertices stay on the portable path:
// the kernels are scheduled for longer runs.
bool FitsSkinKernels(const SkinMeshJob& job)
{
    const int32_t words = CarriedWords(job);
    if (words != 2 && words != 4)
        return false;
    // The kernel table has no entry for tangents without normals; the portable path skins such a
    // job as positions only.
    if (job.hasTangents && !job.hasNormals)
        return false;
    if (job.vertexCount < 2)
        return false;
    // With normals, tangents and 2 carried words this is 12 + 12 + 8 + 16 = 48 bytes. A vertex
    // with padding has a larger stride and is refused.
    const int32_t vertexSize = 12 + (job.hasNormals ? 12 : 0) + words * 4 + (job.hasTangents ? 16 : 0);
    return job.sourceStride == vertexSize && job.destinationStride == vertexSize;
}

enum SkinContents
{
    kSkinPositions,
    kSkinNormals,
    kSkinNormalsTangents
};

// One bone's matrix as it is; more are blended element by element in influence order:
// ((w0 M0 + w1 M1) + w2 M2) + w3 M3.
template<int Bones>
Matrix4x4f BlendBoneMatrix(const Matrix4x4f* bones, const uint8_t* recordBytes)
{
    typename SkinInfluenceRecord<Bones>::Type record;
    // Copied out rather than read through a cast, since the influence bytes come with no promise
    // of alignment for the record type.
    std::memcpy(&record, recordBytes, sizeof(record));
    // A one-bone record is just the bone index, with no weight to apply.
    if constexpr (Bones == 1)
        return bones[record];
    else
    {
        Matrix4x4f blended;
        for (int e = 0; e < 16; ++e)
        {
            // Weights are used as stored, without being normalised to a sum of 1. Indices are not
            // checked against boneCount, so the records must already be in range.
            float sum = record.weight[0] * bones[record.boneIndex[0]][e];
            for (int k = 1; k < Bones; ++k)
                sum = sum + record.weight[k] * bones[record.boneIndex[k]][e];
            blended[e] = sum;
        }
        return blended;
    }
}

// Bones and Contents are template parameters so that the loop over vertices tests neither at run
// time. Source, destination and influence record advance in step, the first two by their own
// strides, so the two buffers may be spaced differently while sharing the same offsets.
template<int Bones, SkinContents Contents>
void SkinVerticesGeneric(const SkinMeshJob& job)
{
    constexpr size_t kRecordSize = sizeof(typename SkinInfluenceRecord<Bones>::Type);
    const uint8_t* source = static_cast<const uint8_t*>(job.source);
    uint8_t* destination = static_cast<uint8_t*>(job.destination);
    const uint8_t* record = static_cast<const uint8_t*>(job.influences);
    const int32_t words = CarriedWords(job);
    for (int32_t i = 0; i < job.vertexCount; ++i)
    {
        VectorLanes::Prefetch(source, 256);
        const Matrix4x4f bone = BlendBoneMatrix<Bones>(job.boneMatrices, record);

        Vector3f v;
        std::memcpy(&v, source, sizeof(v));
        v = bone.MultiplyPoint3(v);
        std::memcpy(destination, &v, sizeof(v));
        if constexpr (Contents != kSkinPositions)
        {
            // Normals and tangents are directions, so they take the vector multiply instead of the
            // point multiply used for the position. The result is stored as it comes, with no
            // normalising here.
            std::memcpy(&v, source + job.normalOffset, sizeof(v));
            v = bone.MultiplyVector3(v);
            std::memcpy(destination + job.normalOffset, &v, sizeof(v));
        }
        if (words > 0)
            std::memcpy(destination + job.copyOffset, source + job.copyOffset, size_t(words) * 4);
        if constexpr (Contents == kSkinNormalsTangents)
        {
            std::memcpy(&v, source + job.tangentOffset, sizeof(v));
            v = bone.MultiplyVector3(v);
            std::memcpy(destination + job.tangentOffset, &v, sizeof(v));
            // The tangent's fourth float is no part of the direction, so it is copied past the
            // matrix unchanged.
            std::memcpy(destination + job.tangentOffset + 12, source + job.tangentOffset + 12, sizeof(float));
        }
        source += job.sourceStride;
        destination += job.destinationStride;
        record += kRecordSize;
    }
}

template<int Bones>
void SkinVerticesGenericForContents(const SkinMeshJob& job)
{
    // Testing normals first makes hasTangents irrelevant without them: tangents are then neither
    // skinned nor copied.
    if (!job.hasNormals)
        SkinVerticesGeneric<Bones, kSkinPositions>(job);
    else if (job.hasTangents)
        SkinVerticesGeneric<Bones, kSkinNormalsTangents>(job);
    else
        SkinVerticesGeneric<Bones, kSkinNormals>(job);
}
} // namespace

void AllocateSkinJobBoneMatrices(SkinMeshJob& job, int32_t boneCount)
{
    job.boneMatrices = static_cast<Matrix4x4f*>(LabeledAlloc(size_t(boneCount) * sizeof(Matrix4x4f), 64, kMemSkinning, 0,
                                                             "Runtime/Filters/Mesh/MeshSkinning", 95));
}

void FreeSkinJobBoneMatrices(SkinMeshJob& job)
{
    // Uses the same label as the allocation. As the pointer is not cleared, call this once per
    // allocated block.
    if (job.boneMatrices != nullptr)
        LabeledFree(job.boneMatrices, kMemSkinning);
}

SkinVerticesKernel SelectSkinVerticesKernel(const SkinMeshJob& job)
{
    // By bones per vertex, then positions / normals / normals and tangents, then 2 or 4 words.
    static const SkinVerticesKernel kKernels[3][3][2] = {
        {{s_SkinVertices_NoNormals_NEON, s_SkinVertices_NoNormals_Copy4Ints_NEON},
         {s_SkinVertices_NEON, s_SkinVertices_Copy4Ints_NEON},
         {s_SkinVertices_Tangents_NEON, s_SkinVertices_Tangents_Copy4Ints_NEON}},
        {{s_SkinVertices2Bones_NoNormals_NEON, s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON},
         {s_SkinVertices2Bones_NEON, s_SkinVertices2Bones_Copy4Ints_NEON},
         {s_SkinVertices2Bones_Tangents_NEON, s_SkinVertices2Bones_Tangents_Copy4Ints_NEON}},
        {{s_SkinVertices4Bones_NoNormals_NEON, s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON},
         {s_SkinVertices4Bones_NEON, s_SkinVertices4Bones_Copy4Ints_NEON},
         {s_SkinVertices4Bones_Tangents_NEON, s_SkinVertices4Bones_Tangents_Copy4Ints_NEON}}};
    if (!FitsSkinKernels(job))
        return nullptr;
    // For example, 4 bones, normals, no tangents and a copySize of 16 select kKernels[2][1][1],
    // which is s_SkinVertices4Bones_Copy4Ints_NEON.
    const int bones = job.bonesPerVertex == 1 ? 0 : job.bonesPerVertex == 2 ? 1 : job.bonesPerVertex == 4 ? 2 : -1;
    if (bones < 0)
        return nullptr;
    const int contents = !job.hasNormals ? 0 : !job.hasTangents ? 1 : 2;
    return kKernels[bones][contents][CarriedWords(job) == 4 ? 1 : 0];
}

bool RunSkinMeshJobNEON(const SkinMeshJob& job)
{
    if (!FitsSkinKernels(job))
        return false;
    // The caps keep a large job from prefetching far ahead of its use: at most 4096 bytes of
    // matrices and 512 bytes of vertices.
    VectorLanes::PrefetchRange(job.boneMatrices, std::min<size_t>(size_t(uint32_t(job.boneCount)) * sizeof(Matrix4x4f), 4096));
    const uint8_t* source = static_cast<const uint8_t*>(job.source);
    // Starts at the second vertex. The fit test has ensured at least two vertices, so vertexCount
    // - 1 cannot drop to zero or below.
    VectorLanes::PrefetchRange(source + job.sourceStride,
                               std::min<uint32_t>(uint32_t(job.sourceStride) * uint32_t(job.vertexCount - 1), 512));
    // Bones per vertex other than 1, 2 or 4 skin nothing.
    if (SkinVerticesKernel kernel = SelectSkinVerticesKernel(job))
        kernel(job.boneMatrices, source, source + size_t(job.sourceStride) * size_t(job.vertexCount), job.influences,
               job.destination);
    // Also true when no kernel was found for the bone count. The portable path would skin nothing
    // for that count either, so falling back would change nothing.
    return true;
}

void RunSkinMeshJobGeneric(const SkinMeshJob& job)
{
    switch (job.bonesPerVertex)
    {
    case 1: SkinVerticesGenericForContents<1>(job); break;
    case 2: SkinVerticesGenericForContents<2>(job); break;
    case 4: SkinVerticesGenericForContents<4>(job); break;
    default: break; // skins nothing
    }
}

void RunSkinMeshJob(const SkinMeshJob& job)
{
    if (!RunSkinMeshJobNEON(job))
        RunSkinMeshJobGeneric(job);
}
