/*
 * Packs a mesh's channels into vectors of few bits per value and restores them. PackFromMesh
 * quantizes according to a level, storing unit vectors as x and y plus a sign and skin weights in
 * steps of 1/31. UnpackToMesh first has IsConsistent check the item counts, since the later steps
 * index without checks of their own, then sizes the mesh and decodes its vertices in blocks,
 * directions with four or eight lanes. WalkSkinWeights serves both the check and the decoding, so
 * both split the weights among vertices alike.
 */
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/PackedBitReader.h"
#include "Runtime/Filters/Mesh/VectorLanes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kPositionBits = 20;
const int kUVBits = 16;
const int kNormalBits = 8;
const int kWeightSteps = 31;
// Indices are 16 bits, so no vertex past this one can be drawn.
const uint32_t kMaxVertices = 65536;
// Items stored in no bits are not bounded by the data: allow what the most
// vertices could ask for (four values each).
const uint32_t kMaxBitlessItems = kMaxVertices * 4;

// With at least one bit per item the count is left to IsConsistent; with none, up to 262144 items
// pass.
template<class Vector>
bool HoldsItems(const Vector& vector)
{
    return vector.IsConsistent() && (vector.m_BitSize != 0 || vector.m_NumItems <= kMaxBitlessItems);
}

uint32_t ChannelMask(int channel)
{
    return 1u << channel;
}

template<class T>
StrideIterator<T> Channel(Mesh& mesh, int channel)
{
    return mesh.GetVertexData().OpenVertexChannel<T>(channel);
}

// Levels 1 to 3 share one width and any other level gives 0: 20 bits stay 20 at level 2 and become
// 0 at level 0.
int BaseBits(int level, int bits)
{
    return level >= 1 && level <= 3 ? bits : 0;
}

std::vector<uint32_t> Unpacked(const PackedIntVector& vector)
{
    std::vector<uint32_t> values(vector.m_NumItems);
    UnpackInts(vector, values.data());
    return values;
}

// The stored weights in order, each with its vertex and slot: a vertex ends when
// its weights pass 30 steps, or after its third weight, whose remainder to 31
// steps is then the implied fourth weight (0 when none). False when the
// weights run past the vertices.
template<class Visit>
bool WalkSkinWeights(const std::vector<uint32_t>& weights, uint32_t vertexCount, Visit visit)
{
    // Weights 20, 11, 10, 10, 5 make two vertices: 20 + 11 reaches 31 and ends the first with
    // nothing implied, while 10 + 10 + 5 ends the second at its third weight with 6 implied.
    uint32_t vertex = 0;
    int slot = 0;
    // 64 bits, as up to three stored values of 32 bits are added before the sum starts over.
    uint64_t sum = 0;
    for (uint32_t q : weights)
    {
        if (vertex >= vertexCount)
            return false;
        sum += q;
        const bool full = sum > uint64_t(kWeightSteps - 1);
        if (full || slot == 2)
        {
            visit(vertex, slot, q, full ? 0u : uint32_t(kWeightSteps - sum));
            ++vertex;
            slot = 0;
            sum = 0;
        }
        else
            visit(vertex, slot++, q, 0u);
    }
    // Weights may run out before the vertices do, even inside one; vertices not reached get no
    // visit.
    return true;
}

// z from a unit vector's x and y; the sign picks the half.
Vector3f FromXY(float x, float y, bool positiveZ)
{
    // Quantized x and y can lie just outside the unit circle. For 0.6 and 0, z is the root of
    // 0.64, which is 0.8; for 0.8 and 0.7 the result is -0.13, so z is 0 and x and y are scaled
    // back to length 1.
    const float squared = 1.0F - x * x - y * y;
    Vector3f v(x, y, 0.0F);
    if (squared >= 0.0F)
        v.z = std::sqrt(squared);
    else
        v = v / Magnitude(v);
    if (!positiveZ)
        v.z = -v.z;
    return v;
}

// Vertices unpacked together: every channel of a block is written while its
// vertices are in the cache.
const uint32_t kVertexBlock = 256;

// Sign lanes of four vertices: all ones where the vertex's first sign is 0.
__m128 NegativeSigns(const uint32_t* signs, int signsPerVertex)
{
    // With two signs per vertex this reads entries 0, 2, 4 and 6, stepping over the signs for w.
    const int s = signsPerVertex;
    const __m128i stored = _mm_setr_epi32(int(signs[0]), int(signs[s]), int(signs[2 * s]), int(signs[3 * s]));
    return _mm_castsi128_ps(_mm_cmpeq_epi32(stored, _mm_setzero_si128()));
}

// z of n unit vectors from their stored x and y, the first of each vertex's
// signsPerVertex signs picking z's half. Lanes take the same sums in the same
// order as FromXY, so the same bits; a lane group with a vector off the sphere
// takes FromXY itself, which also rescales that vector's x and y.
void CompleteDirections(float* xy, const uint32_t* signs, int signsPerVertex, uint32_t n, float* z)
{
    const __m128 one = _mm_set1_ps(1.0F);
    // -0.0 has only its sign bit set, so it masks the lanes down to the bit that the xor flips in
    // z.
    const __m128 signBit = _mm_set1_ps(-0.0F);
    uint32_t v = 0;
    for (; v + 4 <= n; v += 4)
    {
        // a holds x0 y0 x1 y1 and b holds x2 y2 x3 y3; the shuffles gather the four x and the four
        // y.
        const __m128 a = _mm_loadu_ps(xy + v * 2);
        const __m128 b = _mm_loadu_ps(xy + v * 2 + 4);
        const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 y = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 squared = _mm_sub_ps(_mm_sub_ps(one, _mm_mul_ps(x, x)), _mm_mul_ps(y, y));
        // Leaving the loop hands this group and all later vertices of the call to the scalar loop
        // below, not just the one that failed. A NaN fails the comparison too.
        if (_mm_movemask_ps(_mm_cmpge_ps(squared, _mm_setzero_ps())) != 0xF)
            break;
        const __m128 negate = _mm_and_ps(NegativeSigns(signs + v * uint32_t(signsPerVertex), signsPerVertex), signBit);
        _mm_storeu_ps(z + v, _mm_xor_ps(_mm_sqrt_ps(squared), negate));
    }
    for (; v < n; ++v)
    {
        const Vector3f direction = FromXY(xy[v * 2], xy[v * 2 + 1], signs[v * uint32_t(signsPerVertex)] != 0);
        xy[v * 2] = direction.x;
        xy[v * 2 + 1] = direction.y;
        z[v] = direction.z;
    }
}

// The same with eight lanes; a group off the sphere goes to the four-lane form.
__attribute__((target("avx2"))) void CompleteDirectionsWide(float* xy, const uint32_t* signs, int signsPerVertex, uint32_t n, float* z)
{
    const __m256 one = _mm256_set1_ps(1.0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i signBit = _mm256_set1_epi32(int32_t(0x80000000u));
    uint32_t v = 0;
    for (; v + 8 <= n; v += 8)
    {
        // The shuffle yields x0 x1 x4 x5 x2 x3 x6 x7, and swapping the two middle pairs gives x0
        // to x7 in order.
        const __m256 a = _mm256_loadu_ps(xy + v * 2);
        const __m256 b = _mm256_loadu_ps(xy + v * 2 + 8);
        // Even floats of a then b, per 128-bit half; the permute puts the halves in order.
        const __m256 x = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 y = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 squared = _mm256_sub_ps(_mm256_sub_ps(one, _mm256_mul_ps(x, x)), _mm256_mul_ps(y, y));
        if (_mm256_movemask_ps(_mm256_cmp_ps(squared, _mm256_setzero_ps(), _CMP_GE_OQ)) != 0xFF)
            break;
        // One sign per vertex is eight values in a row. The other branch has a step of 2 written
        // in, so signsPerVertex must be 1 or 2.
        const __m256i stored = signsPerVertex == 1
            ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(signs + v))
            : _mm256_setr_epi32(int(signs[v * 2]), int(signs[(v + 1) * 2]), int(signs[(v + 2) * 2]), int(signs[(v + 3) * 2]), int(signs[(v + 4) * 2]),
                int(signs[(v + 5) * 2]), int(signs[(v + 6) * 2]), int(signs[(v + 7) * 2]));
        const __m256i negate = _mm256_and_si256(_mm256_cmpeq_epi32(stored, zero), signBit);
        _mm256_storeu_ps(z + v, _mm256_xor_ps(_mm256_sqrt_ps(squared), _mm256_castsi256_ps(negate)));
    }
    // Takes the remainder, or everything from the group that broke off, with the three pointers
    // moved on by v vertices.
    CompleteDirections(xy + v * 2, signs + v * uint32_t(signsPerVertex), signsPerVertex, n - v, z + v);
}

// Unit vectors of vertices [first, first + n) from their stored x and y: calls
// emit(vertex in the block, x, y, z, that vertex's sign bits).
template<class Emit>
void DecodeDirections(const PackedFloatVector& xy, const PackedIntVector& signs, int signsPerVertex, uint32_t first, uint32_t n, Emit emit)
{
    // The arrays hold one block, so n must not exceed kVertexBlock.
    alignas(32) float coordinates[kVertexBlock * 2];
    alignas(32) float z[kVertexBlock];
    alignas(32) uint32_t signBits[kVertexBlock * 2];
    UnpackFloats(xy, coordinates, 2, 2 * sizeof(float), int(first) * 2, int(n));
    // The reader starts at a bit position: vertex 256 with two one-bit signs each begins at bit
    // 512.
    PackedBitReader signReader(signs.m_Data, uint64_t(first) * uint64_t(signsPerVertex) * signs.m_BitSize);
    signReader.ReadValues(signs.m_BitSize, signBits, uint64_t(n) * uint64_t(signsPerVertex));
    (VectorLanes::HasWideLanes() ? &CompleteDirectionsWide : &CompleteDirections)(coordinates, signBits, signsPerVertex, n, z);
    // Emitting waits until z is done, because completing a direction may also have changed its x
    // and y.
    for (uint32_t v = 0; v < n; ++v)
        emit(v, coordinates[v * 2], coordinates[v * 2 + 1], z[v], signBits + v * uint32_t(signsPerVertex));
}
}

void CompressedMesh::PackFromMesh(Mesh& mesh, int level)
{
    const VertexData& vertices = mesh.GetVertexData();
    const uint32_t count = mesh.GetVertexCount();
    const int stride = int(vertices.GetVertexSize());
    *this = CompressedMesh();

    if (vertices.HasChannel(kShaderChannelVertex))
        PackFloats(m_Vertices, &Channel<Vector3f>(mesh, kShaderChannelVertex)->x, 3, stride, int(count), BaseBits(level, kPositionBits), false);
    PackInts16(m_Triangles, reinterpret_cast<const uint16_t*>(mesh.GetIndexBuffer().data()), int(mesh.GetTotalIndexCount()));

    const bool hasUV0 = vertices.HasChannel(kShaderChannelTexCoord0);
    const bool hasUV1 = vertices.HasChannel(kShaderChannelTexCoord1);
    if (hasUV0 && !hasUV1)
        PackFloats(m_UV, &Channel<Vector2f>(mesh, kShaderChannelTexCoord0)->x, 2, stride, int(count), BaseBits(level, kUVBits), true);
    else if (hasUV0 && hasUV1)
    {
        // All of UV0 comes first, then all of UV1: with 100 vertices the UV1 of vertex 7 is pair
        // 107. UnpackToMesh relies on this layout and on the doubled count to see that there are
        // two sets.
        std::vector<Vector2f> both(size_t(count) * 2);
        for (uint32_t v = 0; v < count; ++v)
        {
            both[v] = Channel<Vector2f>(mesh, kShaderChannelTexCoord0)[v];
            both[count + v] = Channel<Vector2f>(mesh, kShaderChannelTexCoord1)[v];
        }
        PackFloats(m_UV, reinterpret_cast<const float*>(both.data()), 2, sizeof(Vector2f), int(count) * 2, BaseBits(level, kUVBits), true);
    }
    else if (hasUV1)
        CORVID_ERROR_OBJECT_AT("Runtime/Filters/Mesh/CompressedMesh", __LINE__, "Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.", mesh.GetInstanceID());

    if (vertices.HasChannel(kShaderChannelNormal))
    {
        StrideIterator<Vector3f> normals = Channel<Vector3f>(mesh, kShaderChannelNormal);
        // Two of the three floats are taken; the stride steps over z, of which only the sign is
        // kept below. A z of 0 gets sign 0, like a negative one.
        PackFloats(m_Normals, &normals->x, 2, stride, int(count), BaseBits(level, kNormalBits), false);
        std::vector<uint32_t> signs(count);
        for (uint32_t v = 0; v < count; ++v)
            signs[v] = normals[v].z > 0.0F ? 1 : 0;
        PackInts(m_NormalSigns, signs.data(), int(count));
    }
    if (vertices.HasChannel(kShaderChannelTangent))
    {
        StrideIterator<Vector4f> tangents = Channel<Vector4f>(mesh, kShaderChannelTangent);
        PackFloats(m_Tangents, &tangents->x, 2, stride, int(count), BaseBits(level, kNormalBits), false);
        std::vector<uint32_t> signs(size_t(count) * 2);
        for (uint32_t v = 0; v < count; ++v)
        {
            // The sign of z comes first and that of w second, the order in which
            // CompleteDirections and UnpackToMesh read them. Of w nothing but the sign survives,
            // so it comes back as 1 or -1.
            signs[v * 2] = tangents[v].z > 0.0F ? 1 : 0;
            signs[v * 2 + 1] = tangents[v].w > 0.0F ? 1 : 0;
        }
        PackInts(m_TangentSigns, signs.data(), int(signs.size()));
    }
    if (vertices.HasChannel(kShaderChannelColor))
    {
        std::vector<uint32_t> colors(count);
        StrideIterator<uint32_t> stored = Channel<uint32_t>(mesh, kShaderChannelColor);
        for (uint32_t v = 0; v < count; ++v)
            colors[v] = stored[v];
        PackInts(m_Colors, colors.data(), int(count));
    }

    if (!mesh.GetSkin().empty())
    {
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        for (const BoneInfluence& influence : mesh.GetSkin())
        {
            // The last slot in use, or 0 when all weights are zero, so every vertex stores at
            // least one weight; with none, the reader would take the next vertex's weights for
            // this one.
            const int last = influence.weight[3] != 0.0F ? 3 : influence.weight[2] != 0.0F ? 2 : influence.weight[1] != 0.0F ? 1 : 0;
            int sum = 0;
            int stored = 0;
            // Stops once 31 steps are reached, where the reader ends the vertex too, and never
            // stores a fourth weight.
            for (int l = 0; l < 3 && l <= last && sum <= kWeightSteps - 1; ++l, ++stored)
            {
                // Weights read from a file may lie anywhere, or be no number at all.
                const float weight = influence.weight[l] > 0.0F ? std::min(influence.weight[l], 1.0F) : 0.0F;
                // Rounds down, so the steps may fall short of 31: 0.5 and 0.5 become 15 and 15.
                const int q = int(weight * float(kWeightSteps));
                weights.push_back(uint32_t(q));
                bones.push_back(uint32_t(influence.boneIndex[l]));
                sum += q;
            }
            // After three weights the shortfall is the implied fourth, so that bone is stored even
            // if its weight was 0: 0.4, 0.3, 0.2, 0.1 give 12, 9, 6 and an implied 4. With fewer
            // weights the last one takes the shortfall, 15 and 15 becoming 15 and 16, because the
            // reader ends such a vertex only at 31 steps.
            if (stored == 3 && sum <= kWeightSteps - 1)
                bones.push_back(uint32_t(influence.boneIndex[3]));
            else if (stored < 3 && sum <= kWeightSteps - 1)
                weights.back() += uint32_t(kWeightSteps - sum);
        }
        PackInts(m_Weights, weights.data(), int(weights.size()));
        PackInts(m_BoneIndices, bones.data(), int(bones.size()));
    }
}

bool CompressedMesh::CountBoneIndicesForWeights(uint32_t vertexCount, uint64_t& boneIndices) const
{
    // One bone per stored weight and one more for an implied fourth: 10, 10, 5 needs four.
    boneIndices = 0;
    return WalkSkinWeights(Unpacked(m_Weights), vertexCount, [&](uint32_t, int, uint32_t, uint32_t impliedWeight) { boneIndices += impliedWeight != 0 ? 2 : 1; });
}

bool CompressedMesh::IsConsistent() const
{
    // These checks come first because counting the bones below unpacks the weights.
    const PackedFloatVector* floats[] = {&m_Vertices, &m_UV, &m_BindPoses, &m_Normals, &m_Tangents};
    for (const PackedFloatVector* vector : floats)
    {
        if (!HoldsItems(*vector))
            return false;
    }
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles, &m_Colors};
    for (const PackedIntVector* vector : ints)
    {
        if (!HoldsItems(*vector))
            return false;
    }
    const uint32_t count = m_Vertices.m_NumItems / 3;
    if (count > kMaxVertices)
        return false;
    if (!m_UV.IsEmpty() && m_UV.m_NumItems != count * 2 && m_UV.m_NumItems != count * 4)
        return false;
    if (!m_Normals.IsEmpty() && (m_Normals.m_NumItems != count * 2 || m_NormalSigns.m_NumItems < count))
        return false;
    if (!m_Tangents.IsEmpty() && (m_Tangents.m_NumItems != count * 2 || m_TangentSigns.m_NumItems < count * 2))
        return false;
    if (!m_Colors.IsEmpty() && m_Colors.m_NumItems != count)
        return false;
    if (!m_Weights.IsEmpty())
    {
        // UnpackToMesh takes bones one after another without looking for the end of the list, so
        // there must be enough for all weights.
        uint64_t bones;
        if (!CountBoneIndicesForWeights(count, bones) || m_BoneIndices.m_NumItems < bones)
            return false;
    }
    return true;
}

bool CompressedMesh::UnpackToMesh(Mesh& mesh, uint16_t* largestIndex) const
{
    if (!IsConsistent())
        return false;

    Mesh::IndexContainer& indices = mesh.GetIndexBufferForWriting();
    // The index container counts bytes, two for each index.
    indices.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 2);
    const uint16_t largest = UnpackInts16(m_Triangles, reinterpret_cast<uint16_t*>(indices.data()));
    if (largestIndex != nullptr)
        *largestIndex = largest;

    const uint32_t count = m_Vertices.m_NumItems / 3;
    uint32_t channels = 0;
    channels |= !m_Vertices.IsEmpty() ? ChannelMask(kShaderChannelVertex) : 0;
    channels |= !m_Normals.IsEmpty() ? ChannelMask(kShaderChannelNormal) : 0;
    channels |= !m_UV.IsEmpty() ? ChannelMask(kShaderChannelTexCoord0) : 0;
    // Four floats per vertex mean a second UV set.
    channels |= !m_UV.IsEmpty() && m_UV.m_NumItems == count * 4 ? ChannelMask(kShaderChannelTexCoord1) : 0;
    channels |= !m_Colors.IsEmpty() ? ChannelMask(kShaderChannelColor) : 0;
    channels |= !m_Tangents.IsEmpty() ? ChannelMask(kShaderChannelTangent) : 0;
    // The channel strides and offsets read below are those of the resized data, so this must come
    // before the block loop.
    mesh.ResizeVertices(count, channels);
    const VertexData& vertexData = mesh.GetVertexData();
    auto strideOf = [&](int channel) { return uint32_t(vertexData.GetChannel(channel).stride); };
    auto at = [&](int channel, uint32_t vertex) { return vertexData.GetDataPtr() + vertexData.GetChannel(channel).offset + size_t(vertex) * strideOf(channel); };
    for (uint32_t first = 0; first < count; first += kVertexBlock)
    {
        const uint32_t n = std::min(kVertexBlock, count - first);
        if (!m_Vertices.IsEmpty())
            UnpackFloats(m_Vertices, reinterpret_cast<float*>(at(kShaderChannelVertex, first)), 3, int(strideOf(kShaderChannelVertex)), int(first) * 3, int(n));
        if (!m_UV.IsEmpty())
        {
            UnpackFloats(m_UV, reinterpret_cast<float*>(at(kShaderChannelTexCoord0, first)), 2, int(strideOf(kShaderChannelTexCoord0)), int(first) * 2, int(n));
            // UV1 follows the whole of UV0, so the block at vertex 256 of 600 starts at pair 856.
            if ((channels & ChannelMask(kShaderChannelTexCoord1)) != 0)
                UnpackFloats(m_UV, reinterpret_cast<float*>(at(kShaderChannelTexCoord1, first)), 2, int(strideOf(kShaderChannelTexCoord1)), int(count + first) * 2, int(n));
        }
        if (!m_Normals.IsEmpty())
        {
            uint8_t* normals = at(kShaderChannelNormal, first);
            const size_t stride = strideOf(kShaderChannelNormal);
            DecodeDirections(m_Normals, m_NormalSigns, 1, first, n, [&](uint32_t v, float x, float y, float z, const uint32_t*) {
                float* normal = reinterpret_cast<float*>(normals + v * stride);
                normal[0] = x;
                normal[1] = y;
                normal[2] = z;
            });
        }
        if (!m_Tangents.IsEmpty())
        {
            uint8_t* tangents = at(kShaderChannelTangent, first);
            const size_t stride = strideOf(kShaderChannelTangent);
            DecodeDirections(m_Tangents, m_TangentSigns, 2, first, n, [&](uint32_t v, float x, float y, float z, const uint32_t* signs) {
                float* tangent = reinterpret_cast<float*>(tangents + v * stride);
                tangent[0] = x;
                tangent[1] = y;
                tangent[2] = z;
                tangent[3] = signs[1] != 0 ? 1.0F : -1.0F;
            });
        }
    }
    if (!m_BindPoses.IsEmpty())
    {
        Mesh::BindPoseContainer& poses = mesh.GetBindposesForWriting();
        poses.resize_uninitialized(m_BindPoses.m_NumItems / 16);
        UnpackFloats(m_BindPoses, reinterpret_cast<float*>(poses.data()), 16, sizeof(Matrix4x4f), 0, int(poses.size()));
    }
    if (!m_Colors.IsEmpty())
    {
        const std::vector<uint32_t> colors = Unpacked(m_Colors);
        StrideIterator<uint32_t> stored = Channel<uint32_t>(mesh, kShaderChannelColor);
        for (uint32_t v = 0; v < count; ++v)
            stored[v] = colors[v];
    }

    // Cleared even when no weights follow, so no earlier skin remains.
    Mesh::BoneInfluenceContainer& skin = mesh.GetSkinForWriting();
    skin.clear();
    if (!m_Weights.IsEmpty())
    {
        skin.resize_uninitialized(count);
        // The walk fills only the slots in use, and the resize leaves the memory uninitialized.
        memset(skin.data(), 0, size_t(count) * sizeof(BoneInfluence));
        const std::vector<uint32_t> bones = Unpacked(m_BoneIndices);
        // One running position through the bones of all vertices, in the order PackFromMesh stored
        // them: the weight's own bone, then the implied fourth's.
        size_t bone = 0;
        WalkSkinWeights(Unpacked(m_Weights), count, [&](uint32_t vertex, int slot, uint32_t q, uint32_t impliedWeight) {
            BoneInfluence& influence = skin[vertex];
            influence.weight[slot] = float(double(q) / kWeightSteps);
            influence.boneIndex[slot] = int32_t(bones[bone++]);
            if (impliedWeight != 0)
            {
                influence.weight[3] = float(double(impliedWeight) / kWeightSteps);
                influence.boneIndex[3] = int32_t(bones[bone++]);
            }
        });
    }
    return true;
}
