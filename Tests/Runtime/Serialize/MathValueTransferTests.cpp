/*
 * Checks how the math value types serialize: a matrix alone for the position of its elements in
 * the stream, then a record holding each type plus a vector of positions. The record is written to
 * bytes, read back into a fresh copy and compared, and its type tree is checked for type names,
 * sizes, flags and one member offset. Both tests build on the same float layout, in which each
 * component takes four bytes.
 */
#include <gtest/gtest.h>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector4f.h"
#include "SerializeTestSupport.h"
#include "TestRecords.h"

namespace
{
struct MathFields
{
    Vector2f uv{};
    Vector3f position{};
    Vector4f tangent{};
    Quaternionf rotation{};
    Matrix4x4f matrix{};
    AABB bounds{};
    std::vector<Vector3f> vertices;

    // One template serves writing, reading and type tree generation, so the three agree on order.
    // The names given here are the paths the type tree lookups use; renaming one breaks its
    // lookup.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(uv, "uv");
        transfer.Transfer(position, "position");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(vertices, "vertices");
    }
};
}

TEST(MathValueTransfer, MatrixStreamsRowByRow)
{
    Single<Matrix4x4f> single{};
    single.value.Get(0, 1) = 5;
    single.value.Get(3, 2) = 7;
    const Bytes bytes = WriteRecord(single);
    ASSERT_EQ(64u, bytes.size());
    // Row 0, column 1 is element 0 * 4 + 1 = 1, so it starts at byte 4; row 3, column 2 is element
    // 14, at byte 56.
    EXPECT_EQ(LittleEndian(5.0f), Bytes(bytes.begin() + 4, bytes.begin() + 8));
    EXPECT_EQ(LittleEndian(7.0f), Bytes(bytes.begin() + 56, bytes.begin() + 60));
}

TEST(MathValueTransfer, ValueTypesRoundTripAndHaveTheirWidthsInTypeTrees)
{
    MathFields source;
    source.uv = {1, 2};
    source.position = {3, 4, 5};
    source.tangent = {6, 7, 8, 9};
    source.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    // Sixteen different values make a transposed or shifted read show up in the memcmp below.
    for (int i = 0; i < 16; ++i)
        source.matrix[i] = float(i);
    source.bounds = AABB({1, 1, 1}, {2, 2, 2});
    source.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const Bytes bytes = WriteRecord(source);
    // One term per field in transfer order, 180 bytes in total; the vector adds a 4-byte count
    // before its three 12-byte elements.
    EXPECT_EQ(8u + 12 + 16 + 16 + 64 + 24 + 4 + 36, bytes.size());
    MathFields copy;
    ReadRecord(bytes, copy, 0, 16);
    EXPECT_EQ(source.uv, copy.uv);
    EXPECT_EQ(source.position, copy.position);
    EXPECT_EQ(source.tangent, copy.tangent);
    EXPECT_EQ(source.rotation, copy.rotation);
    EXPECT_EQ(0, memcmp(source.matrix.m_Data, copy.matrix.m_Data, sizeof(copy.matrix.m_Data)));
    EXPECT_EQ(source.bounds.m_Extent, copy.bounds.m_Extent);
    EXPECT_EQ(source.vertices, copy.vertices);

    TypeTree tree;
    GenerateTypeTree(source, "MathFields", tree, 0);
    struct Expected
    {
        const char* path;
        const char* type;
        int32_t size;
        bool vectorLike;
    };
    const Expected expected[] = {
        {"uv", "Vector2f", 8, false},
        {"position", "Vector3f", 12, true},
        {"tangent", "Vector4f", 16, true},
        {"rotation", "Quaternionf", 16, true},
        {"matrix", "Matrix4x4f", 64, false},
        {"matrix.e01", "float", 4, false},
        {"bounds", "AABB", 24, false},
        {"bounds.m_Extent", "Vector3f", 12, true},
    };
    for (const Expected& e : expected)
    {
        const TypeTree* node = FindInTypeTree(tree, e.path);
        // Stops the test before a missing node is dereferenced, which also covers the unchecked
        // matrix.e01 lookup after the loop.
        ASSERT_NE(nullptr, node) << e.path;
        EXPECT_EQ(e.type, node->m_Type) << e.path;
        EXPECT_EQ(e.size, node->m_ByteSize) << e.path;
        EXPECT_EQ(e.vectorLike, (node->m_MetaFlag & kMetaVectorLike) != 0) << e.path;
    }
    // In memory the matrix is stored by columns, unlike the stream: row 0, column 1 is the fifth
    // float, 16 bytes in, though it streams at byte 4.
    EXPECT_EQ(int32_t(offsetof(MathFields, matrix)) + 4 * 4, FindInTypeTree(tree, "matrix.e01")->m_ByteOffset);
}
