/*
 * Covers how build settings turn a list of scene paths into level file names and short names, and
 * how they are stored. WakeUp derives the names from the list, so it has to run after the levels
 * are set or loaded and before they are looked up. The serialized bytes are checked at fixed
 * offsets, then read into a second object.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/Word.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"

TEST(BuildSettingsTests, WakeUpNamesTheLevelFiles)
{
    ObjectHandle<BuildSettings> settings = MakeObject<BuildSettings>();
    settings->levels = {"Scenes/Menu.scene", "Scenes/Race.scene", "Bonus", "a.b/c"};
    settings->WakeUp(kWakeUpLoadedOnMainThread);

    struct Row { int index; const char* fileName; const char* shortName; };
    // The first level lives in mainData, so level i after it is file level(i - 1). Short names
    // drop the folder and the extension; in "a.b/c" the dot belongs to the folder and cuts
    // nothing. Indices outside the list give empty strings.
    const Row rows[] = {
        {0, "mainData", "Menu"}, {1, "level0", "Race"}, {2, "level1", "Bonus"}, {3, "level2", "c"},
        {-1, "", ""}, {4, "", ""},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(settings->GetLevelFileName(row.index), row.fileName) << row.index;
        EXPECT_EQ(settings->GetLevelName(row.index), row.shortName) << row.index;
    }
    // Lookup ignores case but matches the short name alone, so a name that still has its extension
    // or folder is not found.
    EXPECT_EQ(settings->GetLevelIndexByName("RACE"), 1);
    EXPECT_EQ(settings->GetLevelIndexByName("menu"), 0);
    EXPECT_EQ(settings->GetLevelIndexByName("Race.scene"), -1);
    EXPECT_EQ(settings->GetLevelIndexByName("Scenes/Race"), -1);
    EXPECT_EQ(settings->GetLevelCount(), 4);
}

TEST(BuildSettingsTests, EmptyBuildHasOneLevelInMainData)
{
    ObjectHandle<BuildSettings> settings = MakeObject<BuildSettings>();
    settings->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(settings->GetLevelCount(), 1);
    EXPECT_EQ(settings->GetLevelFileName(0), "mainData");
    EXPECT_EQ(settings->GetLevelName(0), "");
    EXPECT_EQ(settings->GetLevelIndexByName(""), 0);
}

TEST(BuildSettingsTests, RoundTripAndVersionNumber)
{
    ObjectHandle<BuildSettings> settings = MakeObject<BuildSettings>();
    EXPECT_EQ(settings->m_Version, "1.6.0");
    EXPECT_EQ(settings->GetBuildVersionNumber(), VersionStringToNumber("1.6.0"));
    EXPECT_TRUE(settings->enableDynamicBatching);
    EXPECT_TRUE(settings->isDebugBuild);

    settings->levels = {"Scenes/Menu.scene", "Scenes/Race.scene"};
    settings->enableDynamicBatching = false;
    settings->m_Version = "3.5.1f2";
    // The larger key is inserted first, so the byte checks below can tell key order from insertion
    // order.
    settings->runtimeClassHashes = {{129, 0xDEADBEEFu}, {1, 7u}};
    const Bytes bytes = WriteObject(*settings);
    // levels: count, two strings of 17 bytes padded to 20 each; two bools padded; the version; the map.
    EXPECT_EQ(bytes.size(), 4u + 2u * (4u + 20u) + 4u + (4u + 8u) + 4u + 2u * 8u);
    // Offsets follow from the layout: the strings fill 4 to 52, the two bools sit at 52 and 53,
    // padding runs to 56, and the version has its length at 56 and text at 60. The map count is
    // then at 68, its pairs at 72 and 80, and the end at 88.
    EXPECT_EQ(Int32At(bytes, 0), 2);
    EXPECT_EQ(bytes[52], 0);
    EXPECT_EQ(bytes[53], 1);
    EXPECT_EQ(Int32At(bytes, 56), 7);
    // Map pairs in key order.
    EXPECT_EQ(Int32At(bytes, 72), 1);
    EXPECT_EQ(Int32At(bytes, 80), 129);

    ObjectHandle<BuildSettings> copy = RoundTrip(*settings);
    copy->WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_EQ(copy->levels, settings->levels);
    EXPECT_FALSE(copy->enableDynamicBatching);
    EXPECT_EQ(copy->runtimeClassHashes, settings->runtimeClassHashes);
    EXPECT_EQ(copy->GetBuildVersionNumber(), VersionStringToNumber("3.5.1f2"));
    EXPECT_EQ(copy->GetLevelFileName(1), "level0");
}
