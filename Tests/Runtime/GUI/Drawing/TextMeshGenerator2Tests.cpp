#include "GUIDrawingTest.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TextMeshes : public GUIDrawingTest
{
protected:
    void SetUp() override
    {
        GUIDrawingTest::SetUp();
        font = MakeFont("test");
    }
    TextMeshGenerator2* Get(const std::string& text, int alignment = 0, float wrapWidth = 0.0F, float tabSize = 16.0F, int size = 0, int style = 0)
    {
        units = Utf16(text);
        return TextMeshGenerator2::Get(UTF16String(units.data(), int32_t(units.size())), font, alignment, wrapWidth, tabSize, size, style);
    }
    static std::vector<Vector2f> Carets(const TextMeshGenerator2& generator) { return generator.GetCursorPositions(); }

    Font* font = nullptr;
    std::vector<uint16_t> units;
};
}

TEST_F(TextMeshes, CaretsAdvanceByGlyphAndSpaceAndTrailingSpacesDoNotWiden)
{
    const TextMeshGenerator2* generator = Get("a b");
    EXPECT_EQ(Carets(*generator), (std::vector<Vector2f>{{0, 0}, {7, 0}, {11, 0}, {19, 0}}));
    EXPECT_FLOAT_EQ(generator->GetExtents().width, 19.0F);
    EXPECT_FLOAT_EQ(generator->GetExtents().height, 16.0F);
    EXPECT_FLOAT_EQ(Get("a b ")->GetExtents().width, 19.0F);
    // Glyph quads hang below the pen by the glyph's offset; the space has no triangles.
    EXPECT_EQ(generator->GetMesh()->GetSubMesh(0).indexCount, 12U);
    const VertexData& vertices = generator->GetMesh()->GetVertexData();
    const Vector3f first = *vertices.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(first, Vector3f(0.0F, 2.0F, 0.0F));
}

TEST_F(TextMeshes, AlignedLinesAndExtents)
{
    const TextMeshGenerator2* centred = Get("x", 1);
    EXPECT_FLOAT_EQ(centred->GetExtents().x, -51.0F);
    EXPECT_FLOAT_EQ(centred->GetExtents().width, 101.0F);
    // Right-aligned lines end at the origin: "ab" is 15 wide, "a" 7.
    const TextMeshGenerator2* right = Get("ab\na", 2);
    EXPECT_EQ(Carets(*right), (std::vector<Vector2f>{{-15, 0}, {-8, 0}, {0, 0}, {-7, 16}, {0, 16}}));
    EXPECT_FLOAT_EQ(right->GetExtents().x, -15.0F);
    EXPECT_FLOAT_EQ(right->GetExtents().height, 32.0F);
    // Origins by row and column in (10, 20, 100, 50) for a text one line high.
    const Rectf rect(10.0F, 20.0F, 100.0F, 50.0F);
    EXPECT_EQ(Get("a", 0)->TextOrigin(rect), Vector2f(10.0F, 20.0F));
    EXPECT_EQ(Get("a", 4)->TextOrigin(rect), Vector2f(60.0F, 37.0F));
    EXPECT_EQ(Get("a", 8)->TextOrigin(rect), Vector2f(110.0F, 54.0F));
}

TEST_F(TextMeshes, EmptyAndOverlongTexts)
{
    const TextMeshGenerator2* empty = Get("");
    EXPECT_EQ(Carets(*empty), (std::vector<Vector2f>{{0, 0}}));
    EXPECT_EQ(empty->GetMesh()->GetSubMesh(0).indexCount, 0U);
    EXPECT_FLOAT_EQ(empty->GetExtents().height, 16.0F);

    const TextMeshGenerator2* longText = Get(std::string(20000, 'a'));
    EXPECT_EQ(longText->GetCursorPositions().size(), 16383U);
    EXPECT_EQ(longText->GetMesh()->GetVertexCount(), 4U * 16383U);
    EXPECT_EQ(longText->GetMesh()->GetSubMesh(0).indexCount, 6U * 16382U);
    // Carets past the laid-out text clamp to its end.
    EXPECT_EQ(longText->CursorPositionAt(Rectf(), 19999), longText->GetCursorPositions().back());
}

TEST_F(TextMeshes, WrappingBreaksWordsAndTabs)
{
    // A word longer than the width breaks before the glyph that crosses it.
    EXPECT_EQ(Carets(*Get("WWWW", 0, 25.0F)), (std::vector<Vector2f>{{0, 0}, {10, 0}, {0, 16}, {10, 16}, {20, 16}}));
    // A word that does not fit moves to the next line whole.
    EXPECT_EQ(Carets(*Get("WW WW", 0, 35.0F)), (std::vector<Vector2f>{{0, 0}, {10, 0}, {20, 0}, {0, 16}, {10, 16}, {20, 16}}));
    // A tab at 30 stops at 32; wrapping at 31 it opens a new line at 16.
    EXPECT_EQ(Carets(*Get("WWW\ta")).at(4), Vector2f(32.0F, 0.0F));
    const TextMeshGenerator2* wrapped = Get("WWW\ta", 0, 31.0F);
    EXPECT_EQ(Carets(*wrapped).at(4), Vector2f(16.0F, 16.0F));
    EXPECT_FLOAT_EQ(wrapped->GetExtents().height, 32.0F);
}

TEST_F(TextMeshes, CaretIndexAtAPoint)
{
    const TextMeshGenerator2* generator = Get("ab\ncd");
    const Rectf rect(100.0F, 100.0F, 200.0F, 100.0F);
    const struct
    {
        Vector2f point;
        int index;
    } cases[] = {
        {{100.0F, 101.0F}, 0}, {{105.0F, 101.0F}, 1}, {{200.0F, 101.0F}, 2},
        {{50.0F, 120.0F}, 3},   // left of the second line: its first index
        {{109.0F, 120.0F}, 4},
        {{300.0F, 400.0F}, 5},  // below the last line: the last index
        {{100.0F, 50.0F}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(generator->CursorIndexAt(rect, c.point), c.index) << c.point.x << ", " << c.point.y;
}

TEST_F(TextMeshes, CacheLifetime)
{
    // Three passes of one frame share a generator; it lives through n + 5 unused.
    TextMeshGenerator2* label = Get("label");
    EXPECT_EQ(Get("label"), label);
    EXPECT_EQ(Get("label"), label);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1U);
    for (int frame = 1; frame <= 5; ++frame)
    {
        NextFrame();
        TextMeshGenerator2::GarbageCollect();
    }
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1U);
    NextFrame();
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 0U);

    // Wrap widths are compared exactly.
    EXPECT_NE(Get("label", 0, 100.0F), Get("label", 0, 100.5F));
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 2U);
    TextMeshGenerator2::Flush();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 0U);
}

// A text only measured in a late frame is not taken for one unused since frame 0.
TEST_F(TextMeshes, NewGeneratorsCountAsUsedInTheFrameTheyAreMadeIn)
{
    for (int frame = 0; frame < 10; ++frame)
        NextFrame();
    Get("measured");
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1U);
}

TEST_F(TextMeshes, OverridesOnAGlyphListFontAreDroppedWithOneWarning)
{
    LogCapture log;
    const TextMeshGenerator2* sized = Get("a", 0, 0.0F, 16.0F, 20, 1);
    EXPECT_EQ(Get("a", 0, 0.0F, 16.0F, 20, 1), sized);
    EXPECT_EQ(Get("a"), sized);
    EXPECT_EQ(sized->GetFontSize(), 0);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
}
