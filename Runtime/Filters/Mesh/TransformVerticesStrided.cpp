/*
 * Transforms strided vertices by one matrix and writes them out packed with no gaps.
 * TransformVerticesStrided asks SelectStridedTransformKernel for a kernel matching the channels
 * present, and falls back to TransformVerticesStridedGeneric when none fits. The kernels share one
 * template, which handles all but the last vertex with wide loads and stores that may overrun a
 * part, and the last with exact ones. The generic routine follows a separate pointer for each
 * channel and writes the same channel order.
 */
#include "Runtime/Filters/Mesh/TransformVerticesStrided.h"
#include <cstring>
#include "Runtime/Filters/Mesh/VectorLanes.h"

using namespace VectorLanes;

namespace
{
// ((c3 + c0 x) + c1 y) + c2 z: the kernels' order for positions.
CORVID_LANES_INLINE __m128 TransformPointTranslationFirst(const Columns& m, __m128 p)
{
    // Floating-point sums depend on their order, so TransformFourPositions has to repeat this one
    // exactly: a position must come out the same whether it falls in a group of four or is done
    // alone.
    __m128 r = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, Splat<0>(p)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, Splat<1>(p)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, Splat<2>(p)));
}

// One vertex. A 16-byte store spills into the part written after it, and a 16-byte load reads past
// its part; before the last vertex both stay inside the stream and output, whose next vertex is read
// and written later. The last vertex keeps to its own bytes.
template<bool Normals, bool Tangents, int Words, bool Last>
CORVID_LANES_INLINE void TransformStridedVertex(const Columns& m, const uint8_t* positions, const uint8_t* extras,
                                                const uint8_t* tangents, ptrdiff_t at, uint8_t* out)
{
    // Offsets in the packed output. With normals, three words and a tangent, the words start at
    // 24, the tangent at 36, and the vertex takes 52 bytes.
    constexpr size_t kWordBytes = Words * 4;
    constexpr size_t kWordsOffset = Normals ? 24 : 12;
    constexpr size_t kTangentOffset = kWordsOffset + kWordBytes;
    // An exact store is needed only where the last vertex has nothing after the part. If words or
    // a tangent follow, they take up the 4 spilled bytes and are written afterwards.
    constexpr bool kExactPosition = Last && !Normals && Words == 0 && !Tangents;
    constexpr bool kExactNormal = Last && Words == 0 && !Tangents;

    const uint8_t* position = positions + at;
    // With a normal behind the position, 16 bytes are there to read even in the last vertex; a
    // bare last position gets the 12-byte load.
    const __m128 p = Normals || !Last ? Load4(position) : Load3(position);
    __m128 n, t;
    if constexpr (Normals)
        n = Last ? Load3(position + 12) : Load4(position + 12);
    // An array may not have size zero, so the variant without words keeps one unused byte.
    uint8_t words[kWordBytes > 0 ? kWordBytes : 1];
    if constexpr (Words > 0)
        std::memcpy(words, extras + at, kWordBytes);
    // A tangent fills all 16 bytes, so this load needs no special form for the last vertex.
    if constexpr (Tangents)
        t = Load4(tangents + at);

    const __m128 transformed = TransformPointTranslationFirst(m, p);
    if constexpr (kExactPosition)
        Store3(out, transformed);
    else
        Store4(out, transformed);
    // The order of the writes matters from here on: each part overwrites the 4 bytes spilled by
    // the one before it.
    if constexpr (Normals)
    {
        if constexpr (kExactNormal)
            Store3(out + 12, TransformDirection(m, n));
        else
            Store4(out + 12, TransformDirection(m, n));
    }
    if constexpr (Words > 0)
        std::memcpy(out + kWordsOffset, words, kWordBytes);
    // Lane 3 comes from the source tangent, so only x, y and z are transformed.
    if constexpr (Tangents)
        Store4(out + kTangentOffset, WithLane3(TransformDirection(m, t), t));
}

// Four bare positions at once, none of them the stream's last: they are turned into x, y and z
// vectors so that each output row is three products and three sums for all four, in the same order
// and rounding as TransformPointTranslationFirst gives one. Bare positions are the narrowest output,
// where per-vertex work costs most against the bytes moved.
CORVID_LANES_INLINE void TransformFourPositions(const Columns& m, const uint8_t* position, int32_t stride, uint8_t* out)
{
    // Each load takes a position and the 4 bytes after it. The transpose gathers those extra
    // values in w, which is not used again.
    __m128 x = Load4(position), y = Load4(position + stride), z = Load4(position + 2 * stride),
           w = Load4(position + 3 * stride);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    // Computes one output coordinate for all four vertices from one matrix row; m12 is the
    // translation and is the first term, as in the single-vertex form.
    auto row = [&](__m128 m0, __m128 m4, __m128 m8, __m128 m12) {
        return _mm_add_ps(_mm_add_ps(_mm_add_ps(m12, _mm_mul_ps(m0, x)), _mm_mul_ps(m4, y)), _mm_mul_ps(m8, z));
    };
    __m128 v0 = row(Splat<0>(m.c0), Splat<0>(m.c1), Splat<0>(m.c2), Splat<0>(m.c3));
    __m128 v1 = row(Splat<1>(m.c0), Splat<1>(m.c1), Splat<1>(m.c2), Splat<1>(m.c3));
    __m128 v2 = row(Splat<2>(m.c0), Splat<2>(m.c1), Splat<2>(m.c2), Splat<2>(m.c3));
    __m128 v3 = _mm_setzero_ps();
    // Turns the three coordinate rows back into one vector per vertex.
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    // The stores are 12 bytes apart and must run upwards, since each covers the lane 3 left by the
    // one before. The fourth writes up to byte 52, 4 bytes into the next vertex, which the caller
    // still has to write.
    Store4(out, v0);
    Store4(out + 12, v1);
    Store4(out + 24, v2);
    Store4(out + 36, v3);
}

// Extra words and tangents advance with the positions; an absent one is null and never offset.
template<bool Normals, bool Tangents, int Words>
void TransformStrided(const void* positionsBegin, const void* positionsEnd, const void* extras,
                      const Matrix4x4f& matrix, void* output, int32_t stride, const void* tangents)
{
    // The size of an output vertex, not of a source one: the source advances by stride, the output
    // by this.
    constexpr size_t kVertexSize = (Normals ? 24 : 12) + Words * 4 + (Tangents ? 16 : 0);
    const Columns m = LoadColumns(matrix);
    const uint8_t* positions = static_cast<const uint8_t*>(positionsBegin);
    const ptrdiff_t span = static_cast<const uint8_t*>(positionsEnd) - positions;
    const uint8_t* extraBytes = static_cast<const uint8_t*>(extras);
    const uint8_t* tangentBytes = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(output);
    // One hint per 64-byte line: a hint per vertex costs narrow vertices more than it hides.
    ptrdiff_t at = 0, prefetched = 0;
    // The strict comparison always leaves at least one vertex for the code below. With stride 12
    // and 8 vertices the span is 96: one group runs at 0, a second would need 48 + 48 < 96, so
    // vertices 4 to 6 go singly and vertex 7 goes last.
    if constexpr (kVertexSize == 12)
        for (; at + 4 * ptrdiff_t(stride) < span; at += 4 * ptrdiff_t(stride), out += 4 * kVertexSize)
        {
            if (at >= prefetched)
            {
                Prefetch(positions + at, 512);
                prefetched = at + 64;
            }
            TransformFourPositions(m, positions + at, stride, out);
        }
    for (; at + stride < span; at += stride, out += kVertexSize)
    {
        // The mark carries over from the loop above, so the same stretch is not hinted again. With
        // stride 24, hints fall at 0, 72 and 144, and the offsets between are skipped.
        if (at >= prefetched)
        {
            Prefetch(positions + at, 512);
            prefetched = at + 64;
        }
        TransformStridedVertex<Normals, Tangents, Words, false>(m, positions, extraBytes, tangentBytes, at, out);
    }
    // The last vertex is done here with exact loads and stores; an empty span does nothing.
    if (at < span)
        TransformStridedVertex<Normals, Tangents, Words, true>(m, positions, extraBytes, tangentBytes, at, out);
}
} // namespace

// Kernels without tangents have no parameter for them and pass null on to the template, which does
// not read it when Tangents is false.
#define CORVID_STRIDED_KERNEL(name, normals, words) \
    void name(const void* positionsBegin, const void* positionsEnd, const void* extra, const Matrix4x4f& matrix, \
              void* output, int32_t stride) \
    { \
        TransformStrided<normals, false, words>(positionsBegin, positionsEnd, extra, matrix, output, stride, nullptr); \
    }
// Tangents come through a pointer of their own, so these kernels have a different signature and
// need their own table and their own field in the route.
#define CORVID_STRIDED_TANGENTS_KERNEL(name, words) \
    void name(const void* positionsBegin, const void* positionsEnd, const void* extra, const Matrix4x4f& matrix, \
              void* output, int32_t stride, const void* tangents) \
    { \
        TransformStrided<true, true, words>(positionsBegin, positionsEnd, extra, matrix, output, stride, tangents); \
    }

// The digit in each name is the number of 4-byte words carried, from 0 to 5, and is also the
// kernel's place in the tables below.
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_0_NEON, false, 0)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_1_NEON, false, 1)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_2_NEON, false, 2)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_3_NEON, false, 3)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_4_NEON, false, 4)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZ_5_NEON, false, 5)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_0_NEON, true, 0)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_1_NEON, true, 1)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_2_NEON, true, 2)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_3_NEON, true, 3)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_4_NEON, true, 4)
CORVID_STRIDED_KERNEL(s_TransformVertices_Strided_XYZN_5_NEON, true, 5)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_0_NEON, 0)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_1_NEON, 1)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_2_NEON, 2)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_3_NEON, 3)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_4_NEON, 4)
CORVID_STRIDED_TANGENTS_KERNEL(s_TransformVertices_Strided_XYZNT_5_NEON, 5)

StridedTransformRoute SelectStridedTransformKernel(bool normals, bool colours, bool uv0, bool uv1, bool tangents)
{
    // Each table is indexed by the word count, so its entries must stay in rising order.
    static const StridedTransformKernel kPositionKernels[6] = {
        s_TransformVertices_Strided_XYZ_0_NEON, s_TransformVertices_Strided_XYZ_1_NEON,
        s_TransformVertices_Strided_XYZ_2_NEON, s_TransformVertices_Strided_XYZ_3_NEON,
        s_TransformVertices_Strided_XYZ_4_NEON, s_TransformVertices_Strided_XYZ_5_NEON};
    static const StridedTransformKernel kNormalKernels[6] = {
        s_TransformVertices_Strided_XYZN_0_NEON, s_TransformVertices_Strided_XYZN_1_NEON,
        s_TransformVertices_Strided_XYZN_2_NEON, s_TransformVertices_Strided_XYZN_3_NEON,
        s_TransformVertices_Strided_XYZN_4_NEON, s_TransformVertices_Strided_XYZN_5_NEON};
    static const StridedTransformTangentsKernel kTangentKernels[6] = {
        s_TransformVertices_Strided_XYZNT_0_NEON, s_TransformVertices_Strided_XYZNT_1_NEON,
        s_TransformVertices_Strided_XYZNT_2_NEON, s_TransformVertices_Strided_XYZNT_3_NEON,
        s_TransformVertices_Strided_XYZNT_4_NEON, s_TransformVertices_Strided_XYZNT_5_NEON};
    // Colour and uv1 without uv0 leave a gap in the carried words; a tangent without a normal does
    // not sit where the kernels look for it.
    if ((colours && uv1 && !uv0) || (tangents && !normals))
        return StridedTransformRoute{nullptr, nullptr};
    // A colour is one word and a texture coordinate pair two, so all three together make 5. uv1
    // alone gives 2, just like uv0 alone; the kernel cannot tell them apart and copies from
    // whichever pointer it is handed.
    const int words = (colours ? 1 : 0) + (uv0 ? 2 : 0) + (uv1 ? 2 : 0);
    if (tangents)
        return StridedTransformRoute{nullptr, kTangentKernels[words]};
    return StridedTransformRoute{normals ? kNormalKernels[words] : kPositionKernels[words], nullptr};
}

// The normals pointer only helps to choose the route: a kernel reads the normal 12 bytes after the
// position. It likewise reads all carried words as one run, so colour, uv0 and uv1 must follow
// each other in the source without gaps.
void TransformVerticesStrided(const void* positions, const void* normals, const void* colours, const void* uv0,
                              const void* uv1, const void* tangents, void* output, const Matrix4x4f& matrix,
                              int32_t count, int32_t stride)
{
    if (count <= 0)
        return;
    // The pointers convert to bool here, null meaning that the channel is absent.
    const StridedTransformRoute route = SelectStridedTransformKernel(normals, colours, uv0, uv1, tangents);
    // The run of carried words begins at the first channel present, in the order colour, uv0, uv1.
    const void* extra = colours != nullptr ? colours : uv0 != nullptr ? uv0 : uv1;
    // The count is widened before the multiplication: 100,000,000 vertices of 48 bytes span
    // 4,800,000,000 bytes, more than 32 bits hold.
    const void* end = static_cast<const uint8_t*>(positions) + ptrdiff_t(count) * stride;
    if (route.tangentsKernel != nullptr)
        route.tangentsKernel(positions, end, extra, matrix, output, stride, tangents);
    else if (route.kernel != nullptr)
        route.kernel(positions, end, extra, matrix, output, stride);
    else
        TransformVerticesStridedGeneric(positions, normals, colours, uv0, uv1, tangents, output, matrix, count, stride);
}

// Works one vertex at a time and assumes nothing about where the channels lie relative to each
// other, only that they share one stride. That covers colour with uv1 but no uv0, and tangents
// without normals. It touches exactly the bytes of each channel, so the last vertex needs no
// special case.
void TransformVerticesStridedGeneric(const void* positions, const void* normals, const void* colours, const void* uv0,
                                     const void* uv1, const void* tangents, void* output, const Matrix4x4f& matrix,
                                     int32_t count, int32_t stride)
{
    const uint8_t* position = static_cast<const uint8_t*>(positions);
    const uint8_t* normal = static_cast<const uint8_t*>(normals);
    const uint8_t* colour = static_cast<const uint8_t*>(colours);
    const uint8_t* texcoord0 = static_cast<const uint8_t*>(uv0);
    const uint8_t* texcoord1 = static_cast<const uint8_t*>(uv1);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangents);
    uint8_t* out = static_cast<uint8_t*>(output);
    // Both pointers are taken by reference: the output moves on by the bytes written, the input by
    // a whole source vertex.
    auto copy = [&out](const uint8_t*& in, size_t bytes, int32_t advance) {
        std::memcpy(out, in, bytes);
        out += bytes;
        in += advance;
    };
    for (int32_t i = 0; i < count; ++i)
    {
        // Values pass through a local vector by memcpy, so neither source nor output has to be
        // aligned.
        Vector3f v;
        std::memcpy(&v, position, sizeof(v));
        v = matrix.MultiplyPoint3(v);
        std::memcpy(out, &v, sizeof(v));
        out += sizeof(v);
        position += stride;
        if (normal != nullptr)
        {
            std::memcpy(&v, normal, sizeof(v));
            v = matrix.MultiplyVector3(v);
            std::memcpy(out, &v, sizeof(v));
            out += sizeof(v);
            normal += stride;
        }
        // Absent channels take no room in the output, so the order of these blocks defines its
        // layout.
        if (colour != nullptr)
            copy(colour, 4, stride);
        if (texcoord0 != nullptr)
            copy(texcoord0, 8, stride);
        if (texcoord1 != nullptr)
            copy(texcoord1, 8, stride);
        if (tangent != nullptr)
        {
            std::memcpy(&v, tangent, sizeof(v));
            v = matrix.MultiplyVector3(v);
            std::memcpy(out, &v, sizeof(v));
            // The fourth tangent component is copied unchanged from the source.
            std::memcpy(out + sizeof(v), tangent + sizeof(v), sizeof(float));
            out += sizeof(v) + sizeof(float);
            tangent += stride;
        }
    }
}
