#include "MeshTestSupport.h"
#include <cmath>
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Math/ColorRGBA32.h"

namespace
{
std::vector<uint32_t> UnpackedInts(const PackedIntVector& vector)
{
    std::vector<uint32_t> values(vector.m_NumItems);
    UnpackInts(vector, values.data());
    return values;
}
}

TEST_F(MeshTest, CompressedNormalsKeepTheirHalfAndColoursTheirBytes)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 3);
    const Vector3f normals[3] = {{0.6F, 0, 0.8F}, {0.6F, 0, -0.8F}, {-1, 0, 0}};
    mesh.SetNormals(normals, 3);
    const ColorRGBAf colors[3] = {{0, 0, 0, 128.0F / 255.0F}, {1, 1, 1, 1}, {0.2F, 0.4F, 0.6F, 0.8F}};
    mesh.SetColors(colors, 3);

    CompressedMesh compressed;
    compressed.PackFromMesh(mesh, 1);
    Mesh& back = NewMesh();
    ASSERT_TRUE(compressed.UnpackToMesh(back));
    StrideIterator<Vector3f> n = back.GetVertexData().OpenVertexChannel<Vector3f>(kShaderChannelNormal);
    const float step = 1.6F / 255.0F;
    EXPECT_NEAR(0.6F, n[0].x, step);
    EXPECT_NEAR(0.0F, n[0].y, step);
    EXPECT_FLOAT_EQ(std::sqrt(1.0F - n[0].x * n[0].x - n[0].y * n[0].y), n[0].z);
    EXPECT_LT(n[1].z, 0.0F);
    EXPECT_NEAR(1.0F, Magnitude(n[2]), 1e-5F);
    StrideIterator<ColorRGBA32> c = back.GetVertexData().OpenVertexChannel<ColorRGBA32>(kShaderChannelColor);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 128), c[0]);
    EXPECT_EQ(ColorRGBA32(51, 102, 153, 204), c[2]);
}

TEST_F(MeshTest, SkinWeightsPackInThirtyOneSteps)
{
    Mesh& mesh = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.SetVertices(positions, 3);
    const BoneInfluence skin[3] = {
        {{1, 0, 0, 0}, {4, 0, 0, 0}},
        {{0.5F, 0.5F, 0, 0}, {1, 2, 0, 0}},
        {{0.25F, 0.25F, 0.25F, 0.25F}, {5, 6, 7, 8}},
    };
    mesh.SetBoneWeights(skin, 3);
    CompressedMesh compressed;
    compressed.PackFromMesh(mesh, 1);
    EXPECT_EQ((std::vector<uint32_t>{31, 15, 16, 7, 7, 7}), UnpackedInts(compressed.m_Weights));
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 2, 5, 6, 7, 8}), UnpackedInts(compressed.m_BoneIndices));

    Mesh& back = NewMesh();
    ASSERT_TRUE(compressed.UnpackToMesh(back));
    const BoneInfluence& last = back.GetSkin()[2];
    EXPECT_FLOAT_EQ(7.0F / 31.0F, last.weight[0]);
    EXPECT_FLOAT_EQ(10.0F / 31.0F, last.weight[3]);
    EXPECT_EQ(8, last.boneIndex[3]);
    EXPECT_EQ(1.0F, back.GetSkin()[0].weight[0]);
    EXPECT_EQ(0.0F, back.GetSkin()[0].weight[1]);
    EXPECT_FLOAT_EQ(16.0F / 31.0F, back.GetSkin()[1].weight[1]);

    // Weights outside [0, 1] pack as their nearest end; no number packs as 0.
    const BoneInfluence wild[3] = {{{NAN, INFINITY, 0, 0}, {0, 1, 0, 0}}, {{-2.0F, 5.0F, 0, 0}, {0, 1, 0, 0}}, {{0.5F, 0.5F, 0, 0}, {0, 1, 0, 0}}};
    Mesh& odd = NewMesh();
    odd.SetVertices(positions, 3);
    odd.SetBoneWeights(wild, 3);
    CompressedMesh clamped;
    clamped.PackFromMesh(odd, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 31, 0, 31, 15, 16}), UnpackedInts(clamped.m_Weights));

    // Fewer bone indices than the weights call for: refused, the mesh untouched.
    const uint32_t sixBones[] = {4, 1, 2, 5, 6, 7};
    PackInts(compressed.m_BoneIndices, sixBones, 6);
    Mesh& refused = NewMesh();
    EXPECT_FALSE(compressed.UnpackToMesh(refused));
    EXPECT_EQ(0u, refused.GetVertexCount());
}
