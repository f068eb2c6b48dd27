#include <string>
#include <vector>
#include "FontTestSupport.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Every printable character 10 wide and one line high below the pen; space 5;
// 'h' 10.5 with fractional corners, 'w' 16.
Font* LayoutFont()
{
    std::vector<CharacterInfo> glyphs;
    for (int c = 33; c < 127; ++c)
    {
        CharacterInfo glyph;
        glyph.index = c;
        glyph.vert = Rectf(0.0F, 0.0F, 10.0F, -20.0F);
        glyph.uv = Rectf(float(c) / 256.0F, 0.5F, 1.0F / 256.0F, 0.25F);
        glyph.width = 10.0F;
        if (c == 'h')
        {
            glyph.vert = Rectf(0.3F, -0.6F, 5.2F, -10.2F);
            glyph.width = 10.5F;
        }
        if (c == 'w')
            glyph.width = 16.0F;
        glyphs.push_back(glyph);
    }
    CharacterInfo space;
    space.index = ' ';
    space.width = 5.0F;
    glyphs.push_back(space);
    Font* font = NewObject<Font>("layout");
    font->m_GridFont = false;
    font->m_LineSpacing = 20.0F;
    font->m_CharacterRects = glyphs;
    font->WakeUp(kWakeUpCreatedByCode);
    return font;
}

struct Generated
{
    TextQuadLayout::Output output;
    std::vector<TextVertex> vertices;
    std::vector<uint16_t> indices;

    Vector3f At(int vertex) const { return vertices[vertex].position; }
};

Generated Generate(TextQuadLayout& layout)
{
    Generated generated;
    generated.vertices.resize(layout.text.size() * 4 + 1);
    generated.indices.resize(layout.text.size() * 6 + 1);
    generated.output = layout.Generate(generated.vertices.data(), generated.indices.data());
    return generated;
}

class TextQuadLayoutTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        layout.SetFont(LayoutFont());
        layout.lineSpacing = 1.0F;
        layout.tabSize = 32.0F;
    }

    Generated Lay(const std::string& text)
    {
        layout.SetText(text);
        return Generate(layout);
    }

    TextQuadLayout layout;
};

void ExpectBox(const AABB& box, Vector3f center, Vector3f extent, const std::string& what)
{
    EXPECT_EQ(box.m_Center, center) << what;
    EXPECT_EQ(box.m_Extent, extent) << what;
}
}

TEST_F(TextQuadLayoutTest, EmptyTextAndAnchors)
{
    layout.depth = 3.0F;
    struct Case
    {
        int anchor;
        float x, y;
    };
    // Text "AA": 20 wide, one line of 20; (x, y) is the block's top-left corner.
    const Case cases[] = {{0, 0, 0}, {1, -10, 0}, {2, -20, 0}, {3, 0, 10}, {4, -10, 10}, {5, -20, 10},
        {6, 0, 20}, {7, -10, 20}, {8, -20, 20}, {9, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases)
    {
        layout.anchor = int16_t(c.anchor);
        const std::string what = "anchor " + std::to_string(c.anchor);
        const Generated empty = Lay("");
        EXPECT_EQ(empty.output.vertexCount, 0) << what;
        EXPECT_EQ(empty.output.indexCount, 0) << what;
        ExpectBox(empty.output.bounds, Vector3f(0, 0, 3), Vector3f(0, 0, 0), what);

        const Generated two = Lay("AA");
        EXPECT_EQ(two.At(0), Vector3f(c.x, c.y, 3)) << what;
        ExpectBox(two.output.bounds, Vector3f(c.x + 10, c.y - 10, 3), Vector3f(10, 10, 0), what);
        ExpectBox(layout.GetBounds(), Vector3f(c.x + 10, c.y - 10, 3), Vector3f(10, 10, 0), what);
    }
}

TEST_F(TextQuadLayoutTest, QuadsForGlyphsAndPenQuadsForWhiteSpace)
{
    const Generated text = Lay("AB C");
    EXPECT_EQ(text.output.vertexCount, 16);
    EXPECT_EQ(text.output.indexCount, 18);
    EXPECT_EQ(std::vector<uint16_t>(text.indices.begin(), text.indices.begin() + 18),
        (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4, 13, 14, 12, 14, 15, 12}));
    // Corners counter-clockwise from the pen; v runs down the texture.
    const float u = 65.0F / 256.0F;
    const Vector3f corners[] = {{0, 0, 0}, {10, 0, 0}, {10, -20, 0}, {0, -20, 0}};
    const Vector2f uvs[] = {{u, 0.75F}, {u + 1.0F / 256.0F, 0.75F}, {u + 1.0F / 256.0F, 0.5F}, {u, 0.5F}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(text.At(k), corners[k]) << k;
        EXPECT_EQ(text.vertices[k].uv, uvs[k]) << k;
    }
    EXPECT_EQ(text.At(4), Vector3f(10, 0, 0));
    for (int k = 8; k < 12; ++k)
        EXPECT_EQ(text.At(k), Vector3f(20, 0, 0)) << "the space sits at the pen";
    EXPECT_EQ(text.At(12), Vector3f(25, 0, 0));

    // One newline is one line: its quad one line down, no triangles.
    const Generated newline = Lay("\n");
    EXPECT_EQ(newline.output.vertexCount, 4);
    EXPECT_EQ(newline.output.indexCount, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(newline.At(k), Vector3f(0, -20, 0));
    ExpectBox(newline.output.bounds, Vector3f(0, -10, 0), Vector3f(0, 10, 0), "newline");

    // A character the font lacks: a quad folded onto the pen, which stays.
    const Generated missing = Lay("A\xE2\x98\xBA" "A");
    EXPECT_EQ(missing.output.indexCount, 18);
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(missing.At(k), Vector3f(10, 0, 0));
    EXPECT_EQ(missing.At(8), Vector3f(10, 0, 0));

    // Malformed UTF-8 gives no text at all.
    const Generated malformed = Lay("A\xC0\xAF" "B");
    EXPECT_TRUE(layout.text.empty());
    EXPECT_EQ(malformed.output.vertexCount, 0);
}

TEST_F(TextQuadLayoutTest, CentredLinesInAMiddleCentreBlock)
{
    layout.anchor = 4;
    layout.alignment = 1;
    const Generated text = Lay("AAAAAAAAAA\nAAAAAA");
    EXPECT_EQ(text.At(0), Vector3f(-50, 20, 0));
    EXPECT_EQ(text.At(40), Vector3f(-50, 0, 0)) << "the newline's quad at the next line's start";
    EXPECT_EQ(text.At(44), Vector3f(-30, 0, 0));
    ExpectBox(text.output.bounds, Vector3f(0, 0, 0), Vector3f(50, 20, 0), "two lines");
}

TEST_F(TextQuadLayoutTest, TrailingSpacesAndTabsDoNotWidenALine)
{
    layout.alignment = 2;
    struct Case
    {
        const char* text;
        float lineWidth;
    };
    const Case cases[] = {{"A  ", 10}, {"AAAA\t", 40}, {"AAAA\tA", 74}, {"A \t ", 10}, {" ", 0}, {"", 0}};
    for (const Case& c : cases)
    {
        layout.SetText(c.text);
        EXPECT_EQ(layout.GetLineWidth(0).width, c.lineWidth) << c.text;
        EXPECT_EQ(layout.GetLineWidth(0).next, int(layout.text.size()) + 1) << c.text;
    }
    // Right aligned: the short line moves over, its spaces still move the pen.
    const Generated text = Lay("A  \nAAA");
    EXPECT_EQ(text.At(0), Vector3f(20, 0, 0));
    EXPECT_EQ(text.At(4), Vector3f(30, 0, 0));
    EXPECT_EQ(text.At(8), Vector3f(35, 0, 0));
    EXPECT_EQ(text.output.bounds.m_Extent.x, 15.0F);
}

TEST_F(TextQuadLayoutTest, TabsMoveToTheNextStop)
{
    struct Case
    {
        float x, stop;
    };
    const Case stops[] = {{40, 64}, {32, 64}, {0, 32}, {-1, 0}, {-33, -32}};
    for (const Case& c : stops)
        EXPECT_EQ(layout.NextTabStop(c.x), c.stop) << c.x;

    // Stops count from the block's left edge, not from the origin.
    layout.anchor = 2;
    const Generated forty = Lay("AAAA\tA");
    const float xoff = -74.0F;
    EXPECT_EQ(forty.At(16), Vector3f(xoff + 64, 0, 0));
    EXPECT_EQ(forty.At(20), Vector3f(xoff + 64, 0, 0));
    layout.anchor = 0;
    EXPECT_EQ(Lay("ww\tA").At(12), Vector3f(64, 0, 0));

    // A centred or right-aligned line's stops count from where its alignment put it,
    // as its width was measured: "A\tA" is 42 wide beside a line of 80.
    const struct
    {
        int alignment;
        float lineStart;
    } aligned[] = {{1, 19}, {2, 38}};
    for (const auto& a : aligned)
    {
        layout.alignment = a.alignment;
        const Generated text = Lay("AAAAAAAA\nA\tA");
        EXPECT_EQ(text.At(36).x, a.lineStart) << a.alignment;
        EXPECT_EQ(text.At(44).x, a.lineStart + 32) << a.alignment;
    }
    layout.alignment = 0;

    // Without a tab size a tab is a space.
    layout.tabSize = 0.0F;
    EXPECT_EQ(layout.NextTabStop(40), 40.0F);
    const Generated spaced = Lay("A\tA");
    EXPECT_EQ(spaced.At(4), Vector3f(10, 0, 0));
    EXPECT_EQ(spaced.At(8), Vector3f(15, 0, 0));
    EXPECT_EQ(layout.GetLineWidth(0).width, 25.0F);
}

TEST_F(TextQuadLayoutTest, KerningMovesTheRestOfTheLine)
{
    Font* font = layout.GetFont();
    font->m_KerningValues = {{{65, 86}, -1.0F}};
    layout.scale = 2.0F;
    const Generated kerned = Lay("AVA");
    EXPECT_EQ(kerned.At(4), Vector3f(18, 0, 0));
    EXPECT_EQ(kerned.At(8), Vector3f(38, 0, 0));
    // Kerning is not measured.
    EXPECT_EQ(layout.GetLineWidth(0).width, 60.0F);
    // Across a space the previous character is the space.
    const Generated spaced = Lay("A V");
    EXPECT_EQ(spaced.At(8), Vector3f(30, 0, 0));
}

TEST_F(TextQuadLayoutTest, PixelCorrectRoundsGlyphListFontsOnly)
{
    layout.pixelCorrect = true;
    const Generated rounded = Lay("hh");
    EXPECT_EQ(rounded.At(0), Vector3f(0, -1, 0));
    EXPECT_EQ(rounded.At(2), Vector3f(6, -11, 0));
    EXPECT_EQ(rounded.At(4), Vector3f(11, -1, 0)) << "the pen went from 10.5 to 11";
    layout.pixelCorrect = false;
    EXPECT_FLOAT_EQ(Lay("hh").At(4).x, 10.8F);

    Font* grid = NewObject<Font>("grid");
    grid->m_Kerning = 10.5F;
    grid->m_LineSpacing = 1.0F;
    layout.SetFont(grid);
    layout.pixelCorrect = true;
    EXPECT_EQ(Lay("ii").At(4), Vector3f(10.5F, 0, 0));
}

TEST_F(TextQuadLayoutTest, LongTextsStopAtTheIndexRange)
{
    layout.SetText(std::string(TextQuadLayout::kMaxGeneratedCharacters + 1, 'A'));
    const Generated text = Generate(layout);
    EXPECT_EQ(text.output.vertexCount, 4 * TextQuadLayout::kMaxGeneratedCharacters);
    EXPECT_EQ(text.output.indexCount, 6 * TextQuadLayout::kMaxGeneratedCharacters);
    EXPECT_EQ(text.indices[text.output.indexCount - 2], 65535);
    EXPECT_EQ(text.output.bounds.m_Extent.x, 5.0F * (TextQuadLayout::kMaxGeneratedCharacters + 1)) << "the bounds cover the whole text";
}

TEST_F(TextQuadLayoutTest, NoFontAtAll)
{
    layout.SetFont(nullptr);
    layout.depth = 2.0F;
    EXPECT_EQ(layout.GetFont(), nullptr);
    layout.SetText("AB");
    LogCapture log;
    std::vector<TextVertex> vertices(8, TextVertex{Vector3f(7, 7, 7), Vector2f(7, 7)});
    std::vector<uint16_t> indices(12, 7);
    const TextQuadLayout::Output output = layout.Generate(vertices.data(), indices.data());
    EXPECT_EQ(output.vertexCount, 0);
    EXPECT_EQ(output.indexCount, 0);
    ExpectBox(output.bounds, Vector3f(0, 0, 2), Vector3f(0, 0, 0), "no font");
    EXPECT_EQ(vertices[0].position, Vector3f(7, 7, 7));
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Last().mode, kLogModeError);
    ExpectBox(layout.GetBounds(), Vector3f(0, 0, 2), Vector3f(0, 0, 0), "no font");
    EXPECT_EQ(log.Entries().size(), 2u);
}
