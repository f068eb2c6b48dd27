/*
 * Checks how tag and layer names map to numbers, for the built-in names and for names read from
 * stored data, and how the manager describes its fields in a type tree. StoredNames mirrors the
 * stored layout, so tests can build input bytes and decode output without going through TagManager
 * on both sides. Temporary managers do the reading and writing, while the free lookup functions
 * show the result. The names outlive those managers as shared state, which is why the fixture
 * restores the defaults after each test.
 */
#include <gtest/gtest.h>
#include "SceneTestSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// The stored form: the tag list, then 32 layer names.
struct StoredNames
{
    std::vector<std::string> tags;
    std::string layers[kNumLayers];
    template<class T> void Transfer(T& transfer)
    {
        // The order must match the manager's: tags first, then the layers by index. The layers all
        // share one name here, unlike the manager's type tree, so position tells them apart.
        transfer.Transfer(tags, "tags");
        for (std::string& layer : layers)
            transfer.Transfer(layer, "layer");
    }
};

// Keys of layers index the array directly and must lie in 0 to 31. Layers not listed are stored as
// empty names.
Bytes StoredTagManager(const std::vector<std::string>& tags, const std::map<int, std::string>& layers)
{
    StoredNames stored;
    stored.tags = tags;
    for (const auto& layer : layers)
        stored.layers[layer.first] = layer.second;
    return WriteRecord(stored);
}

// A newly made manager can write the tags an earlier one read, because the names are not held in
// the manager object.
std::vector<std::string> WrittenTags()
{
    TagManager manager(kMemBaseObject, kCreationModeNormal);
    const Bytes bytes = WriteRecord(manager);
    StoredNames read;
    ReadRecord(bytes, read);
    return read.tags;
}

void ReadTagManager(const Bytes& bytes)
{
    TagManager manager(kMemBaseObject, kCreationModeNormal);
    ReadRecord(bytes, manager);
}

class TagManagerTests : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends the test early, so changed names do not leak into the next
    // test.
    ~TagManagerTests() override { RegisterDefaultTagsAndLayers(); }
};
}

TEST_F(TagManagerTests, BuiltinLookups)
{
    RegisterDefaultTagsAndLayers();
    EXPECT_EQ(StringToTag("Player"), 6);
    EXPECT_EQ(StringToTag("GameController"), 7);
    EXPECT_EQ(StringToTag("Untagged"), 0);
    EXPECT_EQ(StringToTag("Nonexistent"), -1);
    EXPECT_EQ(TagToString(5), "MainCamera");
    EXPECT_EQ(TagToString(4), "");
    EXPECT_EQ(LayerToName(4), "Water");
    EXPECT_EQ(LayerToName(2), "Ignore Raycast");
    EXPECT_EQ(LayerToName(3), "");

    LogCapture log;
    // 32 is one past the last layer. Unlike the unnamed layer 3, it also logs an error.
    EXPECT_EQ(LayerToName(32), "");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Layer index out of bounds");
    EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
}

TEST_F(TagManagerTests, ReadingAndWritingTheStoredNames)
{
    struct StoredCase
    {
        const char* name;
        std::vector<std::string> storedTags;
        std::map<std::string, int> expectedTags;
        std::vector<std::string> writtenTags;
        std::vector<std::string> reports;
    };
    // Written lists end in exactly one empty name: {"A", "B"} gains one, {"A", ""} stays as it is,
    // and an empty list becomes {""}.
    const StoredCase cases[] = {
        {"two user tags", {"A", "B"}, {{"A", 20000}, {"B", 20001}}, {"A", "B", ""}, {}},
        {"trailing empty name is kept, not doubled", {"A", ""}, {{"A", 20000}}, {"A", ""}, {}},
        {"no user tags", {}, {{"Player", 6}}, {""}, {}},
        {"a built-in name", {"X", "Player"}, {{"Player", 6}, {"X", 20000}}, {"X", "Player", ""},
         {"Default GameObject Tag: Player already registered"}},
    };
    for (const StoredCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ReadTagManager(StoredTagManager(c.storedTags, {}));
        for (const auto& tag : c.expectedTags)
            EXPECT_EQ(StringToTag(tag.first), tag.second) << tag.first;
        // User tags are numbered 20000 plus their position. In the last case 20001 still reads
        // back as "Player", while looking up "Player" keeps giving the built-in 6.
        for (size_t i = 0; i < c.storedTags.size(); ++i)
            EXPECT_EQ(TagToString(uint32_t(20000 + i)), c.storedTags[i]);
        EXPECT_EQ(WrittenTags(), c.writtenTags);
        EXPECT_EQ(log.Messages(), c.reports);
        for (const LoggedEntry& entry : log.Entries())
        {
            EXPECT_EQ(entry.file, "Runtime/BaseClasses/Tags");
            EXPECT_EQ(entry.mode, kLogModeScriptCreation);
        }
    }
}

TEST_F(TagManagerTests, OnlyUserLayersAreTakenFromTheFile)
{
    // Indices 0 and 4 are built-in layers and keep their names; 9 and 31 are user layers and take
    // the stored ones.
    ReadTagManager(StoredTagManager({}, {{0, "Renamed"}, {4, "NotWater"}, {9, "Skiers"}, {31, "Last"}}));
    EXPECT_EQ(LayerToName(0), "Default");
    EXPECT_EQ(LayerToName(4), "Water");
    EXPECT_EQ(LayerToName(9), "Skiers");
    EXPECT_EQ(LayerToName(31), "Last");
    EXPECT_EQ(LayerToName(8), "");

    // Reading again starts from the built-ins: earlier user names are gone.
    ReadTagManager(StoredTagManager({"A"}, {}));
    EXPECT_EQ(LayerToName(9), "");
}

TEST_F(TagManagerTests, TypeTreeNamesTheLayerFields)
{
    TagManager manager(kMemBaseObject, kCreationModeNormal);
    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    manager.TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Type, "TagManager");
    // One tag list plus 32 layers. This is an ASSERT because the iterator steps below need that
    // many children.
    ASSERT_EQ(tree.m_Children.size(), 33u);
    auto child = tree.m_Children.begin();
    EXPECT_EQ(child->m_Name, "tags");
    EXPECT_EQ(child->m_MetaFlag & 0x800, 0x800);
    // The tag list is child 0, so layer n is child n + 1: child 8 is layer 7, the last built-in
    // one, and the next child is the first user layer.
    std::advance(child, 8);
    EXPECT_EQ(child->m_Name, "Builtin Layer 7");
    EXPECT_EQ(child->m_MetaFlag & 16, 16);
    ++child;
    EXPECT_EQ(child->m_Name, "User Layer 8");
    EXPECT_EQ(child->m_MetaFlag & 16, 0);
}
