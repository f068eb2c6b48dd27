/*
 * Checks how an AssetBundle is read, written, remapped and described by a type tree. StoredBundle
 * writes the same fields from plain vectors, so a test can choose the container order and compare
 * raw bytes. ReadBundle and WriteBundle move a bundle through the binary transfers, and
 * CountingFunctor lists the references that a remap visits. Bundles are destroyed explicitly at
 * the end of each test.
 */
#include <gtest/gtest.h>
#include "UtilityTestSupport.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// The stored layout of a bundle with its container pairs in a chosen order.
struct StoredBundle
{
    std::string name = "bundle";
    std::vector<PPtr<Object>> preloadTable;
    // A vector keeps the pairs as given, including equal paths, where the bundle's own container
    // would sort them.
    std::vector<std::pair<std::string, AssetBundle::AssetInfo>> container;
    AssetBundle::AssetInfo mainAsset;
    std::vector<AssetBundle::ScriptInfo> scripts;
    std::vector<AssetBundle::ClassCompatibility> classes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Fields are read back by position, so their order here must match the bundle's own.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(scripts, "m_ScriptCompatibility");
        transfer.Transfer(classes, "m_ClassCompatibility");
    }
};

// Arguments follow the order of the fields: Info(2, 1, 22) has preload index 2, preload size 1 and
// asset ID 22.
AssetBundle::AssetInfo Info(int preloadIndex, int preloadSize, InstanceID asset)
{
    AssetBundle::AssetInfo info;
    info.preloadIndex = preloadIndex;
    info.preloadSize = preloadSize;
    info.asset.SetInstanceID(asset);
    return info;
}

void ReadBundle(const Bytes& bytes, AssetBundle& bundle)
{
    BlockedBytes source(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    bundle.TransferRead(transfer);
    // The end position must equal the input size, so a field that is skipped or read twice shows
    // up even if the values look right.
    EXPECT_EQ(bytes.size(), transfer.GetCachedReader().EndRead());
}

Bytes WriteBundle(AssetBundle& bundle)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    bundle.TransferWrite(transfer);
    // Writing is completed before the stream's bytes are collected, so the result holds the whole
    // record.
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

// Records each ID in visiting order and returns it unchanged, so the remap leaves the bundle as it
// was.
struct CountingFunctor : GenerateIDFunctor
{
    std::vector<int32_t> seen;
    int32_t GenerateInstanceID(int32_t instanceID, int32_t) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
};
}

// One bundle goes through reading, writing back and remapping, so each later step relies on the
// container order that the read produced.
TEST(AssetBundle, ContainerReadsInByteOrderWithEqualPathsInStoredOrder)
{
    StoredBundle stored;
    stored.preloadTable.resize(3);
    for (int i = 0; i < 3; ++i)
        stored.preloadTable[i].SetInstanceID(100 + 2 * i);
    stored.container = {{"textures/a", Info(0, 2, 20)}, {"textures/B", Info(2, 1, 22)}, {"textures/a", Info(2, 0, 24)}};
    stored.mainAsset = Info(0, 0, 26);
    stored.scripts = {{"Mover", "Game", "Assembly-CSharp.dll", 0xdeadbeef}};
    stored.classes = {{kClassIDTexture2D, 7}};
    const Bytes bytes = WriteRecord(stored);

    AssetBundle* bundle = NewObject<AssetBundle>();
    // An entry from before the read, which must be gone afterwards: reading replaces the container
    // and does not add to it.
    bundle->m_Container.emplace("stale", Info(0, 0, 2));
    ReadBundle(bytes, *bundle);

    std::vector<std::pair<std::string, InstanceID>> order;
    for (const auto& [path, info] : bundle->m_Container)
        order.emplace_back(path, info.asset.GetInstanceID());
    // Upper-case "B" has a lower byte value than "a", so it moves to the front although it was
    // stored second. The two "textures/a" entries keep their stored order, 20 before 24.
    EXPECT_EQ((std::vector<std::pair<std::string, InstanceID>>{{"textures/B", 22}, {"textures/a", 20}, {"textures/a", 24}}), order);
    EXPECT_STREQ("bundle", bundle->GetName());
    EXPECT_EQ(26, bundle->m_MainAsset.asset.GetInstanceID());
    ASSERT_EQ(1u, bundle->m_ScriptCompatibility.size());
    // The value has its top bit set, so it only compares equal here if the hash stays unsigned.
    EXPECT_EQ(0xdeadbeefu, bundle->m_ScriptCompatibility[0].hash);
    EXPECT_EQ("Assembly-CSharp.dll", bundle->m_ScriptCompatibility[0].assemblyName);
    ASSERT_EQ(1u, bundle->m_ClassCompatibility.size());
    EXPECT_EQ(7u, bundle->m_ClassCompatibility[0].second);

    // Written back, the container comes out in its map order.
    stored.container = {{"textures/B", Info(2, 1, 22)}, {"textures/a", Info(0, 2, 20)}, {"textures/a", Info(2, 0, 24)}};
    EXPECT_EQ(WriteRecord(stored), WriteBundle(*bundle));

    // The remap visits every reference: preload table, container, main asset.
    CountingFunctor functor;
    ReferenceRemapTransfer remap(functor, 0, false);
    bundle->TransferRemap(remap);
    // Preload entries give 100, 102 and 104, the container gives 22, 20 and 24 in map order, and
    // the main asset gives 26.
    EXPECT_EQ((std::vector<int32_t>{100, 102, 104, 22, 20, 24, 26}), functor.seen);
    DestroyObjectNow(bundle);
}

TEST(AssetBundle, IsKeptFromUnloadingAndDescribesItselfAtVersionTwo)
{
    AssetBundle* bundle = NewObject<AssetBundle>();
    EXPECT_EQ(kObjectFlagDontUnload, bundle->GetObjectFlags() & kObjectFlagDontUnload);
    EXPECT_TRUE(bundle->SkipsCollectorTraversal());

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, bundle, sizeof(AssetBundle));
    bundle->TransferTypeTree(transfer);
    EXPECT_EQ("AssetBundle", tree.m_Type);
    EXPECT_EQ(2, tree.m_Version);
    // The container is described as a plain "map" even though it accepts equal paths.
    const TypeTree* container = FindInTypeTree(tree, "m_Container");
    ASSERT_NE(nullptr, container);
    EXPECT_EQ("map", container->m_Type);
    // The path passes through the vector's Array and data nodes to reach a field of its element
    // type.
    const TypeTree* hash = FindInTypeTree(tree, "m_ScriptCompatibility.Array.data.hash");
    ASSERT_NE(nullptr, hash);
    EXPECT_EQ("UInt32", hash->m_Type);
    // DestroyObjectNow is needed because DestroyObjectImmediate refuses bundles.
    DestroyObjectNow(bundle);
}
