/*
 * Tests LightmapSettings: its stored byte layout and type tree, the texture ID list built from its
 * lightmaps, and appending with the 254 entry limit. A global environment registers the engine
 * classes once for the whole run, while the fixture gives each test its own graphics device and
 * destroys the objects the test made. Tests set or append lists and then compare the entries with
 * the ID list, which holds three IDs per entry.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/QuietGfxDevice.h"

namespace
{
class LightmapEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterTestClass<LightmapSettings>();
        RegisterTestClass<Texture2D>();
        InitializeClassRegistry();
    }
};

// Registered during static initialization, so it is in place before the tests run. The test
// framework takes ownership of the environment and deletes it.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new LightmapEnvironment);

class LightmapSettingsTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    // Objects live in the global registry, so they are looked up by class and destroyed here to
    // keep one test's objects out of the next. This happens while the device is still set. The
    // device pointer is cleared last because m_Device dies with the fixture.
    void TearDown() override
    {
        for (ClassID classID : {kClassIDLightmapSettings, kClassIDTexture})
        {
            std::vector<Object*> objects;
            FindAllDerivedObjectPointers(classID, &objects, false);
            for (Object* object : objects)
                DestroyAndFreeObject(object);
        }
        SetGfxDevice(nullptr);
    }

    Texture2D* MakeTexture() { return NewObject<Texture2D>("lightmap"); }

    // Builds a list of identical entries whose indirect map stays unset. A null texture gives
    // entries that are present but empty.
    static LightmapSettings::Lightmaps Entries(int count, Texture2D* texture)
    {
        LightmapData data;
        data.m_Lightmap = texture;
        return LightmapSettings::Lightmaps(count, data);
    }

    QuietGfxDevice m_Device;
};

TypeTree TypeTreeOf(Object& object)
{
    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    object.TransferTypeTree(transfer);
    return tree;
}

// Body bytes of a settings object (no game-manager fields): probes, the list, mode, colour space, flag.
Bytes SettingsBytes(int32_t probes, const std::vector<std::pair<int32_t, int32_t>>& maps, int32_t mode, int32_t colorSpace, uint8_t dual)
{
    Bytes bytes = Concat({LittleEndian(probes), LittleEndian(int32_t(0)), LittleEndian(int32_t(maps.size()))});
    for (const auto& [direct, indirect] : maps)
        bytes = Concat({bytes, LittleEndian(direct), LittleEndian(int32_t(0)), LittleEndian(indirect), LittleEndian(int32_t(0))});
    return Concat({bytes, LittleEndian(mode), LittleEndian(colorSpace), Bytes{dual, 0, 0, 0}});
}
}

TEST_F(LightmapSettingsTest, StoredFieldsRoundTripByteForByte)
{
    const Bytes stored = SettingsBytes(7, {{3, 5}, {9, 0}}, 2, 1, 1);
    LightmapSettings* settings = NewObject<LightmapSettings>();
    // The IDs are plain numbers for which this test creates no objects. Reading must keep them as
    // they are, or writing the object back could not reproduce the same bytes.
    EXPECT_EQ(ReadObjectFields(stored, *settings), stored.size());
    EXPECT_EQ(settings->GetLightmapCount(), 2);
    EXPECT_EQ(settings->GetLightmaps()[0].m_IndirectLightmap.GetInstanceID(), 5);
    EXPECT_EQ(settings->GetLightmapsMode(), 2);
    EXPECT_EQ(settings->GetBakedColorSpace(), 1);
    EXPECT_TRUE(settings->GetUseDualLightmapsInForward());
    EXPECT_EQ(WriteObjectFields(*settings), stored);

    const TypeTree tree = TypeTreeOf(*settings);
    const TypeTree* lightmaps = FindInTypeTree(tree, "m_Lightmaps");
    ASSERT_NE(lightmaps, nullptr);
    EXPECT_EQ(FindInTypeTree(tree, "m_LightProbes")->m_Type, "PPtr<LightProbes>");
    EXPECT_EQ(lightmaps->m_Type, "vector");
    // A vector's first child is its array node, and the last child of that node describes the
    // element.
    EXPECT_EQ(lightmaps->m_Children.front().m_Children.back().m_Type, "LightmapData");
}

TEST_F(LightmapSettingsTest, FreshSettingsAndTextureIDsWithAMissingMap)
{
    LightmapSettings* settings = NewObject<LightmapSettings>();
    EXPECT_EQ(settings->GetLightmapsMode(), 1);
    EXPECT_EQ(settings->GetLightmapCount(), 0);
    EXPECT_EQ(settings->GetLightProbes(), nullptr);

    Texture2D* direct = MakeTexture();
    Texture2D* gone = MakeTexture();
    LightmapData data;
    data.m_Lightmap = direct;
    data.m_IndirectLightmap = gone;
    // Destroyed after the entry refers to it but before the IDs are built, so the reference no
    // longer resolves and its slot must come out as 0.
    DestroyAndFreeObject(gone);
    settings->SetLightmaps({data});
    ASSERT_EQ(settings->GetLightmapTextureIDCount(), 1);
    EXPECT_NE(direct->GetTextureID(), 0);
    EXPECT_EQ(settings->GetLightmapTextureIDs(), (std::vector<int>{direct->GetTextureID(), 0, 0}));
}

TEST_F(LightmapSettingsTest, AppendPastTheLimitCopiesWhatFitsAndKeepsEmptyEntries)
{
    Texture2D* texture = MakeTexture();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->SetLightmaps(Entries(250, texture));
    LogCapture log;
    settings->AppendLightmaps(Entries(10, texture));
    // The list still grows by all ten entries, so indices counted on by the caller remain valid.
    // Only 254 - 250 = 4 are filled, at 250 to 253, and 254 to 259 stay empty.
    ASSERT_EQ(settings->GetLightmapCount(), 260);
    EXPECT_EQ(settings->GetLightmapTextureIDCount(), 260);
    EXPECT_EQ(settings->GetLightmaps()[253].m_Lightmap.GetInstanceID(), texture->GetInstanceID());
    for (int i = 254; i < 260; ++i)
        EXPECT_TRUE(settings->GetLightmaps()[i].m_Lightmap.IsNull()) << i;
    // Entry 254 starts at ID index 254 * 3, and being empty it contributes 0.
    EXPECT_EQ(settings->GetLightmapTextureIDs()[254 * 3], 0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 4 lightmaps. "
                                 "Objects that use lightmaps past that limit won't get proper lightmaps.");

    // Already past the limit: nothing is copied and the count reported is 0, never negative.
    settings->AppendLightmaps(Entries(1, texture));
    ASSERT_EQ(settings->GetLightmapCount(), 261);
    EXPECT_TRUE(settings->GetLightmaps()[260].m_Lightmap.IsNull());
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_NE(log.Messages()[1].find("Can't append 1 lightmaps, since that would exceed the 254 lightmaps limit. Appending only 0 lightmaps."),
        std::string::npos);
}

TEST_F(LightmapSettingsTest, AppendingAnEmptyListOnlyRebuildsTheIDs)
{
    Texture2D* texture = MakeTexture();
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->SetLightmaps(Entries(2, texture));
    DestroyAndFreeObject(texture);
    LogCapture log;
    // The IDs were built while the texture was alive. An empty append must still rebuild them,
    // which turns all 2 * 3 slots to 0, and must not log anything.
    settings->AppendLightmaps({});
    EXPECT_EQ(settings->GetLightmapCount(), 2);
    EXPECT_EQ(settings->GetLightmapTextureIDs(), std::vector<int>(6, 0));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(LightmapSettingsTest, LevelLoadingServicesAppendTheLoadedLevelsLightmaps)
{
    Texture2D* texture = MakeTexture();
    LightmapSettings* scene = NewObject<LightmapSettings>();
    LightmapSettings* loaded = NewObject<LightmapSettings>();
    scene->SetLightmaps(Entries(1, nullptr));
    loaded->SetLightmaps(Entries(2, texture));
    EXPECT_EQ(GetLightmapCountOfSettings(*loaded), 2);
    AppendLightmapsOfLoadedLevel(*scene, *loaded);
    ASSERT_EQ(scene->GetLightmapCount(), 3);
    // Index 3 is the first slot of entry 1, the first one appended after the scene's own empty
    // entry.
    EXPECT_EQ(scene->GetLightmapTextureIDs()[3], texture->GetTextureID());
    // An object of another class counts as having no lightmaps.
    EXPECT_EQ(GetLightmapCountOfSettings(*texture), 0);
}
