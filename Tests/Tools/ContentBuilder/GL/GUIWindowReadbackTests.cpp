#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "Tests/Tools/ContentBuilder/GL/GUIProbeFrame.h"

// A window dragged by a scripted touch and text fields, drawn by a probe behaviour in
// landscape; the frame after the drag is read back.
namespace
{
// View points: the touch presses at (100, 75), inside the window at (100, 100, 300, 200) of
// the 960 x 640 screen, and lets go at (250, 175), moving the window by (300, 200).
const char* const kDrag = "0.5 touch 1 began 100 75 1\n"
                          "0.6 touch 1 moved 175 125 1\n"
                          "0.7 touch 1 moved 250 175 1\n"
                          "0.8 touch 1 ended 250 175 1\n";

struct Box
{
    int x0, y0, x1, y1;
};

// The skin's panels in their focused look (bluer than the grey of the others) over the
// camera's clear colour, and the skin's selection colour.
const GUIProbePixel kFocusedPanel{74, 77, 140};
const GUIProbePixel kSelection{132, 130, 255};

bool IsSelection(const GUIProbePixel& p)
{
    return IsNear(p, kSelection, 8);
}

// Glyph pixels: the skin's light text (231 at its core), never drawn by a panel.
bool IsInk(const GUIProbePixel& p)
{
    return p.r > 150 && p.g > 150;
}

bool IsGlyphCore(const GUIProbePixel& p)
{
    return p.r > 200 && p.g > 200;
}

class GUIWindowReadback : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PlayGUIProbe(GUIProbeRun{"GUIWindowProbe.cs", "GUIWindow.scene", kDrag, 40}, s_Frame, s_Output)); }

    void SetUp() override
    {
        ASSERT_EQ(s_Frame.width, 960);
        ASSERT_EQ(s_Frame.height, 640);
        background = s_Frame.At(300, 600);
    }

    static int Count(const Box& box, bool (*test)(const GUIProbePixel&))
    {
        int count = 0;
        for (int y = box.y0; y < box.y1; ++y)
            for (int x = box.x0; x < box.x1; ++x)
                count += test(s_Frame.At(x, y)) ? 1 : 0;
        return count;
    }

    // The runs of columns of the box holding a glyph's core: the glyphs standing apart.
    static int GlyphRuns(const Box& box)
    {
        int runs = 0;
        bool previous = false;
        for (int x = box.x0; x < box.x1; ++x)
        {
            bool ink = false;
            for (int y = box.y0; y < box.y1 && !ink; ++y)
                ink = IsGlyphCore(s_Frame.At(x, y));
            runs += ink && !previous ? 1 : 0;
            previous = ink;
        }
        return runs;
    }

    static GUIProbeFrame s_Frame;
    static std::string s_Output;
    GUIProbePixel background{};
};

GUIProbeFrame GUIWindowReadback::s_Frame;
std::string GUIWindowReadback::s_Output;
}

TEST_F(GUIWindowReadback, TheDraggedWindowIsDrawnWhereTheTouchLeftItAndNotWhereItWas)
{
    // Moved to (400, 300, 300, 200); pressed, it has the focus and its focused look.
    const int inside[][2] = {{403, 303}, {696, 496}, {550, 450}, {420, 480}};
    for (const auto& p : inside)
        EXPECT_TRUE(IsPixel(s_Frame.At(p[0], p[1]), kFocusedPanel)) << p[0] << ", " << p[1];
    const GUIProbePixel outline = s_Frame.At(400, 400);
    EXPECT_LT(outline.b, kFocusedPanel.b - 30) << "the frame's darker outline";
    EXPECT_TRUE(IsPixel(s_Frame.At(398, 400), background)) << "left of it";
    EXPECT_TRUE(IsPixel(s_Frame.At(400, 298), background)) << "above it";
    EXPECT_TRUE(IsPixel(s_Frame.At(702, 400), background)) << "right of it";
    EXPECT_TRUE(IsPixel(s_Frame.At(550, 502), background)) << "below it";
    for (int y = 100; y < 300; y += 9)
        for (int x = 100; x < 400; x += 11)
            ASSERT_TRUE(IsPixel(s_Frame.At(x, y), background)) << "where it was: " << x << ", " << y;
}

TEST_F(GUIWindowReadback, TheWindowsLabelAndTitleAreDrawnInsideIt)
{
    // The label at (20, 60, 260, 40) in the window.
    EXPECT_GT(Count(Box{420, 360, 680, 400}, IsInk), 200);
    EXPECT_GT(Count(Box{400, 302, 700, 350}, IsInk), 30) << "the title in the frame's top";
    EXPECT_EQ(Count(Box{120, 160, 380, 200}, IsInk), 0) << "nothing where the label was";
}

TEST_F(GUIWindowReadback, ASelectionIsHighlightedBehindItsCharactersAndTheCursorIsOneColumn)
{
    const Box field{560, 40, 920, 84};
    Box selection{field.x1, field.y1, field.x0, field.y0};
    for (int y = field.y0; y < field.y1; ++y)
        for (int x = field.x0; x < field.x1; ++x)
            if (IsSelection(s_Frame.At(x, y)))
                selection = Box{std::min(selection.x0, x), std::min(selection.y0, y), std::max(selection.x1, x + 1), std::max(selection.y1, y + 1)};
    ASSERT_LT(selection.x0, selection.x1) << "a selection is drawn";
    EXPECT_LT(selection.x0, field.x0 + 12) << "from the first character";
    EXPECT_GT(Count(selection, IsInk), 40) << "the selected word's glyphs over it";
    const Box rest{selection.x1, field.y0, field.x1, field.y1};
    EXPECT_EQ(Count(rest, IsSelection), 0) << "nothing after the selection is highlighted";
    EXPECT_GT(Count(rest, IsInk), 40) << "the unselected word";

    // The cursor: one column of the skin's white, taller than half the field's text line,
    // beyond the text's last glyph.
    int lastInk = 0, cursorColumns = 0, cursorX = 0, cursorHeight = 0;
    for (int x = field.x0; x < field.x1; ++x)
    {
        int white = 0;
        bool ink = false;
        for (int y = field.y0; y < field.y1; ++y)
        {
            const GUIProbePixel p = s_Frame.At(x, y);
            white += p.r >= 250 && p.g >= 250 && p.b >= 250 ? 1 : 0;
            ink = ink || (IsInk(p) && p.r < 245);
        }
        if (white > 0)
        {
            ++cursorColumns;
            cursorX = x;
            cursorHeight = white;
        }
        else if (ink)
            lastInk = x;
    }
    EXPECT_EQ(cursorColumns, 1);
    EXPECT_GT(cursorHeight, 10);
    EXPECT_GT(cursorX, lastInk + 4) << "after the trailing spaces";
}

TEST_F(GUIWindowReadback, AMaskedFieldShowsOneMaskGlyphPerCharacterAndNoneOfThePassword)
{
    const Box masked{560, 110, 920, 154};
    EXPECT_EQ(GlyphRuns(masked), 6) << "six characters in the password";
    // The plain fields below it show "******" and "secret" in the same style.
    int differentFromMask = 0, differentFromPassword = 0;
    for (int y = masked.y0; y < masked.y1; ++y)
        for (int x = masked.x0; x < masked.x1; ++x)
        {
            const GUIProbePixel p = s_Frame.At(x, y);
            differentFromMask += IsNear(p, s_Frame.At(x, y + 70), 2) ? 0 : 1;
            differentFromPassword += IsNear(p, s_Frame.At(x, y + 140), 2) ? 0 : 1;
        }
    EXPECT_EQ(differentFromMask, 0) << "drawn as the mask text";
    EXPECT_GT(differentFromPassword, 100) << "not as the password";
}
