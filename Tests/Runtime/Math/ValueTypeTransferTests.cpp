/*
 * Guards the layout and the serialized field order of the math value types. Compile-time checks
 * fix their sizes and trait flags, and a recording transfer then walks a matrix and a box the way
 * a stream would, so that names, nesting and order can be compared.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Serialize/SerializeTraits.h"

static_assert(sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 && sizeof(Matrix4x4f) == 64 && sizeof(AABB) == 24,
              "value types are read from streams by block copy");
// Arrays of plain records are block-copied, so a matrix (streamed row by row) must not be one.
static_assert(SerializeTraits<Vector3f>::kIsPlainRecord && SerializeTraits<AABB>::kIsPlainRecord &&
              !SerializeTraits<Matrix4x4f>::kIsPlainRecord);
static_assert(SerializeTraits<Vector3f>::kIsVectorLike && SerializeTraits<Quaternionf>::kIsVectorLike &&
              !SerializeTraits<AABB>::kIsVectorLike);

namespace
{
// Records the leaf fields a value type hands to a transfer, with their names.
struct RecordingTransfer
{
    std::vector<std::string> names;
    std::vector<float> values;

    // Overload resolution prefers this non-template form for a float, which ends the recursion;
    // other types go to the template below.
    void Transfer(float& value, const char* name)
    {
        names.push_back(name);
        values.push_back(value);
    }

    // A nested value adds its own name but no number before its fields follow. The two lists
    // therefore drift apart for a box: eight names, six values.
    template<class T>
    void Transfer(T& value, const char* name)
    {
        names.push_back(name);
        value.Transfer(*this);
    }
};
} // namespace

TEST(ValueTypeTransfer, MatrixStreamsRowByRowAndBoxNestsVectors)
{
    Matrix4x4f m = Matrix4x4f::identity;
    // Row 0, column 1 must come out second in the stream. Streaming in memory order, which runs
    // down the columns, would put e10 there instead.
    m.Get(0, 1) = 5.0F;
    RecordingTransfer transfer;
    m.Transfer(transfer);
    ASSERT_EQ(transfer.names.size(), 16u);
    EXPECT_EQ(transfer.names[1], "e01");
    EXPECT_EQ(transfer.values[1], 5.0F);
    EXPECT_EQ(transfer.names[4], "e10");
    EXPECT_EQ(transfer.names[15], "e33");

    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    RecordingTransfer boxTransfer;
    box.Transfer(boxTransfer);
    const std::vector<std::string> expectedNames = {"m_Center", "x", "y", "z", "m_Extent", "x", "y", "z"};
    EXPECT_EQ(boxTransfer.names, expectedNames);
    EXPECT_EQ(boxTransfer.values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}
