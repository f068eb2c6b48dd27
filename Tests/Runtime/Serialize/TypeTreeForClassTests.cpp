/*
 * Checks type trees built from a class ID alone against those built from a live object. A global
 * environment registers a small test class before the tests run, and each test then examines the
 * root, child order, sizes, offsets or data pointers of a tree. Class IDs that cannot give a tree
 * must be refused without touching the caller's one.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeForClass.h"

namespace
{
// The inherited name has a variable size and the weight a fixed one, so a single class covers both
// cases.
class TestWeightedAsset : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(TestWeightedAsset, NamedObject, 210)
    CORVID_DECLARE_TRANSFER()
    TestWeightedAsset(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}

    float m_Weight = 0.0f;
};

template<class TransferFunction>
void TestWeightedAsset::Transfer(TransferFunction& transfer)
{
    // The base class goes first, which puts m_Name ahead of m_Weight in the tree; the front and
    // back checks below rely on it.
    Super::Transfer(transfer);
    transfer.Transfer(m_Weight, "m_Weight");
}

class ClassRegistryEnvironment : public ::testing::Environment
{
public:
    // GoogleTest calls this before the first test, so the tests can count on the class ID being
    // registered.
    void SetUp() override
    {
        RegisterClassCallbacks(TestWeightedAsset::kClassID, &TestWeightedAsset::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
};

::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ClassRegistryEnvironment);

// Records a missing path as a failure but still returns a usable reference, so the caller's checks
// go on without a null dereference. The fallback is static because a local tree would be gone on
// return.
const TypeTree& Node(const TypeTree& tree, const char* path)
{
    const TypeTree* found = FindInTypeTree(tree, path);
    EXPECT_NE(nullptr, found) << path;
    static TypeTree none;
    return found != nullptr ? *found : none;
}

// Searches depth first and stops at the first address found, so false means that no node of the
// whole tree holds one.
bool AnyDataPointer(const TypeTree& node)
{
    if (node.m_DirectPtr != nullptr)
        return true;
    for (const TypeTree& child : node.m_Children)
        if (AnyDataPointer(child))
            return true;
    return false;
}
}

CORVID_IMPLEMENT_CLASS(TestWeightedAsset)
CORVID_IMPLEMENT_TRANSFER(TestWeightedAsset)

TEST(TypeTreeForClass, RegisteredClassGivesBaseRootWithInheritedNameBeforeOwnFields)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTreeForClass(TestWeightedAsset::kClassID, tree, 0));

    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("TestWeightedAsset", tree.m_Type);
    EXPECT_EQ(0, tree.m_Index);
    EXPECT_EQ(-1, tree.m_ByteSize); // the string makes it variable
    ASSERT_EQ(2u, tree.m_Children.size());
    EXPECT_EQ("m_Name", tree.m_Children.front().m_Name);
    EXPECT_EQ("m_Weight", tree.m_Children.back().m_Name);

    const TypeTree& name = Node(tree, "m_Name");
    EXPECT_EQ("string", name.m_Type);
    // Only bit 0 is required, so the mask lets other flags be set.
    EXPECT_EQ(1, name.m_MetaFlag & 1);
    EXPECT_EQ("char", Node(tree, "m_Name.Array.data").m_Type);
    const TypeTree& weight = Node(tree, "m_Weight");
    EXPECT_EQ("float", weight.m_Type);
    EXPECT_EQ(4, weight.m_ByteSize);

    // Offsets are measured inside the registered size; the temporary is gone, so are its addresses.
    EXPECT_GT(weight.m_ByteOffset, name.m_ByteOffset);
    // The end of the float has to fit, not just its start: offset plus 4 may at most equal the
    // object's size.
    EXPECT_LE(size_t(weight.m_ByteOffset) + sizeof(float), sizeof(TestWeightedAsset));
    EXPECT_FALSE(AnyDataPointer(tree));

    std::vector<InstanceID> live;
    // An instance that outlived the tree's creation would be counted here.
    EXPECT_EQ(0, FindAllDerivedObjects(TestWeightedAsset::kClassID, &live, false));
}

TEST(TypeTreeForClass, LiveObjectTreeLocatesItsFields)
{
    Object* object = CreateObjectOfClass(TestWeightedAsset::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
    ASSERT_NE(nullptr, object);
    TestWeightedAsset& asset = static_cast<TestWeightedAsset&>(*object);

    TypeTree tree;
    tree.m_Children.emplace_back(); // left over from an earlier use
    GenerateTypeTree(asset, tree, 0);

    // Two and not three children: generating replaces the old content instead of adding to it.
    ASSERT_EQ(2u, tree.m_Children.size());
    const TypeTree& weight = Node(tree, "m_Weight");
    // This tree points into the live object, so its addresses hold only until the object is
    // destroyed at the end.
    EXPECT_EQ(&asset.m_Weight, weight.m_DirectPtr);
    EXPECT_EQ(reinterpret_cast<const char*>(&asset.m_Weight) - reinterpret_cast<const char*>(&asset), weight.m_ByteOffset);
    DestroyAndFreeObject(object);
}

TEST(TypeTreeForClass, ClassWithoutFieldsStillGetsTheBaseRoot)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTreeForClass(kClassIDEditorExtension, tree, 0));
    EXPECT_EQ("Base", tree.m_Name);
    EXPECT_EQ("EditorExtension", tree.m_Type);
    // No fields means a known size of 0, as opposed to -1 for a variable size.
    EXPECT_EQ(0, tree.m_ByteSize);
    EXPECT_EQ(0, tree.m_Index);
    EXPECT_TRUE(tree.m_Children.empty());
}

TEST(TypeTreeForClass, AbstractOrUnknownClassLeavesTheTreeAlone)
{
    // The first two are classes that cannot be instantiated, the last two are IDs without a class;
    // both kinds must give false.
    const ClassID classes[] = {kClassIDNamedObject, kClassIDObject, 9999, -1};
    for (ClassID classID : classes)
    {
        TypeTree tree;
        // The marker would be overwritten if a refused call still wrote its root node.
        tree.m_Name = "kept";
        EXPECT_FALSE(GenerateTypeTreeForClass(classID, tree, 0)) << classID;
        EXPECT_EQ("kept", tree.m_Name);
    }
}
