/*
 * Checks the built-in font from its rasterized glyphs to text laid out with it. The first tests
 * rasterize the face and compare glyph rectangles, metrics and kerning with the texture's ink and
 * with the numbers FreeType reads straight from the face. The last test fills a font and a
 * texture, writes them to a resources file, loads that file through the built-in resource manager
 * and lays out a short text. It creates its objects by class ID, so it depends on the classes that
 * BuiltinFontEnvironment registers before the tests run.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tools/ContentBuilder/BuiltinFont.h"
#include "Tools/ContentBuilder/FontRasterizer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tests/Support/RecordingGfxDevice.h"

namespace
{
// A power of two shares no bit with the number below it: 64 & 63 is 0, but 96 & 95 is 64. Zero
// would pass that test too, so it is excluded first.
bool IsPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The face's own design metrics, unhinted, scaled to the pixel size.
struct DesignMetrics
{
    float lineHeight;
    std::vector<float> advances;  // by code, 32 to 126
};

// Opens the face on its own, so the expected values do not come from RasterizeFont. Font units
// become pixels through the scale: with 2048 units to the em and 16 pixels, an advance of 1024 is
// 8 pixels. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
DesignMetrics ReadDesignMetrics(const char* path, int pixelSize)
{
    DesignMetrics metrics{};
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
    const float scale = float(pixelSize) / float(face->units_per_EM);
    metrics.lineHeight = float(face->height) * scale;
    for (int code = 32; code <= 126; ++code)
    {
        EXPECT_EQ(FT_Load_Char(face, FT_ULong(code), FT_LOAD_NO_SCALE), 0);
        metrics.advances.push_back(float(face->glyph->metrics.horiAdvance) * scale);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return metrics;
}

// Sums the alpha values, not the number of inked texels. The corners are rounded to the nearest
// texel so that a small float error cannot drop a row or column. Nothing is clamped, so the
// rectangle has to lie within the texture.
int InkInside(const RasterizedFont& font, const Rectf& uv)
{
    int ink = 0;
    const int x0 = int(std::lround(uv.x * font.textureWidth));
    const int y0 = int(std::lround(uv.y * font.textureHeight));
    const int x1 = int(std::lround((uv.x + uv.width) * font.textureWidth));
    const int y1 = int(std::lround((uv.y + uv.height) * font.textureHeight));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ink += font.alpha[size_t(y) * font.textureWidth + x];
    return ink;
}
}

TEST(BuiltinFontTest, GlyphsLieInTheTextureOverTheirInk)
{
    RasterizedFont font;
    std::string problem;
    ASSERT_TRUE(RasterizeFont(kBuiltinFontFacePath, kBuiltinFontPixelSize, font, problem)) << problem;
    EXPECT_TRUE(IsPowerOfTwo(font.textureWidth));
    EXPECT_TRUE(IsPowerOfTwo(font.textureHeight));
    ASSERT_EQ(font.alpha.size(), size_t(font.textureWidth) * font.textureHeight);
    // Codes 32 to 126 make 95 glyphs, which is why a code's glyph is found at code - 32. The other
    // 96 end at code 255.
    ASSERT_EQ(font.glyphs.size(), 95u + 96u);
    EXPECT_EQ(font.glyphs.back().index, 255);

    for (int code = 33; code <= 126; ++code)
    {
        const CharacterInfo& glyph = font.glyphs[code - 32];
        ASSERT_EQ(glyph.index, code);
        EXPECT_GT(glyph.uv.width, 0.0F) << code;
        EXPECT_GT(glyph.uv.height, 0.0F) << code;
        EXPECT_GE(glyph.uv.x, 0.0F) << code;
        EXPECT_GE(glyph.uv.y, 0.0F) << code;
        EXPECT_LE(glyph.uv.x + glyph.uv.width, 1.0F) << code;
        EXPECT_LE(glyph.uv.y + glyph.uv.height, 1.0F) << code;
        EXPECT_GT(InkInside(font, glyph.uv), 0) << code;
        // The quad hangs below the line's top and is as large as its texels.
        EXPECT_LE(glyph.vert.y, 0.0F) << code;
        // Exact equality works because the texture's sides are powers of two: dividing a texel
        // count by one and multiplying it back loses nothing in a float. The height is negative as
        // y points up and the quad hangs down.
        EXPECT_EQ(glyph.vert.width, glyph.uv.width * font.textureWidth) << code;
        EXPECT_EQ(glyph.vert.height, -glyph.uv.height * font.textureHeight) << code;
    }
    EXPECT_EQ(font.glyphs[0].uv, Rectf()) << "space has no picture";

    // Capital letters reach from the cap height to the baseline.
    const CharacterInfo& h = font.glyphs['H' - 32];
    // As the height is negative, the sum is the quad's bottom edge: a top of -3 and a height of
    // -12 give -15. The line's top is at 0, so the baseline lies one ascender below it.
    EXPECT_NEAR(h.vert.y + h.vert.height, -font.ascender, 1.0F);
}

TEST(BuiltinFontTest, MetricsAgreeWithTheFaceAndKerningIsSorted)
{
    RasterizedFont font;
    std::string problem;
    ASSERT_TRUE(RasterizeFont(kBuiltinFontFacePath, kBuiltinFontPixelSize, font, problem)) << problem;
    const DesignMetrics design = ReadDesignMetrics(kBuiltinFontFacePath, kBuiltinFontPixelSize);
    EXPECT_EQ(font.pixelSize, kBuiltinFontPixelSize);
    EXPECT_NEAR(font.lineHeight, design.lineHeight, 1.0F);
    for (int code = 32; code <= 126; ++code)
        EXPECT_NEAR(font.glyphs[code - 32].width, design.advances[code - 32], 1.0F) << code;

    ASSERT_FALSE(font.kerning.empty());
    // The comparison is strict, so it rules out a repeated pair as well as a wrong order.
    for (size_t i = 1; i < font.kerning.size(); ++i)
        EXPECT_LT(font.kerning[i - 1].first, font.kerning[i].first);
    for (const Font::KerningPair& pair : font.kerning)
    {
        EXPECT_TRUE(pair.first.first >= 32 && pair.first.first <= 126 && pair.first.second >= 32 && pair.first.second <= 126);
        EXPECT_NE(pair.second, 0.0F);
    }
}

TEST(BuiltinFontTest, AFileThatIsNoFaceIsRefused)
{
    RasterizedFont font;
    std::string problem;
    EXPECT_FALSE(RasterizeFont("/dev/null", 16, font, problem));
    EXPECT_EQ(problem, "cannot be opened as a font face");
    EXPECT_TRUE(font.glyphs.empty());
}

namespace
{
class BuiltinFontEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr);
        RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
    }
};

// The initialiser registers the environment before main runs. Google Test then owns the object and
// deletes it, so nothing here may do so.
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new BuiltinFontEnvironment);

// The cast is unchecked, so T has to be the type that classID stands for. The caller destroys the
// object.
template<class T>
T* MakeRow(ClassID classID)
{
    T* object = static_cast<T*>(CreateObjectOfClass(classID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    object->ResetToDefaults();
    object->SetName(kBuiltinFontResourceName);
    return object;
}
}

// The rows as the builder writes them, read back as the player finds them: text
// without a font of its own is laid out with the built-in one.
TEST(BuiltinFontTest, LaysTextOutFromTheBuiltInResourcesFile)
{
    Font* built = MakeRow<Font>(kClassIDFont);
    Texture2D* texture = MakeRow<Texture2D>(kClassIDTexture2D);
    std::string problem;
    ASSERT_TRUE(MakeBuiltinFontResources({{kBuiltinFontResourceName, built}, {kBuiltinFontResourceName, texture}}, problem)) << problem;
    char folder[] = "/tmp/corvid-font-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/resources";
    SerializedFileWriter writer;
    writer.AddObject(10102, *built);
    writer.AddObject(10103, *texture);
    ASSERT_TRUE(writer.WriteFile(path));
    // The values needed later are copied before the originals are destroyed. With those gone, the
    // font that the layout finds has to come from the file.
    const int textureWidth = texture->GetDataWidth();
    const std::vector<CharacterInfo> glyphs = built->m_CharacterRects;
    DestroyObjectNow(built);
    DestroyObjectNow(texture);

    std::vector<std::string> trace;
    RecordingGfxDevice device(trace);
    SetGfxDevice(&device);
    PathNamePersistentManager manager(2);
    manager.SetPathRemap(kBuiltinResourcesPath, path);
    GetBuiltinResourceManager().InitializeBuiltinResources();
    TextQuadLayout layout;
    layout.SetFont(nullptr);
    layout.tabSize = 32.0F;
    layout.lineSpacing = 1.0F;
    layout.SetText("Hi");
    Font* font = layout.GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font, GetBuiltinResource<Font>(kBuiltinFontResourceName));
    EXPECT_EQ(font->m_FontSize, kBuiltinFontPixelSize);
    ASSERT_NE(font->m_Texture.Resolve(), nullptr);
    EXPECT_EQ(font->m_Texture->GetDataWidth(), textureWidth);

    std::vector<TextVertex> vertices(8);
    std::vector<uint16_t> indices(12);
    ASSERT_TRUE(layout.PrepareGlyphs());
    const TextQuadLayout::Output output = layout.Generate(vertices.data(), indices.data());
    EXPECT_EQ(output.vertexCount, 8);
    EXPECT_EQ(output.indexCount, 12);
    const CharacterInfo& h = glyphs['H' - 32];
    const CharacterInfo& i = glyphs['i' - 32];
    EXPECT_EQ(vertices[0].position, Vector3f(h.vert.x, h.vert.y, 0.0F));
    // The second quad starts one advance of H further on, with no kerning between the two letters:
    // an advance of 12 and an offset of 1 would put it at 13.
    EXPECT_EQ(vertices[4].position, Vector3f(h.width + i.vert.x, i.vert.y, 0.0F));
    EXPECT_EQ(vertices[6].uv, Vector2f(i.uv.x + i.uv.width, i.uv.y));
    // Extents are half sizes, hence the doubling. The width is the sum of the advances rather than
    // of the inked quads, and the height is that of one line.
    EXPECT_EQ(output.bounds.m_Extent.x * 2.0F, h.width + i.width);
    EXPECT_EQ(output.bounds.m_Extent.y * 2.0F, font->m_LineSpacing);
    // The texture is reached through the font, so it has to go first. Both are destroyed while the
    // device, a local of this test, is still set.
    DestroyObjectNow(font->m_Texture.Resolve());
    DestroyObjectNow(font);
    SetGfxDevice(nullptr);
    RemovePathRecursive(folder);
}
