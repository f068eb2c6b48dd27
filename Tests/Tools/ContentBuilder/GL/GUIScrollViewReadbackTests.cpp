#include <gtest/gtest.h>
#include <string>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// A scroll view of the default skin at (100, 100, 300, 176) over 200 units of 20-unit rows,
// played on Mesa in landscape and read back at 960 x 640.
namespace
{
class GUIScrollViewReadback : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string output;
        ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUIScrollViewProbe.cs", "GUIScrollView.scene", "", 3}, s_Frame, output));
    }

    void SetUp() override
    {
        ASSERT_EQ(s_Frame.width, 960);
        ASSERT_EQ(s_Frame.height, 640);
        background = s_Frame.At(900, 600);
    }

    static GUIProbeFrame s_Frame;
    GUIProbePixel background{};
};

GUIProbeFrame GUIScrollViewReadback::s_Frame;
}

// The thumb spans the visible share of the content, 176 of 200 units of the bar's 176
// pixels, from the view's top; the bar stands right of the rows.
TEST_F(GUIScrollViewReadback, TallContentShowsTheSkinsVerticalBarWithAThumbOfTheVisibleShare)
{
    const int x = 398;
    int top = -1, bottom = -1;
    for (int y = 90; y < 290; ++y)
        if (!IsNear(s_Frame.At(x, y), background, 6))
        {
            top = top < 0 ? y : top;
            bottom = y + 1;
        }
    EXPECT_EQ(top, 100);
    EXPECT_NEAR(bottom - top, 155, 2) << "176 x 176 / 200 pixels";
    for (int y = 110; y < 250; y += 20)
        EXPECT_TRUE(IsPixel(s_Frame.At(380, y), background)) << "between the rows and the bar at " << y;
}

TEST_F(GUIScrollViewReadback, TheRowsStartAtTheViewsCorner)
{
    EXPECT_TRUE(IsPixel(s_Frame.At(150, 110), kSkinButtonFace)) << "the first row";
    EXPECT_TRUE(IsPixel(s_Frame.At(99, 110), background)) << "left of the view";
    EXPECT_TRUE(IsPixel(s_Frame.At(150, 99), background)) << "above the view";
}

// The view ends at y 276, inside the ninth row (260 to 280); the tenth lies wholly below.
TEST_F(GUIScrollViewReadback, RowsAreCutAtTheViewsBottomEdge)
{
    EXPECT_FALSE(IsNear(s_Frame.At(150, 270), background, 6)) << "the ninth row inside the view";
    for (int y = 277; y < 300; y += 5)
        EXPECT_TRUE(IsPixel(s_Frame.At(150, y), background)) << "below the view at " << y;
}
