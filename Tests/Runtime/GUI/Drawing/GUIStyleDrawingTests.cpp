/*
 * Tests how a GUI style picks its look, snaps rectangles, places an image with text, measures
 * content, and draws selections and the cursor. A style reads the enabled flag and the colour from
 * the shared GUI draw state, which tests change directly and TearDown resets. Drawing goes to the
 * recording device, where text arrives as meshes and backgrounds, images, selections and cursors
 * as quad chunks; Chunks and Bounds reduce the latter to rectangles for comparison.
 */
#include "GUIDrawingTest.h"
#include "Runtime/GUI/GUIDrawState.h"
#include "Runtime/GUI/NativeGUIStyle.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
class StyleDrawing : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        GUIDrawingTest::SetUp();
        MakeBuiltins(true);
        // Far larger than any rectangle drawn here, so clipping does not alter the recorded quads.
        SetClipTextureRect(Rectf(-10000.0F, -10000.0F, 20000.0F, 20000.0F));
    }
    void TearDown() override
    {
        // The draw state outlives the fixture. Without this reset a test that disabled it or
        // changed its colour would affect the next one.
        GetGUIDrawState() = GUIDrawState();
        GUIDrawingTest::TearDown();
    }
    // Borrows the characters kept until the next call.
    UTF16String Text(const std::string& text)
    {
        m_Units = Utf16(text);
        return UTF16String(m_Units.data(), int32_t(m_Units.size()));
    }
    std::vector<GUIDraw> Chunks() const
    {
        std::vector<GUIDraw> chunks;
        for (const GUIDraw& draw : device.draws)
            if (!draw.mesh)
                chunks.push_back(draw);
        return chunks;
    }
    // Left, top, right, bottom of a plain quad chunk.
    static Rectf Bounds(const GUIDraw& draw)
    {
        // Vertex 2 is the top left corner and vertex 1 the one opposite, so their differences are
        // width and height.
        return Rectf(draw.vertices[2].position.x, draw.vertices[2].position.y, draw.vertices[1].position.x - draw.vertices[2].position.x,
            draw.vertices[1].position.y - draw.vertices[2].position.y);
    }

    std::vector<uint16_t> m_Units;
};
}

TEST_F(StyleDrawing, TheLookComesFromAStateWithABackgroundImage)
{
    Texture2D* image = MakeTestTexture(16, 16);
    NativeGUIStyle style;
    style.normal.background = PPtr<Texture>(image);
    style.normal.textColor = ColorRGBAf(0.0F, 0.0F, 1.0F, 1.0F);
    // Hover lends nothing without an image, focus borrows hover's, on falls back to onNormal.
    style.hover.textColor = ColorRGBAf(1.0F, 0.0F, 0.0F, 1.0F);
    style.focused.textColor = ColorRGBAf(0.0F, 1.0F, 0.0F, 1.0F);
    style.onNormal.background = PPtr<Texture>(image);
    const struct
    {
        bool hover, active, on, focus, enabled;
        bool hoverImage;
        const GUIStateAppearance* expected;
    } cases[] = {
        {true, false, false, false, true, false, &style.normal},
        {false, false, false, true, true, true, &style.hover},
        {true, true, false, false, true, true, &style.hover},
        {true, false, true, false, true, false, &style.onNormal},
        {true, false, true, false, false, true, &style.onNormal},
        {true, false, false, false, false, true, &style.normal},
    };
    for (const auto& c : cases)
    {
        // Hover's image is the switch between cases: without it hover gives way to normal, with it
        // focus and active both end at hover, having no image of their own. A disabled style
        // ignores hover even when it has an image.
        style.hover.background = c.hoverImage ? PPtr<Texture>(image) : PPtr<Texture>();
        GetGUIDrawState().enabled = c.enabled;
        // Compares addresses, so a different state that happens to look the same does not pass.
        EXPECT_EQ(&style.SelectState(c.hover, c.active, c.on, c.focus), c.expected) << c.hover << c.active << c.on << c.focus << c.enabled;
    }
    style.onNormal.background = PPtr<Texture>();
    EXPECT_EQ(&style.SelectState(false, false, true, false), &style.normal) << "on without an onNormal image";
}

TEST_F(StyleDrawing, RectanglesSnapByEdgesOrEachValueAndDisabledDrawsAtHalfAlpha)
{
    NativeGUIStyle style;
    style.normal.background = PPtr<Texture>(MakeTestTexture(16, 16));
    // Draw rounds the edges: 10.4 to 10 and 30.6 to 31 give width 21, while 10.6 to 11 and 30.8 to
    // 31 give height 20.
    style.Draw(Rectf(10.4F, 10.6F, 20.2F, 20.2F), Text(""), nullptr, false, false, false, false);
    // Here position and size are rounded separately, so 20.2 becomes 20 both ways. The selection
    // is empty and the text unfocused, so no cursor quad joins the background.
    style.DrawWithTextSelection(Rectf(10.4F, 10.6F, 20.2F, 20.2F), Text(""), nullptr, false, false, false, false, false, 0, 0,
        ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1));
    // Disabled halves the alpha, 1.0 to 0.5, which is stored as 128. The green 128 comes from the
    // state's colour and not from being disabled.
    GetGUIDrawState().enabled = false;
    GetGUIDrawState().color = ColorRGBAf(1.0F, 0.5F, 1.0F, 1.0F);
    style.Draw(Rectf(0, 0, 10, 10), Text(""), nullptr, false, false, false, false);
    const std::vector<GUIDraw> chunks = Chunks();
    ASSERT_EQ(chunks.size(), 3U);
    EXPECT_EQ(Bounds(chunks[0]), Rectf(10.0F, 11.0F, 21.0F, 20.0F));
    EXPECT_EQ(Bounds(chunks[1]), Rectf(10.0F, 11.0F, 20.0F, 20.0F));
    EXPECT_EQ(chunks[2].vertices[0].color, ColorRGBA32(255, 128, 255, 128));
}

TEST_F(StyleDrawing, AnImageAboveTheTextShrinksToFitAndCentresOnTheWider)
{
    NativeGUIStyle style;
    // Image position 1 stacks the image above the text. The line takes 16 of the 32 units, so a 64
    // unit image shrinks to 16, and centring leaves (100 - 16) / 2 = 42 on its left.
    style.imagePosition = 1;
    style.alignment = 1;
    style.Draw(Rectf(0.0F, 0.0F, 100.0F, 32.0F), Text("a"), MakeTestTexture(64, 64), false, false, false, false);
    const std::vector<GUIDraw> chunks = Chunks();
    ASSERT_EQ(chunks.size(), 1U);
    EXPECT_EQ(Bounds(chunks[0]), Rectf(42.0F, 0.0F, 16.0F, 16.0F)) << "fit min(100 / 64, (32 - 16) / 64) = 0.25";
    ASSERT_EQ(device.draws.size(), 2U);
    ASSERT_TRUE(device.draws[0].mesh) << "text first, then the image";
    EXPECT_EQ(device.draws[0].view.GetPosition(), Vector3f(51.0F, 16.0F, 0.0F)) << "the text's origin below the image";
}

TEST_F(StyleDrawing, SizesOfFixedAndEmptyStyles)
{
    NativeGUIStyle style;
    // The order is left, right, top, bottom: 2 + 3 = 5 is added to the width and 4 + 5 = 9 to the
    // 16 of a line.
    style.padding = GUIEdgeOffsets{2, 3, 4, 5};
    EXPECT_EQ(style.CalcSize(Text(""), nullptr), Vector2f(5.0F, 25.0F)) << "one line high plus padding";
    EXPECT_EQ(style.CalcSize(Text("ab"), nullptr), Vector2f(20.0F, 25.0F));
    // Fixed sizes replace the measured ones outright, and padding is not added on top.
    style.fixedWidth = 30.0F;
    style.fixedHeight = 40.0F;
    EXPECT_EQ(style.CalcSize(Text("ab"), nullptr), Vector2f(30.0F, 40.0F));
}

TEST_F(StyleDrawing, SelectionsSpanLinesAndTheEndCursorStaysInside)
{
    NativeGUIStyle style;
    const ColorRGBAf cursor(1, 0, 0, 1), selection(0, 0, 1, 1);
    const Rectf rect(0.0F, 0.0F, 100.0F, 60.0F);
    // Returns the quads and not just their number. The style has no background image, so those
    // left after the text is filtered out are the selection or the cursor.
    auto count = [&](const std::string& text, int first, int last) {
        device.draws.clear();
        style.DrawWithTextSelection(rect, Text(text), nullptr, false, false, false, true, false, first, last, cursor, selection);
        return Chunks();
    };
    // Line breaks count as characters, so index 1 is the first b and index 7 the last. The first
    // line is marked from the end of its a at 7 to the right edge at 100, the middle one over its
    // full width, and the last only up to its b.
    const std::vector<GUIDraw> three = count("ab\ncd\nab", 1, 7);
    ASSERT_EQ(three.size(), 3U);
    EXPECT_EQ(Bounds(three[0]), Rectf(7.0F, 0.0F, 93.0F, 16.0F));
    EXPECT_EQ(Bounds(three[1]), Rectf(0.0F, 16.0F, 100.0F, 16.0F));
    EXPECT_EQ(Bounds(three[2]), Rectf(0.0F, 32.0F, 8.0F, 16.0F));
    // Index 6 is the start of the third line, where the selection would have no width, so that
    // line gets no quad.
    EXPECT_EQ(count("ab\ncd\nab", 1, 6).size(), 2U) << "ending at the content's left edge";
    // Equal ends mean a cursor instead of a selection. It is one unit wide and held at 99, so its
    // right edge meets the rectangle's at 100.
    const std::vector<GUIDraw> end = count("WWWWWWWWWW", 10, 10);
    ASSERT_EQ(end.size(), 1U);
    EXPECT_EQ(Bounds(end[0]), Rectf(99.0F, 0.0F, 1.0F, 16.0F));
    EXPECT_EQ(end[0].vertices[0].color, ColorRGBA32(255, 0, 0, 255));
}
