#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Filters/Mesh/BoneInfluence.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"

// Channel bits and sizes of an interleaved vertex, in channel order.
enum
{
    kPositionBit = 1,
    kNormalBit = 2,
    kColorBit = 4,
    kUV0Bit = 8,
    kUV1Bit = 16,
    kTangentBit = 32
};
inline constexpr int kChannelSizes[6] = {12, 12, 4, 8, 8, 16};

// Byte offset of channel `channel` in a vertex holding the channels of mask, and the vertex size.
inline int ChannelOffset(unsigned mask, int channel)
{
    int offset = 0;
    for (int c = 0; c < channel; ++c)
        if (mask & (1U << c))
            offset += kChannelSizes[c];
    return offset;
}
inline int VertexSize(unsigned mask) { return ChannelOffset(mask, 6); }

// Word patterns that must pass through untouched: NaNs (quiet, signalling, negative), an
// infinity, a packed colour.
inline constexpr uint32_t kCarriedPatterns[] = {0x7FC00001U, 0x7F800001U, 0xFFFFFFFFU, 0x7F800000U, 0x80FF40C0U};

// Random vertices of a channel mask: coordinates in [-2, 2], unit-free normals, tangent w of -1 or 1,
// and NaN patterns in every colour and texture-coordinate word.
inline std::vector<uint8_t> RandomVertices(unsigned mask, int count, std::mt19937& random)
{
    std::uniform_real_distribution<float> coordinate(-2.0F, 2.0F);
    const int size = VertexSize(mask);
    std::vector<uint8_t> vertices(size_t(size) * size_t(count));
    for (int i = 0; i < count; ++i)
    {
        uint8_t* v = vertices.data() + size_t(i) * size_t(size);
        for (int c = 0; c < 6; ++c)
        {
            if (!(mask & (1U << c)))
                continue;
            uint8_t* channel = v + ChannelOffset(mask, c);
            const bool carried = c == 2 || c == 3 || c == 4;
            for (int word = 0; word < kChannelSizes[c] / 4; ++word)
            {
                float f = coordinate(random);
                if (c == 5 && word == 3)
                    f = (i % 3) != 0 ? -1.0F : 1.0F;
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                if (carried)
                    bits = kCarriedPatterns[size_t(i + word + c) % std::size(kCarriedPatterns)];
                std::memcpy(channel + word * 4, &bits, 4);
            }
        }
    }
    return vertices;
}

inline Matrix4x4f RandomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> element(-2.0F, 2.0F);
    Matrix4x4f m;
    for (int e = 0; e < 16; ++e)
        m[e] = element(random);
    return m;
}

// Bone matrices with random rotation-scale parts and translations; bone 1 scales by 2 exactly.
inline std::vector<Matrix4x4f> RandomBones(int count, std::mt19937& random)
{
    std::vector<Matrix4x4f> bones(static_cast<size_t>(count));
    for (Matrix4x4f& m : bones)
    {
        m = RandomMatrix(random);
        m[3] = m[7] = m[11] = 0.0F;
        m[15] = 1.0F;
    }
    if (count > 1)
    {
        bones[1] = Matrix4x4f::identity;
        bones[1][0] = bones[1][5] = bones[1][10] = 2.0F;
        bones[1][12] = 0.5F;
    }
    return bones;
}

// Influence records for bonesPerVertex 1, 2 or 4, with weights that need not sum to 1.
inline std::vector<uint8_t> RandomInfluences(int bonesPerVertex, int count, int boneCount, std::mt19937& random)
{
    std::uniform_int_distribution<int32_t> index(0, boneCount - 1);
    std::uniform_real_distribution<float> weight(0.0F, 1.0F);
    const size_t recordSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence);
    std::vector<uint8_t> records(recordSize * size_t(count));
    for (int i = 0; i < count; ++i)
    {
        uint8_t* r = records.data() + recordSize * size_t(i);
        if (bonesPerVertex == 1)
        {
            const int32_t bone = index(random);
            std::memcpy(r, &bone, 4);
        }
        else if (bonesPerVertex == 2)
        {
            BoneInfluence2 influence{{weight(random), weight(random)}, {index(random), index(random)}};
            std::memcpy(r, &influence, sizeof(influence));
        }
        else
        {
            BoneInfluence influence{{weight(random), weight(random), weight(random), weight(random)},
                                    {index(random), index(random), index(random), index(random)}};
            std::memcpy(r, &influence, sizeof(influence));
        }
    }
    return records;
}

// A job over interleaved vertices of a channel mask, laid out as the skinned renderer fills it.
inline SkinMeshJob MakeSkinJob(unsigned mask, int bonesPerVertex, int vertexCount, const void* source, void* destination,
                               const void* influences, Matrix4x4f* bones, int boneCount)
{
    SkinMeshJob job{};
    job.bonesPerVertex = bonesPerVertex;
    job.influences = influences;
    job.boneCount = boneCount;
    job.source = source;
    job.destination = destination;
    job.sourceStride = job.destinationStride = VertexSize(mask);
    job.hasNormals = (mask & kNormalBit) != 0;
    job.hasTangents = (mask & kTangentBit) != 0;
    job.normalOffset = ChannelOffset(mask, 1);
    job.tangentOffset = ChannelOffset(mask, 5);
    job.copyOffset = job.normalOffset + (job.hasNormals ? 12 : 0);
    job.copySize = VertexSize(mask) - job.copyOffset - (job.hasTangents ? 16 : 0);
    job.vertexCount = vertexCount;
    job.boneMatrices = bones;
    return job;
}

// A position component computed in another summation order may be off by this much: three
// roundings, each at most half an ulp of a partial sum bounded by the sum of magnitudes.
inline float PositionTolerance(const Matrix4x4f& m, int row, const float* p)
{
    const float magnitude = std::fabs(m[row] * p[0]) + std::fabs(m[row + 4] * p[1]) + std::fabs(m[row + 8] * p[2])
        + std::fabs(m[row + 12]);
    return 3.0F * std::ldexp(1.0F, -23) * magnitude;
}

inline ::testing::AssertionResult SameBytes(const uint8_t* actual, const uint8_t* expected, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (actual[i] != expected[i])
            return ::testing::AssertionFailure() << "byte " << i << ": " << int(actual[i]) << " vs " << int(expected[i]);
    return ::testing::AssertionSuccess();
}
