/*
 * Tests the table of global managers, named objects and the two kinds of object reference,
 * including how names and references are serialized. Serialization tests pass data through
 * MemoryStream, which exposes the written bytes for exact comparison and then feeds the same
 * blocks to a reader. The type tree and ID remapping are checked through the same Transfer methods
 * that read and write. The manager table is shared between tests, so a test that fills a slot has
 * to leave it empty again.
 */
#include <gtest/gtest.h>
#include "BaseClassesTestSupport.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TaggedObjectRef.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
TEST(ManagerTable, ResolvesTheClassIDsOfAll23Slots)
{
    // Listed in slot order, so the position in this array is the manager index.
    const ClassID expected[kManagerCount] = {129, 13, 78, 11, 94, 116, 30, 5, 71, 98, 55, 141, 52, 47, 147, 149, 155, 126, 29, 104, 127, 157, 196};
    ResolveManagerClassIDs();
    const ManagerTable& table = GetManagerTable();
    for (int i = 0; i < kManagerCount; ++i)
    {
        EXPECT_EQ(table.managerClassIDs[i], expected[i]) << i;
        EXPECT_EQ(ClassIDToClassName(expected[i]), GetManagerClassName(i)) << i;
    }
    // The loop compares by position only. These lines tie the enumerators to their slots: 78 sits
    // at index 2, 29 at 18 and 157 at 21.
    EXPECT_EQ(table.managerClassIDs[kManagerTagManager], 78);
    EXPECT_EQ(table.managerClassIDs[kManagerScene], 29);
    EXPECT_EQ(table.managerClassIDs[kManagerLightmapSettings], 157);
}

// One manager is put in two slots, so destroying it must clear every slot that holds it and not
// just the first one found.
TEST(ManagerTable, DestroyingAManagerEmptiesItsSlots)
{
    TestLevelManager* manager = CreateTestObject<TestLevelManager>();
    SetManagerByIndex(kManagerTimeManager, manager);
    SetManagerByIndex(kManagerHaloManager, manager);
    EXPECT_EQ(GetManagerByIndex(kManagerTimeManager), manager);
    EXPECT_EQ(GetGameManagerByIndex(kManagerHaloManager), manager);
    EXPECT_STREQ(manager->GetName(), "TestLevelManager");
    DestroyObjectNow(manager);
    EXPECT_EQ(GetManagerByIndex(kManagerTimeManager), nullptr);
    EXPECT_EQ(GetManagerPtrByIndex(kManagerHaloManager), nullptr);
}

TEST(ManagerTable, RefusesIndicesAndObjectsThatAreNoManagers)
{
    TestThing* thing = CreateTestObject<TestThing>();
    // -1 and kManagerCount lie just outside the valid range on either side. The loop below then
    // shows that neither call wrote to a real slot, which also requires that all slots were empty
    // when the test began.
    SetManagerByIndex(-1, thing);
    SetManagerByIndex(kManagerCount, thing);
    EXPECT_EQ(GetManagerByIndex(-1), nullptr);
    EXPECT_EQ(GetManagerByIndex(kManagerCount), nullptr);
    for (int i = 0; i < kManagerCount; ++i)
        EXPECT_EQ(GetManagerByIndex(i), nullptr) << i;

    // A slot accepts an object that is no game manager. The plain getter returns it, while
    // GetGameManagerByIndex checks the type and gives null.
    SetManagerByIndex(kManagerScene, thing);
    EXPECT_EQ(GetManagerByIndex(kManagerScene), thing);
    EXPECT_EQ(GetGameManagerByIndex(kManagerScene), nullptr);
    // Emptied before the object is destroyed, so that the slot is not left pointing at it.
    SetManagerByIndex(kManagerScene, nullptr);
    DestroyObjectNow(thing);
}

TEST(NamedObject, SetNameReplacesOnlyAnotherText)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    asset->SetName("Rock");
    const char* stored = asset->GetName();
    asset->SetName("Rock");
    // Compares addresses, not text: setting an equal name must leave the stored string untouched.
    // The pointer is not used after the next SetName, which may replace the buffer.
    EXPECT_EQ(asset->GetName(), stored);
    asset->SetName("Tree");
    EXPECT_STREQ(asset->GetName(), "Tree");
    // A null name is treated as an empty one, so GetName still returns a valid string.
    asset->SetName(nullptr);
    EXPECT_STREQ(asset->GetName(), "");
    DestroyObjectNow(asset);
}

TEST(NamedObject, KeepsLongNamesUnderTheSTLLabel)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    BaseAllocator* stl = GetMemoryManagerInstance().AllocatorForLabel(kMemSTL);
    // Counted after the asset exists, so that only the name's own allocation shows up in the
    // difference.
    const size_t before = stl->GetNumberOfAllocations();
    // At 58 characters the text exceeds the string's internal buffer and forces exactly one heap
    // allocation, which destroying the asset must give back.
    asset->SetName("A name far too long to fit inside the string object itself");
    EXPECT_EQ(stl->GetNumberOfAllocations(), before + 1);
    DestroyObjectNow(asset);
    EXPECT_EQ(stl->GetNumberOfAllocations(), before);
}

// A memory stream written by the write transfer and read back by the read transfer.
class MemoryStream
{
public:
    MemoryStream() : m_Sink(kMemSerialization) {}

    // Serializes through the callback and returns a flat copy of the bytes. The blocks stay in
    // m_Sink and the length in m_Size, which ReadWith depends on, so this has to be called first.
    template<class Write>
    std::vector<uint8_t> WriteWith(Write write, uint32_t options = kNoTransferOptions)
    {
        BinaryWriteTransfer transfer(options);
        transfer.GetCachedWriter().InitWrite(m_Sink);
        write(transfer);
        m_Size = transfer.GetCachedWriter().GetPosition();
        transfer.GetCachedWriter().CompleteWriting();
        std::vector<uint8_t> bytes;
        // The sink stores fixed-size blocks, so byte i is in block i / kBlockSize at offset i %
        // kBlockSize. Only m_Size bytes are copied, since the last block is usually not full.
        for (size_t i = 0; i < m_Size; ++i)
            bytes.push_back(m_Sink.GetCacheBlocks()[i / BlockMemoryCacheWriter::kBlockSize][i % BlockMemoryCacheWriter::kBlockSize]);
        return bytes;
    }

    // Reads the blocks left by the last WriteWith, bounded by m_Size so that the unused end of the
    // last block is not taken for data.
    template<class Read>
    void ReadWith(Read read, uint32_t options = kNoTransferOptions)
    {
        MemoryCacherReadBlocks source(m_Sink.GetCacheBlocks(), m_Size, BlockMemoryCacheWriter::kBlockSize);
        BinaryReadTransfer transfer(options);
        transfer.GetCachedReader().InitRead(source, 0, m_Size);
        read(transfer);
        transfer.GetCachedReader().EndRead();
    }

private:
    BlockMemoryCacheWriter m_Sink;
    size_t m_Size = 0;
};

TEST(NamedObject, TransfersItsNameUnderTheRootBase)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    asset->SetName("abc");
    MemoryStream stream;
    // A four-byte little-endian length of 3, the three characters, then one zero byte that pads
    // the record to a multiple of four.
    EXPECT_EQ(stream.WriteWith([&](BinaryWriteTransfer& transfer) { asset->TransferWrite(transfer); }),
        (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0}));

    TestAsset* copy = CreateTestObject<TestAsset>();
    stream.ReadWith([&](BinaryReadTransfer& transfer) { copy->TransferRead(transfer); });
    EXPECT_STREQ(copy->GetName(), "abc");

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, asset, sizeof(TestAsset));
    asset->TransferTypeTree(generate);
    EXPECT_EQ(tree.m_Name, "Base");
    EXPECT_EQ(tree.m_Type, "NamedObject");
    const TypeTree* name = FindInTypeTree(tree, "m_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_Type, "string");
    EXPECT_EQ(name->m_MetaFlag & 1, 1);
    DestroyObjectNow(asset);
    DestroyObjectNow(copy);
}

TEST(LevelGameManager, BareTypeTreeRootIsGameManager)
{
    TestLevelManager* manager = CreateTestObject<TestLevelManager>();
    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, manager, sizeof(TestLevelManager));
    manager->TransferTypeTree(generate);
    EXPECT_EQ(tree.m_Name, "Base");
    // The root carries the type name GameManager rather than that of the concrete test class, and
    // has no children because no fields are transferred.
    EXPECT_EQ(tree.m_Type, "GameManager");
    EXPECT_TRUE(tree.m_Children.empty());
    DestroyObjectNow(manager);
}

// Holds one reference of each kind. The owner's C++ type does not say what it points to, so its
// type string is passed explicitly, and the type tree shows PPtr<GameObject>.
struct References
{
    PPtr<NamedObject> asset;
    TaggedObjectRef owner;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(asset, "m_Asset");
        transfer.TransferWithTypeString(owner, "m_GameObject", "PPtr<GameObject>", 0x10041);
    }
};

// Logs each ID with its flags in visiting order and returns a different ID, so a test can see both
// what was asked and whether the answer was stored.
struct AddTwo : GenerateIDFunctor
{
    std::vector<std::pair<int32_t, int32_t>> seen;
    int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override
    {
        seen.push_back({instanceID, metaFlags});
        return instanceID + 2;
    }
};

TEST(ObjectReferences, TransferAsFileIDAndPathIDInEveryKind)
{
    // The fixed instance ID 50 makes the expected bytes predictable.
    TestAsset* asset = CreateTestObject<TestAsset>(50);
    References references;
    references.asset = asset;
    references.owner = TaggedObjectRef(asset);

    MemoryStream stream;
    // Without the file-reference option the instance ID is m_FileID; a resolved word writes its object's ID.
    EXPECT_EQ(stream.WriteWith([&](BinaryWriteTransfer& transfer) { references.Transfer(transfer); }),
        (std::vector<uint8_t>{50, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0}));

    References read;
    stream.ReadWith([&](BinaryReadTransfer& transfer) { read.Transfer(transfer); });
    EXPECT_EQ(read.asset.GetInstanceID(), 50);
    // The reference stays an ID even though object 50 is alive at this point.
    EXPECT_TRUE(read.owner.IsUnresolved());  // reading never loads
    EXPECT_EQ(read.owner.GetUnresolvedInstanceID(), 50);

    AddTwo remap;
    ReferenceRemapTransfer rewrite(remap, kNoTransferOptions, true);
    // The same Transfer method now rewrites the references in place: each 50 goes to the functor
    // and comes back as 52. The flags seen are 0 for the asset, which passes none, and 0x10041 for
    // the owner.
    read.Transfer(rewrite);
    EXPECT_EQ(remap.seen, (std::vector<std::pair<int32_t, int32_t>>{{50, 0}, {50, 0x10041}}));
    EXPECT_EQ(read.asset.GetInstanceID(), 52);
    EXPECT_EQ(read.owner.GetUnresolvedInstanceID(), 52);

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, &references, sizeof(references));
    generate.TransferRoot(references, "References");
    const TypeTree* node = FindInTypeTree(tree, "m_Asset");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Type, "PPtr<NamedObject>");
    // Each reference is described as two fields, which matches the eight bytes per reference
    // written above.
    ASSERT_EQ(node->m_Children.size(), 2u);
    EXPECT_EQ(node->m_Children.front().m_Name, "m_FileID");
    EXPECT_EQ(node->m_Children.back().m_Name, "m_PathID");
    EXPECT_EQ(node->m_Children.back().m_Type, "SInt32");
    EXPECT_EQ(FindInTypeTree(tree, "m_GameObject")->m_Type, "PPtr<GameObject>");
    DestroyObjectNow(asset);
}

// A PPtr is resolved through its instance ID, so the answer depends on what is alive under that ID
// at the time of the call.
TEST(ObjectReferences, PPtrResolvesOnlyTargetsOfItsClass)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    PPtr<NamedObject> named(asset);
    // A data file may point a reference at an object of another class.
    PPtr<TestLevelManager> wrongClass = PPtr<TestLevelManager>::FromInstanceID(asset->GetInstanceID());
    EXPECT_EQ(named.Resolve(), asset);
    EXPECT_EQ(static_cast<NamedObject*>(named), asset);
    // The ID belongs to a live object, but one of another class, so the result is null and not a
    // wrongly typed pointer.
    EXPECT_EQ(wrongClass.Resolve(), nullptr);
    EXPECT_TRUE(PPtr<Object>().IsNull());
    EXPECT_EQ(PPtr<Object>().Resolve(), nullptr);
    DestroyObjectNow(asset);
    // The same reference that resolved before now gives null, because its target is gone.
    EXPECT_EQ(named.Resolve(), nullptr);
}
}
