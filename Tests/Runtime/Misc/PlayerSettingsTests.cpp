/*
 * Checks how player settings are stored, clamped and queried. The storage tests fill a settings
 * object with telling values, write it to bytes and compare offsets, total size, a read-back copy
 * and the generated type tree. The remaining tests set a few fields on a fresh default object and
 * call one query or setter, with the log or the pause hook captured where the effect lies outside
 * the object. The pause hook is shared by the whole process, so the test that sets it must also
 * clear it.
 */
#include <gtest/gtest.h>
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Runtime/Misc/SettingsTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
// Every field with a value of its own, so a field read into another's place shows.
void FillDistinct(PlayerSettings& s)
{
    s.AndroidProfiler = true;
    s.defaultScreenOrientation = 3;
    s.targetDevice = 11;
    s.targetPlatform = 12;
    s.targetResolution = 13;
    s.accelerometerFrequency = 14;
    // The string lengths exercise the padding: "Maker" has 5 bytes and needs 3 more, "Downhill"
    // has 8 and needs none, and "wii" further down has 3 and needs 1.
    s.companyName = "Maker";
    s.productName = "Downhill";
    s.defaultScreenWidth = 15;
    s.defaultScreenHeight = 16;
    s.defaultScreenWidthWeb = 17;
    s.defaultScreenHeightWeb = 18;
    // Both values are the upper ends of the ranges that CheckConsistency allows, so a consistency
    // pass would leave them alone.
    s.m_RenderingPath = 2;
    s.m_ActiveColorSpace = 1;
    s.m_MTRendering = false;
    s.iosShowActivityIndicatorOnLoading = 19;
    s.androidShowActivityIndicatorOnLoading = 20;
    s.displayResolutionDialog = 21;
    s.allowedAutorotateToPortrait = false;
    s.allowedAutorotateToPortraitUpsideDown = true;
    s.allowedAutorotateToLandscapeRight = false;
    s.allowedAutorotateToLandscapeLeft = true;
    s.useOSAutorotation = false;
    s.use32BitDisplayBuffer = true;
    s.use24BitDepthBuffer = true;
    s.defaultIsFullScreen = true;
    s.runInBackground = true;
    s.captureSingleScreen = false;
    s.overrideIPodMusic = true;
    s.usePlayerLog = false;
    s.xboxSkinOnGPU = false;
    s.xboxEnableAvatar = true;
    s.xboxEnableKinect = false;
    s.xboxEnableKinectAutoTracking = true;
    s.xboxEnableSpeech = true;
    s.wiiHio2Usage = 22;
    s.wiiLoadingScreenRectPlacement = 23;
    s.wiiLoadingScreenBackground = ColorRGBAf(0.25F, 0.5F, 0.75F, 0.125F);
    s.wiiLoadingScreenPeriod = 24;
    s.wiiLoadingScreenFileName = "wii";
    s.wiiLoadingScreenRect = Rectf(1, 2, 3, 4);
    s.m_SupportedAspectRatios.m_4_3 = false;
    s.m_SupportedAspectRatios.m_5_4 = true;
    s.m_SupportedAspectRatios.m_16_10 = false;
    s.m_SupportedAspectRatios.m_16_9 = false;
    s.m_SupportedAspectRatios.m_Others = true;
}
}

TEST(PlayerSettingsTests, RecordHasTheStoredFieldOrderAndPadding)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    FillDistinct(*settings);
    const Bytes bytes = WriteObject(*settings);

    struct IntAt { size_t offset; int32_t value; };
    // A string is a 4-byte length, its bytes, then padding to 4. "Maker" has its length at 24 and
    // its bytes from 28 to 32, so the next length is at 36. The float fields are read as raw bits:
    // 0x3F800000 is the rectangle's 1.0F at 144 and 0x40800000 its 4.0F at 156.
    const IntAt ints[] = {
        {4, 3}, {8, 11}, {12, 12}, {16, 13}, {20, 14},
        {24, 5}, {36, 8}, {48, 15}, {52, 16}, {56, 17}, {60, 18}, {64, 2}, {68, 1},
        {76, 19}, {80, 20}, {84, 21},
        {108, 22}, {112, 23}, {132, 24}, {136, 3}, {144, 0x3F800000}, {156, 0x40800000},
    };
    for (const IntAt& expected : ints)
        EXPECT_EQ(Int32At(bytes, expected.offset), expected.value) << "offset " << expected.offset;

    // Bools by row, each run of them padded to 4.
    struct ByteAt { size_t offset; uint8_t value; };
    // Bools can't each have a value of their own, so mixed patterns show a swap of unequal
    // neighbours. The run of seven from 88 ends at 94 and the next starts at 96; the run of ten
    // from 96 ends at 105 and the next integer is at 108.
    const ByteAt flags[] = {
        {0, 1}, {72, 0},
        {88, 0}, {89, 1}, {90, 0}, {91, 1}, {92, 0}, {93, 1}, {94, 1},
        {96, 1}, {97, 1}, {98, 0}, {99, 1}, {100, 0}, {101, 0}, {102, 1}, {103, 0}, {104, 1}, {105, 1},
        {160, 0}, {161, 1}, {162, 0}, {163, 0}, {164, 1},
    };
    for (const ByteAt& expected : flags)
        EXPECT_EQ(bytes[expected.offset], expected.value) << "offset " << expected.offset;
    // The last five bools end at 164, and padding brings the record to 168.
    EXPECT_EQ(bytes.size(), 168u);
}

TEST(PlayerSettingsTests, RoundTripKeepsEveryField)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    FillDistinct(*settings);
    ObjectHandle<PlayerSettings> copy = RoundTrip(*settings);
    // Comparing the bytes covers the stored fields in one go; the checks below name a few members
    // so that a failure is easier to read.
    EXPECT_EQ(WriteObject(*copy), WriteObject(*settings));
    EXPECT_EQ(copy->productName, "Downhill");
    EXPECT_EQ(copy->wiiLoadingScreenRect, Rectf(1, 2, 3, 4));
    EXPECT_TRUE(copy->overrideIPodMusic);
    EXPECT_FALSE(copy->m_SupportedAspectRatios.m_4_3);
    EXPECT_TRUE(copy->m_SupportedAspectRatios.m_Others);
}

TEST(PlayerSettingsTests, DefaultsAndTypeTree)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    // The filled record's 168 bytes less the padded text of its three strings, 8 + 8 + 4, give
    // 148, so by default each string is just its length of zero.
    EXPECT_EQ(WriteObject(*settings).size(), 148u);
    EXPECT_EQ(settings->accelerometerFrequency, 60);
    EXPECT_EQ(settings->wiiLoadingScreenBackground, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(settings->wiiLoadingScreenPeriod, 1000);

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, nullptr, 0);
    settings->TransferTypeTree(transfer);
    EXPECT_EQ(tree.m_Type, "PlayerSettings");
    EXPECT_EQ(tree.m_Version, 2);
    // The tree is searched by stored name, which can differ from the member's name, as with
    // overrideIPodMusic here and m_4_3 below.
    ASSERT_NE(FindInTypeTree(tree, "Override IPod Music"), nullptr);
    const TypeTree* ratios = FindInTypeTree(tree, "m_SupportedAspectRatios");
    ASSERT_NE(ratios, nullptr);
    EXPECT_EQ(ratios->m_Type, "AspectRatios");
    std::vector<std::string> names;
    for (const TypeTree& child : ratios->m_Children)
        names.push_back(child.m_Name);
    EXPECT_EQ(names, (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
}

TEST(PlayerSettingsTests, ConsistencyClampsRenderingPathAndColorSpaceOnly)
{
    struct Case { int renderingPath, colorSpace, expectedPath, expectedSpace; };
    // The rendering path is held to 0..2 and the colour space to 0..1: 7 and 5 become 2 and 1, -3
    // and -1 become 0 and 0, and values in range stay.
    const Case cases[] = {{7, 5, 2, 1}, {-3, -1, 0, 0}, {1, 0, 1, 0}, {2, 1, 2, 1}};
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    // An implausible value in a field that the check must leave alone; it has to survive all four
    // rounds.
    settings->accelerometerFrequency = -4;
    for (const Case& c : cases)
    {
        settings->m_RenderingPath = c.renderingPath;
        settings->m_ActiveColorSpace = c.colorSpace;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_RenderingPath, c.expectedPath);
        EXPECT_EQ(settings->m_ActiveColorSpace, c.expectedSpace);
    }
    EXPECT_EQ(settings->accelerometerFrequency, -4);
}

TEST(PlayerSettingsTests, AutoRotationFlagsByOrientation)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    LogCapture log;
    EXPECT_TRUE(settings->GetAutoRotationAllowed(0));
    EXPECT_FALSE(settings->GetAutoRotationAllowed(1));
    EXPECT_TRUE(settings->GetAutoRotationAllowed(2));
    EXPECT_FALSE(settings->GetAutoRotationAllowed(3));
    // Valid orientations must not log. Taking the entries also empties the capture, so each later
    // round counts its own message.
    EXPECT_TRUE(log.Take().empty());

    // With this flag on as well, an index of 4 pulled back to 3 or of -1 raised to 0 would answer
    // true. The false answers show that such an index is refused, not clamped.
    settings->allowedAutorotateToLandscapeLeft = true;
    for (int outOfRange : {4, -1})
    {
        EXPECT_FALSE(settings->GetAutoRotationAllowed(outOfRange));
        const std::vector<LogCapture::Entry> entries = log.Take();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, "orientation out of range");
        EXPECT_EQ(entries[0].file, "Runtime/Misc/ProjectSettings");
        EXPECT_EQ(entries[0].mode, kLogModeError);
    }
}

TEST(PlayerSettingsTests, StartOrientationAndColorSpace)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    // The mapping is not simply one more than the setting: 2 gives 4 and 3 gives 3. Values outside
    // 0..4 give 0.
    const int expected[][2] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {4, 5}, {9, 0}, {-1, 0}};
    for (const auto& row : expected)
    {
        settings->defaultScreenOrientation = row[0];
        EXPECT_EQ(settings->GetStartScreenOrientation(), row[1]) << row[0];
    }
    // The stored choice counts only when the argument is true; otherwise the answer is 0 even with
    // 1 stored.
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(settings->GetDesiredColorSpace(false), 0);
    EXPECT_EQ(settings->GetDesiredColorSpace(true), 1);
}

namespace
{
// The hook is a plain function with no object to write to, so its calls are collected at file
// level and cleared before use.
std::vector<int> s_PauseCalls;
void RecordPause(int state) { s_PauseCalls.push_back(state); }
}

TEST(PlayerSettingsTests, RunInBackgroundResumesOnlyWhenTurnedOn)
{
    ObjectHandle<PlayerSettings> settings = MakeObject<PlayerSettings>();
    PlayerSettings::SetPlayerPauseHook(&RecordPause);
    s_PauseCalls.clear();
    settings->SetRunInBackground(false);
    EXPECT_TRUE(s_PauseCalls.empty());
    settings->SetRunInBackground(true);
    settings->SetRunInBackground(true);
    settings->SetRunInBackground(false);
    // A vector with the single element 0, not an empty one: of the four calls, just one reaches
    // the hook. Setting true again or going back to false adds nothing.
    EXPECT_EQ(s_PauseCalls, std::vector<int>{0});
    EXPECT_FALSE(settings->GetRunInBackground());
    // The hook outlives this settings object, so it is removed before other tests run.
    PlayerSettings::SetPlayerPauseHook(nullptr);
}
