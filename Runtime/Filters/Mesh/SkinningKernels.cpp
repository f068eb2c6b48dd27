/*
 * Skins packed vertices by one, two or four bone matrices each. One template, SkinVertices, holds
 * the whole loop: per vertex it blends the bones named by the influence record into one matrix,
 * applies that to the position and to any normal and tangent, and carries the remaining words over
 * unchanged. The macro at the end stamps out one plain function for each combination of bone
 * count, vertex contents and word count, so no layout decision is left to run time.
 */
#include "Runtime/Filters/Mesh/SkinningKernels.h"
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"

using namespace VectorLanes;

namespace
{
// sum += w x m, column by column; w holds the weight in every lane.
CORVID_LANES_INLINE void AddWeighted(Columns& sum, __m128 w, const Matrix4x4f& m)
{
    // The product is added to the running sum as a separate step, which keeps the rounding of the
    // left-to-right blend.
    const Columns columns = LoadColumns(m);
    sum.c0 = _mm_add_ps(sum.c0, _mm_mul_ps(w, columns.c0));
    sum.c1 = _mm_add_ps(sum.c1, _mm_mul_ps(w, columns.c1));
    sum.c2 = _mm_add_ps(sum.c2, _mm_mul_ps(w, columns.c2));
    sum.c3 = _mm_add_ps(sum.c3, _mm_mul_ps(w, columns.c3));
}

// One bone's matrix as it is; more are blended left to right, ((w0 M0 + w1 M1) + w2 M2) + w3 M3,
// as the portable routines blend them. The weights lead the record, the indices follow them.
template<int Bones>
CORVID_LANES_INLINE Columns BlendBones(const Matrix4x4f* bones, const uint8_t* record)
{
    // A one-bone record is just the index, so it is read at offset 0. With two bones the indices
    // start at byte 8, with four at byte 16, after one 4-byte weight per bone. The copy through
    // memcpy allows for unaligned records.
    auto bone = [bones, record](int k) -> const Matrix4x4f& {
        int32_t index;
        std::memcpy(&index, record + (Bones == 1 ? 0 : Bones * 4) + k * 4, sizeof(index));
        return bones[index];
    };
    if constexpr (Bones == 1)
        return LoadColumns(bone(0));
    else
    {
        // Two weights fill only 8 bytes, and the indices follow them, so the two-bone case loads
        // just those 8 and leaves the upper lanes zero.
        const __m128 weights =
            Bones == 4 ? Load4(record) : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(record)));
        // The sum starts from the first product, not from zero, and the other bones must be added
        // in index order: another order could round differently.
        const Columns first = LoadColumns(bone(0));
        const __m128 w0 = Splat<0>(weights);
        Columns sum{_mm_mul_ps(w0, first.c0), _mm_mul_ps(w0, first.c1), _mm_mul_ps(w0, first.c2), _mm_mul_ps(w0, first.c3)};
        AddWeighted(sum, Splat<1>(weights), bone(1));
        if constexpr (Bones == 4)
        {
            AddWeighted(sum, Splat<2>(weights), bone(2));
            AddWeighted(sum, Splat<3>(weights), bone(3));
        }
        return sum;
    }
}

// (c2 z + c3) + (c0 x + c1 y): the one-bone positions-only members' order.
CORVID_LANES_INLINE __m128 TransformPointPairwise(const Columns& m, __m128 p)
{
    const __m128 zw = _mm_add_ps(_mm_mul_ps(m.c2, Splat<2>(p)), m.c3);
    return _mm_add_ps(zw, _mm_add_ps(_mm_mul_ps(m.c0, Splat<0>(p)), _mm_mul_ps(m.c1, Splat<1>(p))));
}

// The loop has no scalar tail, because each vertex is complete in itself: its loads and stores
// stay within its own kVertexSize bytes, even for the last one.
template<int Bones, bool Normals, bool Tangents, int Words>
void SkinVertices(const Matrix4x4f* bones, const void* sourceBegin, const void* sourceEnd, const void* influences,
                  void* destination)
{
    // Byte offsets inside a vertex, the same in source and destination. With normals, tangents and
    // two words, the words lie at 24, the tangent at 32, and the vertex takes 48 bytes.
    constexpr size_t kWordsOffset = Normals ? 24 : 12;
    constexpr size_t kWordBytes = Words * 4;
    constexpr size_t kTangentOffset = kWordsOffset + kWordBytes;
    constexpr size_t kVertexSize = kTangentOffset + (Tangents ? 16 : 0);
    constexpr size_t kRecordSize = sizeof(typename SkinInfluenceRecord<Bones>::Type);
    constexpr bool kPairwisePosition = Bones == 1 && !Normals;

    const uint8_t* source = static_cast<const uint8_t*>(sourceBegin);
    const uint8_t* record = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(destination);
    // The division rounds down, so trailing bytes short of a whole vertex are ignored.
    const size_t count = size_t(static_cast<const uint8_t*>(sourceEnd) - source) / kVertexSize;
    for (size_t i = 0; i < count; ++i, source += kVertexSize, record += kRecordSize, out += kVertexSize)
    {
        if constexpr (Bones == 1)
            Prefetch(source, 256);
        else if constexpr (Bones == 2)
            Prefetch(source, kVertexSize);
        else
        {
            Prefetch(source, 512);
            Prefetch(record, 512);
        }
        const Columns b = BlendBones<Bones>(bones, record);

        // Everything is read before anything is written; the 16-byte stores below spill their
        // lane 3 into the part written next, and every vertex ends with a part stored exactly.
        const __m128 position = Load4(source);
        __m128 normal, tangent;
        if constexpr (Normals)
            normal = Load4(source + 12);
        // The words wait in a local copy because the position or normal store overwrites the first
        // of them in the output. Were source and destination the same buffer, copying them
        // directly afterwards would carry the damaged value.
        uint8_t words[kWordBytes];
        std::memcpy(words, source + kWordsOffset, kWordBytes);
        if constexpr (Tangents)
            tangent = Load4(source + kTangentOffset);

        Store4(out, kPairwisePosition ? TransformPointPairwise(b, position) : TransformPoint(b, position));
        if constexpr (Normals)
            Store4(out + 12, TransformDirection(b, normal));
        // This must follow the stores above: it restores the 4 bytes their lane 3 spilled into.
        // Without normals the spill lands at byte 12, with normals at byte 24, which is
        // kWordsOffset in both cases.
        std::memcpy(out + kWordsOffset, words, kWordBytes);
        // The tangent ends the vertex and fills all 16 bytes, so nothing spills; lane 3 is taken
        // from the source tangent, not from the transform.
        if constexpr (Tangents)
            Store4(out + kTangentOffset, WithLane3(TransformDirection(b, tangent), tangent));
    }
}
} // namespace

// The arguments go straight to the template: bones per vertex, normals, tangents, and the number
// of 4-byte words carried.
#define CORVID_SKIN_KERNEL(name, bones, normals, tangents, words) \
    void name(const Matrix4x4f* boneMatrices, const void* sourceBegin, const void* sourceEnd, const void* influences, \
              void* destination) \
    { \
        SkinVertices<bones, normals, tangents, words>(boneMatrices, sourceBegin, sourceEnd, influences, destination); \
    }

CORVID_SKIN_KERNEL(s_SkinVertices_NoNormals_NEON, 1, false, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices_NoNormals_Copy4Ints_NEON, 1, false, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices_NEON, 1, true, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices_Copy4Ints_NEON, 1, true, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices_Tangents_NEON, 1, true, true, 2)
CORVID_SKIN_KERNEL(s_SkinVertices_Tangents_Copy4Ints_NEON, 1, true, true, 4)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_NoNormals_NEON, 2, false, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_NoNormals_Copy4Ints_NEON, 2, false, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_NEON, 2, true, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_Copy4Ints_NEON, 2, true, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_Tangents_NEON, 2, true, true, 2)
CORVID_SKIN_KERNEL(s_SkinVertices2Bones_Tangents_Copy4Ints_NEON, 2, true, true, 4)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_NoNormals_NEON, 4, false, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_NoNormals_Copy4Ints_NEON, 4, false, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_NEON, 4, true, false, 2)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_Copy4Ints_NEON, 4, true, false, 4)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_Tangents_NEON, 4, true, true, 2)
CORVID_SKIN_KERNEL(s_SkinVertices4Bones_Tangents_Copy4Ints_NEON, 4, true, true, 4)
