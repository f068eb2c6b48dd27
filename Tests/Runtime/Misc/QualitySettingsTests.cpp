/*
 * Checks the quality levels: their defaults, stored form, clamping, the level chosen on wake-up
 * and the values handed to the rest of the engine. The fixture points the user defaults at a file
 * in a temporary folder and installs a recording target, so a stored preference comes from the
 * test itself and applied values can be read back as strings. Most tests start from an object with
 * the six default levels, change a level or the current index, and then call the consistency
 * check, wake-up or apply step. The target is shared through a static setter and has to be removed
 * before the fixture goes away.
 */
#include <gtest/gtest.h>
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Platform/UserDefaultsTestSupport.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

namespace
{
// Floats are compared exactly, since the tests expect them to be stored and copied unchanged. A
// new setting must be added here as well, or the default and round-trip tests will not notice it.
bool SameLevel(const QualitySetting& a, const QualitySetting& b)
{
    return a.name == b.name && a.pixelLightCount == b.pixelLightCount && a.shadows == b.shadows && a.shadowResolution == b.shadowResolution
        && a.shadowProjection == b.shadowProjection && a.shadowCascades == b.shadowCascades && a.shadowDistance == b.shadowDistance
        && a.blendWeights == b.blendWeights && a.textureQuality == b.textureQuality && a.anisotropicTextures == b.anisotropicTextures
        && a.antiAliasing == b.antiAliasing && a.softParticles == b.softParticles && a.softVegetation == b.softVegetation
        && a.vSyncCount == b.vSyncCount && a.lodBias == b.lodBias && a.maximumLODLevel == b.maximumLODLevel;
}

// Turns each setter call into a string, which lets a test check both values and order. Floats are
// written with six decimals, so a bias of 1.5 reads "bias 1.500000".
class RecordingTargets : public QualitySettingsTargets
{
public:
    void SetAnisotropicTextureLimit(int value) override { calls.push_back("aniso " + std::to_string(value)); }
    void SetMasterTextureLimit(int value) override { calls.push_back("texture " + std::to_string(value)); }
    bool HasLODGroupManager() override { return hasLODGroupManager; }
    void SetLODBias(float bias) override { calls.push_back("bias " + std::to_string(bias)); }
    void SetMaximumLODLevel(int level) override { calls.push_back("maxlod " + std::to_string(level)); }

    // When false, the LOD bias and maximum LOD level are expected not to be sent at all.
    bool hasLODGroupManager = true;
    std::vector<std::string> calls;
};

class QualitySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetStandardUserDefaultsPath(m_Folder.File("prefs"));
        QualitySettings::SetTargets(&m_Targets);
    }
    // The settings class keeps a pointer to a member of this fixture, so it is cleared while that
    // member still exists.
    void TearDown() override { QualitySettings::SetTargets(nullptr); }

    TemporaryFolder m_Folder;
    RecordingTargets m_Targets;
};
}

TEST_F(QualitySettingsTest, DefaultsAreTheSixLevelsWithGoodCurrent)
{
    ObjectHandle<QualitySettings> settings = MakeObject<QualitySettings>();
    // name, pixel lights, shadows, resolution, projection, cascades, distance, blend weights,
    // texture quality, anisotropic, anti-aliasing, soft particles, soft vegetation, vsync, LOD bias, max LOD
    const QualitySetting expected[] = {
        {"Fastest", 0, 0, 0, 1, 1, 15, 1, 1, 0, 0, false, false, 0, 0.3F, 0},
        {"Fast", 0, 0, 0, 1, 1, 20, 2, 0, 0, 0, false, false, 0, 0.4F, 0},
        {"Simple", 1, 1, 0, 1, 1, 20, 2, 0, 1, 0, false, false, 0, 0.7F, 0},
        {"Good", 2, 2, 1, 1, 2, 40, 2, 0, 1, 0, false, true, 1, 1.0F, 0},
        {"Beautiful", 3, 2, 2, 1, 2, 70, 4, 0, 2, 2, true, true, 1, 1.5F, 0},
        {"Fantastic", 4, 2, 2, 1, 4, 150, 4, 0, 2, 2, true, true, 1, 2.0F, 0},
    };
    // Stops the test here on a wrong count, because the loop below indexes six levels.
    ASSERT_EQ(settings->GetLevels().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(SameLevel(settings->GetLevels()[i], expected[i])) << expected[i].name;
    EXPECT_EQ(settings->GetCurrentIndex(), 3);
    // The getter reads the current level: index 3 is "Good", with a distance of 40.
    EXPECT_EQ(settings->GetShadowDistance(), 40.0F);
}

TEST_F(QualitySettingsTest, RoundTripAndTypeTree)
{
    ObjectHandle<QualitySettings> settings = MakeObject<QualitySettings>();
    settings->SetCurrentIndex(4);
    settings->SetStrippedMaximumLODLevel(2);
    // Changes a level that isn't the current one, so the copy must carry the whole list.
    settings->GetLevels()[1].name = "Renamed";
    settings->GetLevels()[1].softVegetation = true;
    ObjectHandle<QualitySettings> copy = RoundTrip(*settings);
    EXPECT_EQ(copy->GetCurrentIndex(), 4);
    EXPECT_EQ(copy->GetStrippedMaximumLODLevel(), 2);
    ASSERT_EQ(copy->GetLevels().size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(SameLevel(copy->GetLevels()[i], settings->GetLevels()[i])) << i;

    // One level: name (4 + "Good" 4), 9 ints and a float (40), two bools padded (4), int, float, int (12).
    ObjectHandle<QualitySettings> single = MakeObject<QualitySettings>();
    single->GetLevels().resize(1);
    single->GetLevels()[0] = QualitySettings::GetDefaultLevel(3);
    // The level takes 8 + 40 + 4 + 12 = 64 bytes. The other three fours are the current index, the
    // element count of the list and the stripped LOD level, which makes 76.
    EXPECT_EQ(WriteObject(*single).size(), 4u + 4u + 8u + 40u + 4u + 12u + 4u);

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    settings->TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Version, 5);
    EXPECT_EQ(FindInTypeTree(tree, "m_CurrentQuality")->m_MetaFlag & 2048, 2048);
    EXPECT_EQ(FindInTypeTree(tree, "m_StrippedMaximumLODLevel")->m_MetaFlag & 2048, 0);
    const TypeTree* level = FindInTypeTree(tree, "m_QualitySettings.Array.data");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_Type, "QualitySetting");
    EXPECT_EQ(level->m_Version, 2);
    // 2049 is 2048 + 1, so this asks for both bits at once; softParticles below must lack the
    // lower one.
    EXPECT_EQ(FindInTypeTree(tree, "m_QualitySettings.Array.data.softVegetation")->m_MetaFlag & 2049, 2049);
    EXPECT_EQ(FindInTypeTree(tree, "m_QualitySettings.Array.data.softParticles")->m_MetaFlag & 1, 0);
}

TEST_F(QualitySettingsTest, ConsistencyOfAnEmptyListGivesOneGoodLevel)
{
    // Created directly because MakeObject would fill in the six default levels, and this test
    // needs an empty list.
    ObjectHandle<QualitySettings> settings(static_cast<QualitySettings*>(CreateObjectOfClass(kClassIDQualitySettings, kInstanceIDNone, kMemBaseObject, kCreationModeNormal)));
    AssignNewInstanceID(settings.get());
    // Far beyond the single level that the check adds, so the index has to come down to 0.
    settings->SetCurrentIndex(7);
    settings->CheckConsistency();
    ASSERT_EQ(settings->GetLevels().size(), 1u);
    EXPECT_TRUE(SameLevel(settings->GetLevels()[0], QualitySettings::GetDefaultLevel(3)));
    EXPECT_EQ(settings->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, ConsistencyClampsEveryKnob)
{
    struct Case { const char* field; int QualitySetting::*member; int input; int expected; };
    // Most knobs are held to a plain range. Cascades, anti-aliasing and blend weights take only
    // certain steps and go down to the next lower one: 3 cascades become 2 and 9 become 4, while
    // anti-aliasing of 5 becomes 4. Below the lowest step they are raised to it, so 0 blend
    // weights become 1.
    const Case cases[] = {
        {"pixelLightCount", &QualitySetting::pixelLightCount, -2, 0},
        {"shadows", &QualitySetting::shadows, 3, 2}, {"shadows", &QualitySetting::shadows, -1, 0},
        {"shadowResolution", &QualitySetting::shadowResolution, 4, 3},
        {"shadowProjection", &QualitySetting::shadowProjection, 2, 1},
        {"shadowCascades", &QualitySetting::shadowCascades, 0, 1}, {"shadowCascades", &QualitySetting::shadowCascades, 3, 2},
        {"shadowCascades", &QualitySetting::shadowCascades, 9, 4},
        {"antiAliasing", &QualitySetting::antiAliasing, 1, 0}, {"antiAliasing", &QualitySetting::antiAliasing, 3, 2},
        {"antiAliasing", &QualitySetting::antiAliasing, 5, 4}, {"antiAliasing", &QualitySetting::antiAliasing, 9, 8},
        {"antiAliasing", &QualitySetting::antiAliasing, -4, 0},
        {"blendWeights", &QualitySetting::blendWeights, 0, 1}, {"blendWeights", &QualitySetting::blendWeights, 3, 2},
        {"blendWeights", &QualitySetting::blendWeights, 7, 4}, {"blendWeights", &QualitySetting::blendWeights, 4, 4},
        {"textureQuality", &QualitySetting::textureQuality, 5, 3},
        {"anisotropicTextures", &QualitySetting::anisotropicTextures, -1, 0},
        {"vSyncCount", &QualitySetting::vSyncCount, 3, 2},
        {"maximumLODLevel", &QualitySetting::maximumLODLevel, 8, 7}, {"maximumLODLevel", &QualitySetting::maximumLODLevel, -1, 0},
    };
    ObjectHandle<QualitySettings> settings = MakeObject<QualitySettings>();
    for (const Case& c : cases)
    {
        QualitySetting& level = settings->GetLevels()[0];
        // Starts each case from a full default level, so values from the case before can't affect
        // the result.
        level = QualitySettings::GetDefaultLevel(0);
        level.*c.member = c.input;
        settings->CheckConsistency();
        EXPECT_EQ(level.*c.member, c.expected) << c.field << " " << c.input;
    }

    // The two float knobs don't fit the table of integer members, so they are checked by hand.
    QualitySetting& level = settings->GetLevels()[0];
    level.shadowDistance = -1.0F;
    level.lodBias = -0.5F;
    settings->CheckConsistency();
    EXPECT_EQ(level.shadowDistance, 0.0F);
    EXPECT_EQ(level.lodBias, 0.0F);
    // NaN compares false with everything, so a test for "less than 0" alone would let it through;
    // it must end up as 0 too.
    level.lodBias = std::numeric_limits<float>::quiet_NaN();
    settings->CheckConsistency();
    EXPECT_EQ(level.lodBias, 0.0F);
}

TEST_F(QualitySettingsTest, WakeUpTakesTheStoredPreferenceClamped)
{
    struct Case { bool stored; int preference; int expected; };
    // Without a stored preference the default index 3 stays. With one, it is clamped to the six
    // levels: -5 gives 0, 99 gives 5, and 1 is taken as it is.
    const Case cases[] = {{false, 0, 3}, {true, -5, 0}, {true, 99, 5}, {true, 1, 1}};
    for (const Case& c : cases)
    {
        // A separate file for each case, so a preference stored in one round isn't found in the
        // next.
        SetStandardUserDefaultsPath(m_Folder.File("prefs" + std::to_string(c.preference) + (c.stored ? "s" : "")));
        if (c.stored)
            PlayerPrefs::SetInt("CorvidGraphicsQuality", c.preference);
        ObjectHandle<QualitySettings> settings = MakeObject<QualitySettings>();
        settings->WakeUp(kWakeUpLoadedOnMainThread);
        EXPECT_EQ(settings->GetCurrentIndex(), c.expected) << c.preference;
        // Waking up also applies the chosen level, not just selects it.
        EXPECT_FALSE(m_Targets.calls.empty());
        m_Targets.calls.clear();
    }
}

TEST_F(QualitySettingsTest, ApplyUsesTheStrippedLODFloor)
{
    ObjectHandle<QualitySettings> settings = MakeObject<QualitySettings>();
    settings->SetCurrentIndex(4);
    settings->SetStrippedMaximumLODLevel(2);
    settings->ApplySettings();
    // Level 4 has a maximum LOD level of 0, but the stripped level is 2, so the higher value 2 is
    // sent. With 5 in the level itself, as further down, 5 wins.
    EXPECT_EQ(m_Targets.calls, (std::vector<std::string>{"aniso 2", "texture 0", "bias 1.500000", "maxlod 2"}));

    m_Targets.calls.clear();
    // Without a LOD group manager, only the two texture calls may remain.
    m_Targets.hasLODGroupManager = false;
    settings->GetLevels()[4].maximumLODLevel = 5;
    settings->ApplySettings();
    EXPECT_EQ(m_Targets.calls, (std::vector<std::string>{"aniso 2", "texture 0"}));
    m_Targets.hasLODGroupManager = true;
    m_Targets.calls.clear();
    settings->ApplySettings();
    EXPECT_EQ(m_Targets.calls.back(), "maxlod 5");
}
