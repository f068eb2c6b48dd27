/*
 * Checks that a mesh survives packing into bit vectors and unpacking again, within the precision
 * of the format. Some tests compare against hand-worked values; another rebuilds each channel with
 * slow reference functions and demands identical bits from the unpacker at each lane width. The
 * remaining checks damage a packed record and expect UnpackToMesh to return false while leaving
 * the target mesh empty.
 */
#include "MeshTestSupport.h"
#include <cmath>
#include <cstring>
#include <random>
#include "PackedBitReference.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Math/ColorRGBA32.h"

namespace
{
std::vector<uint32_t> UnpackedInts(const PackedIntVector& vector)
{
    // The buffer is sized from the item count first, because UnpackInts writes through a bare
    // pointer.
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
    // Stored x and y run from -1 to 0.6, a range of 1.6 cut into 255 steps, so a value may come
    // back up to one step away.
    const float step = 1.6F / 255.0F;
    EXPECT_NEAR(0.6F, n[0].x, step);
    EXPECT_NEAR(0.0F, n[0].y, step);
    // z is not stored; it is recomputed from the unpacked x and y, so it must agree with those
    // rather than with the original 0.8.
    EXPECT_FLOAT_EQ(std::sqrt(1.0F - n[0].x * n[0].x - n[0].y * n[0].y), n[0].z);
    EXPECT_LT(n[1].z, 0.0F);
    // Here x returns as exactly -1, but y = 0 falls between steps 159 and 160 (1 / 1.6 * 255 =
    // 159.375) and comes back slightly off zero. The pair lies just outside the unit circle and
    // has to be rescaled to length 1.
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
    // Each vertex's weights total 31, and storing stops once that total is reached. The first
    // vertex needs one entry, 31. The second stores 15 and 16, since 0.5 * 31 = 15.5 cannot be
    // split evenly. The third stores 7 three times, and its fourth weight is implied: 31 - 21 =
    // 10.
    EXPECT_EQ((std::vector<uint32_t>{31, 15, 16, 7, 7, 7}), UnpackedInts(compressed.m_Weights));
    // Bone indices follow the weights in use: one, two and four for the three vertices. The
    // implied fourth weight still needs its index, so there are seven indices for six stored
    // weights.
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 2, 5, 6, 7, 8}), UnpackedInts(compressed.m_BoneIndices));

    Mesh& back = NewMesh();
    ASSERT_TRUE(compressed.UnpackToMesh(back));
    const BoneInfluence& last = back.GetSkin()[2];
    EXPECT_FLOAT_EQ(7.0F / 31.0F, last.weight[0]);
    // The last weight takes up the rounding loss of the others, so four equal weights of 0.25
    // return as 7, 7, 7 and 10 parts of 31.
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
    // NaN gives 0 and infinity 31, as do -2 and 5. In both vertices the second value completes the
    // total of 31, so nothing more is stored for them.
    EXPECT_EQ((std::vector<uint32_t>{0, 31, 0, 31, 15, 16}), UnpackedInts(clamped.m_Weights));

    // Fewer bone indices than the weights call for: refused, the mesh untouched.
    const uint32_t sixBones[] = {4, 1, 2, 5, 6, 7};
    // Seven indices are needed, so the last vertex lacks its fourth. This overwrites the record
    // unpacked above and has to stay after those checks.
    PackInts(compressed.m_BoneIndices, sixBones, 6);
    Mesh& refused = NewMesh();
    EXPECT_FALSE(compressed.UnpackToMesh(refused));
    EXPECT_EQ(0u, refused.GetVertexCount());
}

namespace
{
// Item `index` of a float vector by the format's formula, read one bit at a time.
float ReferenceFloat(const PackedFloatVector& vector, uint64_t index)
{
    const int bits = vector.m_BitSize;
    // A zero range would make the divisor infinite and zero bits would make it zero; in both cases
    // the start value stands for every item.
    if (bits == 0 || vector.m_Range == 0.0F)
        return vector.m_Start;
    // Shifting a 32-bit value by 32 is undefined, hence the separate constant. The order of
    // operations matters too, because range / maximum could round differently and break the
    // bitwise comparison. With 8 bits, range 1.6 and start -1 the divisor is 159.375, so a stored
    // 255 gives 1.6 - 1 = 0.6.
    const float divisor = float(bits >= 32 ? 0xffffffffu : (1u << bits) - 1u) * (1.0F / vector.m_Range);
    return float(ReferenceValue(vector.m_Data, bits, index)) / divisor + vector.m_Start;
}

// A unit vector from its stored x and y: z from the sphere, or x and y
// rescaled with z 0 where they lie outside it; the sign picks z's half.
Vector3f ReferenceDirection(const PackedFloatVector& xy, uint32_t vertex, bool positiveZ)
{
    Vector3f v(ReferenceFloat(xy, vertex * 2), ReferenceFloat(xy, vertex * 2 + 1), 0.0F);
    const float squared = 1.0F - v.x * v.x - v.y * v.y;
    if (squared >= 0.0F)
        v.z = std::sqrt(squared);
    else
        v = v / Magnitude(v);
    // Negating a z of 0 yields -0, which the bitwise comparison tells apart from +0, so the
    // unpacker must produce the same sign.
    return positiveZ ? v : Vector3f(v.x, v.y, -v.z);
}

void ExpectSameBits(const float* expected, const float* actual, int count, const char* what, uint32_t vertex)
{
    // Only the first float of each side is printed, so the two numbers may look equal when a later
    // component differs.
    EXPECT_EQ(0, memcmp(expected, actual, size_t(count) * sizeof(float))) << what << " of vertex " << vertex << ": " << expected[0] << " " << actual[0];
}
}

// Blocks of vertices, lanes of values and vectors off the sphere must all give
// the floats the format's formulas give one value at a time, bit for bit.
TEST_F(MeshTest, UnpackedChannelsMatchTheFormatsFormulasBitForBit)
{
    // 613 is not a multiple of 4, 8 or 16, so a loop over whole groups of such a size also has
    // leftovers to handle.
    const uint32_t count = 613;
    std::mt19937 random(613u);
    // The library's distribution and the evaluation order of several draws in one call may vary
    // between compilers. That is harmless, because expected values come from the packed record,
    // not from fixed numbers.
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<Vector4f> tangents(count);
    std::vector<Vector2f> uv0(count), uv1(count);
    std::vector<ColorRGBAf> colors(count);
    for (uint32_t v = 0; v < count; ++v)
    {
        positions[v] = Vector3f(unit(random) * 50.0F, unit(random), unit(random) * 3.0F);
        // Every fifth direction lies on the equator, where quantised x and y may leave the sphere.
        const Vector3f direction(unit(random), unit(random), v % 5 == 0 ? 0.0F : unit(random));
        normals[v] = Normalize(direction);
        const Vector3f along = Normalize(Vector3f(direction.z, unit(random), -direction.x));
        tangents[v] = Vector4f(along.x, along.y, along.z, unit(random) < 0.0F ? -1.0F : 1.0F);
        uv0[v] = Vector2f(unit(random) * 4.0F, unit(random));
        uv1[v] = Vector2f(unit(random) * 0.25F, unit(random) + 2.0F);
        colors[v] = ColorRGBAf((unit(random) + 1.0F) / 2.0F, (unit(random) + 1.0F) / 2.0F, 0.5F, 1.0F);
    }
    Mesh& mesh = NewMesh();
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetTangents(tangents.data(), count);
    mesh.SetUv(0, uv0.data(), count);
    mesh.SetUv(1, uv1.data(), count);
    mesh.SetColors(colors.data(), count);
    CompressedMesh compressed;
    compressed.PackFromMesh(mesh, 1);

    WithEachLaneWidth([&](bool wide) {
        Mesh& back = NewMesh();
        // A failed ASSERT returns from this lambda only, so it does not by itself end the test
        // function.
        ASSERT_TRUE(compressed.UnpackToMesh(back));
        ASSERT_EQ(count, back.GetVertexCount());
        const VertexData& data = back.GetVertexData();
        uint32_t offSphere = 0;
        for (uint32_t v = 0; v < count; ++v)
        {
            const float position[3] = {ReferenceFloat(compressed.m_Vertices, v * 3), ReferenceFloat(compressed.m_Vertices, v * 3 + 1), ReferenceFloat(compressed.m_Vertices, v * 3 + 2)};
            ExpectSameBits(position, &data.OpenVertexChannel<Vector3f>(kShaderChannelVertex)[v].x, 3, wide ? "wide position" : "position", v);
            // UV sets are stored one after the other, not interleaved by vertex: uv1 of vertex 0
            // starts at item 613 * 2 = 1226.
            const float uvs[4] = {ReferenceFloat(compressed.m_UV, v * 2), ReferenceFloat(compressed.m_UV, v * 2 + 1), ReferenceFloat(compressed.m_UV, (count + v) * 2),
                ReferenceFloat(compressed.m_UV, (count + v) * 2 + 1)};
            ExpectSameBits(uvs, &data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0)[v].x, 2, wide ? "wide uv0" : "uv0", v);
            ExpectSameBits(uvs + 2, &data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord1)[v].x, 2, wide ? "wide uv1" : "uv1", v);

            const Vector3f normal = ReferenceDirection(compressed.m_Normals, v, ReferenceValue(compressed.m_NormalSigns.m_Data, compressed.m_NormalSigns.m_BitSize, v) != 0);
            ExpectSameBits(&normal.x, &data.OpenVertexChannel<Vector3f>(kShaderChannelNormal)[v].x, 3, wide ? "wide normal" : "normal", v);
            const std::vector<uint8_t>& signs = compressed.m_TangentSigns.m_Data;
            // Tangents have two sign items per vertex, first the half of z and then w. Vertex 10
            // reads items 20 and 21.
            const Vector3f t = ReferenceDirection(compressed.m_Tangents, v, ReferenceValue(signs, compressed.m_TangentSigns.m_BitSize, v * 2) != 0);
            const float tangent[4] = {t.x, t.y, t.z, ReferenceValue(signs, compressed.m_TangentSigns.m_BitSize, v * 2 + 1) != 0 ? 1.0F : -1.0F};
            ExpectSameBits(tangent, &data.OpenVertexChannel<Vector4f>(kShaderChannelTangent)[v].x, 4, wide ? "wide tangent" : "tangent", v);
            // A z of zero marks a rescaled normal, and -0 compares equal to 0, so both halves are
            // counted.
            offSphere += normal.z == 0.0F ? 1 : 0;
        }
        // The fixture must reach the rescaling path.
        EXPECT_GT(offSphere, 0u);
    });
}

// A record whose vectors disagree on the vertex count reads as nothing.
TEST_F(MeshTest, CompressedRecordsWhoseLengthsDisagreeAreRefused)
{
    Mesh& source = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    source.SetVertices(positions, 3);
    const Vector3f normals[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    source.SetNormals(normals, 3);
    const Vector4f tangents[3] = {{1, 0, 0, 1}, {1, 0, 0, -1}, {0, 0, 1, 1}};
    source.SetTangents(tangents, 3);
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    source.SetUv(0, uvs, 3);
    const ColorRGBAf colors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    source.SetColors(colors, 3);
    CompressedMesh whole;
    whole.PackFromMesh(source, 1);
    Mesh& fine = NewMesh();
    // The undamaged record has to unpack first; otherwise the refusals below could have some other
    // cause.
    ASSERT_TRUE(whole.UnpackToMesh(fine));

    // Two items are one short of the three normals or colours, and five are one short of the six
    // tangent signs.
    const uint32_t two[2] = {1, 1};
    const uint32_t five[5] = {1, 1, 1, 1, 1};
    const float threePerVertex[9] = {};
    struct Case
    {
        const char* name;
        // Lambdas convert to a plain function pointer only when they capture nothing, so the
        // arrays are passed as arguments.
        void (*spoil)(CompressedMesh&, const uint32_t*, const uint32_t*, const float*);
    };
    // The UV case packs nine floats, where three vertices need six for one set or twelve for two.
    // The last case keeps the item count and drops one byte of data, so the count alone cannot
    // reveal it.
    const Case cases[] = {
        {"normal signs", [](CompressedMesh& c, const uint32_t* t, const uint32_t*, const float*) { PackInts(c.m_NormalSigns, t, 2); }},
        {"tangent signs", [](CompressedMesh& c, const uint32_t*, const uint32_t* f, const float*) { PackInts(c.m_TangentSigns, f, 5); }},
        {"uvs", [](CompressedMesh& c, const uint32_t*, const uint32_t*, const float* u) { PackFloats(c.m_UV, u, 3, 12, 3, 16, false); }},
        {"colours", [](CompressedMesh& c, const uint32_t* t, const uint32_t*, const float*) { PackInts(c.m_Colors, t, 2); }},
        {"data short of its items", [](CompressedMesh& c, const uint32_t*, const uint32_t*, const float*) { c.m_Vertices.m_Data.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        // Each case damages a new copy, so exactly one vector is wrong at a time.
        CompressedMesh spoilt = whole;
        c.spoil(spoilt, two, five, threePerVertex);
        Mesh& read = NewMesh();
        EXPECT_FALSE(spoilt.UnpackToMesh(read)) << c.name;
        EXPECT_EQ(0u, read.GetVertexCount()) << c.name;
        EXPECT_EQ(0u, read.GetTotalIndexCount()) << c.name;
    }
}
