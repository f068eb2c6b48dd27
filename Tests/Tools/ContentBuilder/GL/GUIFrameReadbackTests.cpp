/*
 * Plays a probe scene once for the whole fixture and samples fixed pixel coordinates of the
 * captured frame. SetUpTestSuite fills the shared static frame, then SetUp checks its size before
 * each test and takes the background colour from a spot near the bottom right corner. The tests
 * compare against that colour and the skin's button face. The last test stands outside the
 * fixture: it plays the probe twice more, once per GL ES API, and compares the two frames by
 * region.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// Controls of the default skin drawn by a probe behaviour; the third frame is read back.
namespace
{
const int kWidth = 960;
const int kHeight = 640;

class GUIFrameReadback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string output;
        ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUIFrameProbe.cs", "GUIFrame.scene", "", 3}, s_Frame, output));
    }

    void SetUp() override
    {
        // At does not check bounds, so the size must hold before the first pixel is read; a failed
        // assertion here also keeps the test body from running.
        ASSERT_EQ(s_Frame.width, kWidth);
        ASSERT_EQ(s_Frame.height, kHeight);
        background = s_Frame.At(900, 600);
    }

    static GUIProbeFrame s_Frame;
    GUIProbePixel background{};
};

GUIProbeFrame GUIFrameReadback::s_Frame;
}

TEST_F(GUIFrameReadback, ALabelsTextInksOnlyItsRectangle)
{
    int ink = 0;
    for (int y = 40; y < 80; ++y)
        for (int x = 40; x < 440; ++x)
            ink += s_Frame.At(x, y).r > background.r + 60 ? 1 : 0;
    EXPECT_GT(ink, 200) << "the label's glyphs in the skin's light text colour";
    // The band below the label is sampled on a 13 by 7 pixel grid, not in full.
    for (int y = 90; y < 190; y += 7)
        for (int x = 0; x < kWidth; x += 13)
            ASSERT_TRUE(IsPixel(s_Frame.At(x, y), background)) << x << ", " << y;
}

TEST_F(GUIFrameReadback, APushButtonDrawsTheSkinsImageNineSlicedWithItsText)
{
    EXPECT_TRUE(IsPixel(s_Frame.At(60, 260), kSkinButtonFace)) << "the face";
    EXPECT_TRUE(IsPixel(s_Frame.At(330, 210), kSkinButtonFace)) << "the face near a corner";
    const GUIProbePixel outline = s_Frame.At(40, 240);
    EXPECT_LT(outline.r + outline.g + outline.b, kSkinButtonFace.r + kSkinButtonFace.g + kSkinButtonFace.b) << "the outline is darker";
    EXPECT_TRUE(IsPixel(s_Frame.At(39, 240), background)) << "left of the button";
    EXPECT_TRUE(IsPixel(s_Frame.At(341, 240), background)) << "right of the button";
    int ink = 0;
    for (int y = 225; y < 255; ++y)
        for (int x = 150; x < 230; ++x)
            ink += s_Frame.At(x, y).r > kSkinButtonFace.r + 60 ? 1 : 0;
    EXPECT_GT(ink, 50) << "the centred text";
}

TEST_F(GUIFrameReadback, ADisabledButtonIsDrawnAtHalfAlpha)
{
    // Half alpha over the background is the mean of the two colours; the wider tolerance of 8
    // leaves room for rounding.
    const GUIProbePixel half{(background.r + kSkinButtonFace.r) / 2, (background.g + kSkinButtonFace.g) / 2, (background.b + kSkinButtonFace.b) / 2};
    EXPECT_TRUE(IsPixel(s_Frame.At(420, 265), half, 8));
}

TEST_F(GUIFrameReadback, AButtonUnderAScaledMatrixCoversTwiceItsRectangle)
{
    EXPECT_TRUE(IsPixel(s_Frame.At(660, 380), kSkinButtonFace)) << "inside (640, 320, 200, 80)";
    EXPECT_TRUE(IsPixel(s_Frame.At(830, 330), kSkinButtonFace)) << "near its far corner";
    EXPECT_TRUE(IsPixel(s_Frame.At(636, 360), background)) << "left of it";
    EXPECT_TRUE(IsPixel(s_Frame.At(740, 405), background)) << "below it";
    // Halving (640, 320, 200, 80) gives (320, 160, 100, 40), which contains this point.
    EXPECT_TRUE(IsPixel(s_Frame.At(330, 170), background)) << "nothing where the unscaled rectangle lies";
}

namespace
{
// The same probe played through the ES 1.1 device, compared with the ES 2.0 frame in RGB
// (alpha blends with the colour factors on ES 1.1).
TEST(GUIFrameReadbackES11, EachControlLooksAsOnTheES20Device)
{
    GUIProbeFrame es20, es11;
    std::string output;
    ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUIFrameProbe.cs", "GUIFrame.scene", "", 3, 2}, es20, output));
    // RunCommand appends, so without this the search below would also see the first run's log.
    output.clear();
    ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUIFrameProbe.cs", "GUIFrame.scene", "", 3, 1}, es11, output));
    // Shows that the second run really used the other device, as otherwise the comparison would
    // prove nothing.
    EXPECT_NE(output.find("Creating OpenGLES1.x graphics device"), std::string::npos) << output;
    ASSERT_EQ(es11.width, es20.width);
    ASSERT_EQ(es11.height, es20.height);
    const struct
    {
        const char* name;
        int x0, y0, x1, y1;
    } regions[] = {
        {"the label's ink", 40, 40, 440, 80},
        {"the push button and its text", 30, 200, 350, 280},
        {"the disabled button", 380, 230, 460, 300},
        {"the scaled button", 630, 320, 850, 410},
        {"the empty rest", 0, 420, kWidth, kHeight},
    };
    for (const auto& region : regions)
    {
        // Glyph and slice edges may round apart; the rest matches closely.
        int apart = 0;
        const int pixels = (region.x1 - region.x0) * (region.y1 - region.y0);
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x)
                apart += IsNear(es11.At(x, y), es20.At(x, y), 6) ? 0 : 1;
        // One percent may differ: the label's 400 x 40 region has 16000 pixels, so up to 160.
        EXPECT_LE(apart, pixels / 100) << region.name << ": " << apart << " of " << pixels << " pixels apart";
    }
}
}
