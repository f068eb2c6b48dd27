/*
 * Checks the node tree that describes a record's fields: type names, sizes, offsets, meta flags,
 * indices and father links. TransformLike mixes a vector, a byte array, a string, a reference, a
 * flagged integer and typeless data; GenerateTypeTree runs its Transfer to build the tree, and
 * Child finds nodes by dotted path. The final test copies a tree and follows the links inside the
 * copy.
 */
#include <gtest/gtest.h>
#include "TestRecords.h"

namespace
{
struct TransformLike
{
    TestVector3 m_LocalPosition;
    std::vector<uint8_t> m_Bytes;
    std::string m_Name;
    TestReference m_Father;
    int32_t m_Hidden = 0;
    int32_t m_Last = 0;
    uint32_t m_DataSize = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
        transfer.Transfer(m_Bytes, "m_Bytes");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Father, "m_Father", 0x10001);
        transfer.Transfer(m_Hidden, "m_Hidden", kMetaNoTypeTreeIndex);
        transfer.Transfer(m_Last, "m_Last");
        transfer.TransferTypelessData(m_DataSize, "m_Data");
        // No buffer is needed, because only the description of the data is wanted and the size
        // stays 0.
        transfer.TransferTypelessDataBytes(m_DataSize, nullptr);
    }
};

const TypeTree& Child(const TypeTree& node, const char* path)
{
    const TypeTree* found = FindInTypeTree(node, path);
    EXPECT_NE(nullptr, found) << path;
    static TypeTree none;
    return found ? *found : none;
}
}

TEST(TypeTreeGenerateTransfer, RootVectorAndReferenceNodes)
{
    TransformLike object;
    TypeTree tree;
    GenerateTypeTree(object, "Transform", tree, 0);
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("Transform", tree.m_Type);
    // One variable-sized field is enough to make every node above it variable, up to the root,
    // which is shown as -1.
    EXPECT_EQ(-1, tree.m_ByteSize);
    EXPECT_EQ(nullptr, tree.m_Father);
    EXPECT_EQ(0, tree.m_Index);

    const TypeTree& position = Child(tree, "m_LocalPosition");
    EXPECT_EQ("Vector3f", position.m_Type);
    EXPECT_EQ(12, position.m_ByteSize);
    // 0x800 is passed in Transfer; 0x200000 is not, so it has to be added while the tree is built.
    EXPECT_EQ(0x800 | 0x200000, position.m_MetaFlag);
    EXPECT_EQ(&tree, position.m_Father);
    const char* axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
    {
        const TypeTree& axis = Child(position, axes[i]);
        EXPECT_EQ("float", axis.m_Type);
        EXPECT_EQ(4, axis.m_ByteSize);
        // Offsets count from the start of the outermost object, not from the enclosing vector: y
        // lies at the offset of m_LocalPosition plus 4.
        EXPECT_EQ(static_cast<int32_t>(offsetof(TransformLike, m_LocalPosition)) + 4 * i, axis.m_ByteOffset);
        EXPECT_EQ(&object.m_LocalPosition.x + i, axis.m_DirectPtr);
    }
    EXPECT_EQ(nullptr, FindInTypeTree(tree, "m_LocalPosition.w"));
    // Comparing addresses shows that the dotted path and the stepwise lookup reach the same node,
    // not merely an equal one.
    EXPECT_EQ(&Child(position, "y"), FindInTypeTree(tree, "m_LocalPosition.y"));

    const TypeTree& father = Child(tree, "m_Father");
    EXPECT_EQ("PPtr<Thing>", father.m_Type);
    // The size is that of the stored halves: m_FileID takes 4 bytes and m_PathID the other 4,
    // although TestReference holds a single int32_t.
    EXPECT_EQ(8, father.m_ByteSize);
    EXPECT_EQ("SInt32", Child(father, "m_FileID").m_Type);
    // The flags passed for m_Father must reach the half below it.
    EXPECT_EQ(0x10001, Child(father, "m_PathID").m_MetaFlag);
}

TEST(TypeTreeGenerateTransfer, ArraysStringsAndTypelessDataAreVariableAndMarkPadding)
{
    TransformLike object;
    TypeTree tree;
    GenerateTypeTree(object, "Transform", tree, 0);

    const TypeTree& bytes = Child(tree, "m_Bytes");
    EXPECT_EQ("vector", bytes.m_Type);
    EXPECT_EQ(-1, bytes.m_ByteSize);
    // 0x4000 sits on the array node itself and 0x8000 on the node above it. The last check of this
    // test finds 0x8000 on the root too, so the mark travels all the way up.
    EXPECT_EQ(0x8000, bytes.m_MetaFlag);
    const TypeTree& array = Child(bytes, "Array");
    EXPECT_EQ(1, array.m_IsArray);
    EXPECT_EQ(-1, array.m_ByteSize);
    EXPECT_EQ(0x4000, array.m_MetaFlag);
    // An array has a count node and one node describing an element, however many elements there
    // are; here the vector is empty.
    ASSERT_EQ(2u, array.m_Children.size());
    EXPECT_EQ("SInt32", array.m_Children.front().m_Type);
    EXPECT_EQ("size", array.m_Children.front().m_Name);
    EXPECT_EQ(4, array.m_Children.front().m_ByteSize);
    const TypeTree& element = array.m_Children.back();
    EXPECT_EQ("data", element.m_Name);
    EXPECT_EQ("UInt8", element.m_Type);
    EXPECT_EQ(1, element.m_ByteSize);
    EXPECT_EQ(-1, element.m_ByteOffset) << "the element is a temporary outside the object";
    // The temporary is gone once the tree is made: element nodes, down to their leaves, point nowhere.
    EXPECT_EQ(nullptr, element.m_DirectPtr);
    // Elements that are records have children of their own, so this also covers a leaf below the
    // element node, which the byte array cannot.
    Single<std::vector<TestVector3>> points;
    TypeTree pointsTree;
    GenerateTypeTree(points, "Points", pointsTree, 0);
    EXPECT_EQ(nullptr, Child(pointsTree, "value.Array.data").m_DirectPtr);
    EXPECT_EQ(nullptr, Child(pointsTree, "value.Array.data.z").m_DirectPtr);

    const TypeTree& name = Child(tree, "m_Name");
    EXPECT_EQ("string", name.m_Type);
    EXPECT_EQ(0x8000, name.m_MetaFlag);
    // 0x4000 is what the array of m_Bytes has too; the extra 0x1 is found on the string's array
    // only.
    EXPECT_EQ(0x4001, Child(name, "Array").m_MetaFlag);
    EXPECT_EQ("char", Child(name, "Array.data").m_Type);

    const TypeTree& data = Child(tree, "m_Data");
    EXPECT_EQ("TypelessData", data.m_Type);
    // Typeless data is an array node itself, with no Array child between, so 0x4000 is directly on
    // m_Data.
    EXPECT_EQ(1, data.m_IsArray);
    EXPECT_EQ(0x4000, data.m_MetaFlag);
    EXPECT_EQ("UInt8", Child(data, "data").m_Type);
    EXPECT_EQ(0x8000, tree.m_MetaFlag & 0x8000);
}

TEST(TypeTreeGenerateTransfer, IndicesArePreOrderAndTheIndexOptionSkipsFlaggedNodes)
{
    TransformLike object;
    for (uint32_t options : {0u, uint32_t(kTransferTypeTreeIndices)})
    {
        TypeTree tree;
        GenerateTypeTree(object, "Transform", tree, options);
        const TypeTree& hidden = Child(tree, "m_Hidden");
        const TypeTree& last = Child(tree, "m_Last");
        // With m_PathID at n, m_Hidden is n + 1 and m_Last n + 2 when no option is set. With the
        // index option m_Hidden gets -1 and uses up no number, so m_Last is n + 1.
        EXPECT_EQ(Child(tree, "m_Father.m_PathID").m_Index + 1 + (options ? 0 : 1), last.m_Index);
        EXPECT_EQ(options ? -1 : last.m_Index - 1, hidden.m_Index);
        // Pre-order numbers a node before its children and those before its next sibling: root 0,
        // m_LocalPosition 1, its x 2.
        EXPECT_EQ(1, Child(tree, "m_LocalPosition").m_Index);
        EXPECT_EQ(2, Child(tree, "m_LocalPosition.x").m_Index);
    }
}

TEST(TypeTree, CopyRebuildsFatherLinks)
{
    TransformLike object;
    TypeTree tree;
    GenerateTypeTree(object, "Transform", tree, 0);
    // Children are held by value but refer to their father by address, so a plain member-wise copy
    // would leave them pointing into the source tree.
    TypeTree copy = tree;
    const TypeTree& y = Child(copy, "m_LocalPosition.y");
    EXPECT_EQ(&Child(copy, "m_LocalPosition"), y.m_Father);
    // Two steps up from y must end at the root of the copy, which shows that the links are rebuilt
    // at each level on the way.
    EXPECT_EQ(&copy, y.m_Father->m_Father);
}
