#include <gtest/gtest.h>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Tools/ContentBuilder/BuiltinFont.h"
#include "Tools/ContentBuilder/FontRasterizer.h"

namespace
{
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
        EXPECT_EQ(glyph.vert.width, glyph.uv.width * font.textureWidth) << code;
        EXPECT_EQ(glyph.vert.height, -glyph.uv.height * font.textureHeight) << code;
    }
    EXPECT_EQ(font.glyphs[0].uv, Rectf()) << "space has no picture";

    // Capital letters reach from the cap height to the baseline.
    const CharacterInfo& h = font.glyphs['H' - 32];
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
