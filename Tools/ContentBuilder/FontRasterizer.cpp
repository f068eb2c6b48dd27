/*
 * Renders a font face into one square coverage image with the records needed to draw its
 * characters. RasterizeFont opens the face through FaceFile, renders all characters into their own
 * buffers, and only then looks for an image size, because Pack needs every glyph's dimensions. It
 * copies the glyphs to their places, turning the image upside down for the texture's row order,
 * and gathers the kerning last. The output is reset first and filled after the last step that can
 * fail, so a failure leaves it empty.
 */
#include "Tools/ContentBuilder/FontRasterizer.h"
#include <algorithm>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace
{
const int kFirstPrintable = 32;
// The codes 127 to 159 between the two ranges are control characters and are skipped.
const int kLastPrintable = 126;
const int kFirstLatin1 = 160;
const int kLastLatin1 = 255;
// Empty texels around each glyph, so filtering at a quad's edge never reaches a neighbour.
const int kPadding = 2;
// The last size tried: doubling from 64 reaches 4096 after six steps, and the next step gives up.
const int kLargestTexture = 4096;

float FromFixed26Dot6(FT_Pos value)
{
    // FreeType gives these distances in 1/64 pixel, so 736 becomes 11.5 pixels.
    return float(value) / 64.0F;
}

struct RenderedGlyph
{
    int code;
    int width, rows;
    // Pixels from the pen to the bitmap's left edge, and from the baseline up to its top row.
    int left, top;
    float advance;
    std::vector<uint8_t> coverage;  // top row first
    int x = 0, y = 0;               // place in the image, y from its top
};

// Shelf packing in code order; false when the glyphs do not fit the size.
bool Pack(std::vector<RenderedGlyph>& glyphs, int size)
{
    int x = 0, y = 0, shelf = 0;
    for (RenderedGlyph& glyph : glyphs)
    {
        // Glyphs without pixels, such as the space, take no room and keep the place 0, 0.
        if (glyph.width == 0 || glyph.rows == 0)
            continue;
        const int width = glyph.width + kPadding;
        const int rows = glyph.rows + kPadding;
        // A full shelf is closed and the next starts below its tallest glyph. In a 64 texel image,
        // glyphs 30 wide take 32 each with padding, so the third one wraps.
        if (x + width > size)
        {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        // The width is tested again because a glyph wider than the whole image does not fit on a
        // fresh shelf either. After a failure the caller retries with a larger size, and the
        // places are all assigned anew.
        if (x + width > size || y + rows > size)
            return false;
        glyph.x = x;
        glyph.y = y;
        x += width;
        shelf = std::max(shelf, rows);
    }
    return true;
}

// Owns the FreeType library and the face opened with it. Open is meant to be called once per
// object, and the destructor copes with an Open that stopped halfway.
class FaceFile
{
public:
    ~FaceFile()
    {
        // The face goes first: closing the library also destroys its faces, and the handle would
        // then be dangling.
        if (m_Face != nullptr)
            FT_Done_Face(m_Face);
        if (m_Library != nullptr)
            FT_Done_FreeType(m_Library);
    }

    bool Open(const std::string& path, int pixelSize, std::string& problem)
    {
        if (FT_Init_FreeType(&m_Library) != 0)
            return Fail("the font library does not start", problem);
        if (FT_New_Face(m_Library, path.c_str(), 0, &m_Face) != 0)
            return Fail("cannot be opened as a font face", problem);
        // A width of 0 means the same as the height.
        if (FT_Set_Pixel_Sizes(m_Face, 0, FT_UInt(pixelSize)) != 0)
            return Fail("cannot be rendered at that size", problem);
        return true;
    }

    FT_Face Get() const { return m_Face; }

private:
    static bool Fail(const char* message, std::string& problem)
    {
        problem = message;
        return false;
    }

    FT_Library m_Library = nullptr;
    FT_Face m_Face = nullptr;
};

bool Render(FT_Face face, int code, RenderedGlyph& glyph, std::string& problem)
{
    // The copy below takes one byte per pixel, so bitmaps in another format, such as one bit per
    // pixel, are refused.
    if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0 || face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        problem = "has no renderable glyph for character " + std::to_string(code);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.code = code;
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = FromFixed26Dot6(slot->advance.x);
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.rows));
    // The slot's bitmap is overwritten by the next character loaded, so its pixels are copied out
    // now. Rows are copied one at a time because the pitch, the distance between rows, may be
    // larger than the width.
    for (int row = 0; row < glyph.rows; ++row)
        std::copy_n(bitmap.buffer + row * bitmap.pitch, glyph.width, glyph.coverage.begin() + row * glyph.width);
    return true;
}

void CollectKerning(FT_Face face, RasterizedFont& font)
{
    if (!FT_HAS_KERNING(face))
        return;
    // Going through the first character outside and the second inside yields the pairs in
    // ascending order, which the kerning list must keep.
    for (int previous = kFirstPrintable; previous <= kLastPrintable; ++previous)
        for (int current = kFirstPrintable; current <= kLastPrintable; ++current)
        {
            FT_Vector delta;
            if (FT_Get_Kerning(face, FT_Get_Char_Index(face, FT_ULong(previous)), FT_Get_Char_Index(face, FT_ULong(current)), FT_KERNING_DEFAULT, &delta) == 0
                && delta.x != 0)
                font.kerning.push_back({{uint16_t(previous), uint16_t(current)}, FromFixed26Dot6(delta.x)});
        }
}
}

bool RasterizeFont(const std::string& facePath, int pixelSize, RasterizedFont& font, std::string& problem)
{
    font = RasterizedFont();
    FaceFile face;
    if (!face.Open(facePath, pixelSize, problem))
        return false;
    std::vector<RenderedGlyph> rendered;
    for (int code = kFirstPrintable; code <= kLastLatin1; ++code)
    {
        if (code > kLastPrintable && code < kFirstLatin1)
            continue;
        rendered.emplace_back();
        if (!Render(face.Get(), code, rendered.back(), problem))
            return false;
    }

    int size = 64;
    // Each failed attempt doubles both sides, so the image is the smallest power of two from 64 up
    // in which this packing fits.
    while (!Pack(rendered, size))
        if ((size *= 2) > kLargestTexture)
        {
            problem = "has glyphs too large for one texture at that size";
            return false;
        }

    const FT_Size_Metrics& metrics = face.Get()->size->metrics;
    font.pixelSize = pixelSize;
    font.ascender = FromFixed26Dot6(metrics.ascender);
    font.lineHeight = FromFixed26Dot6(metrics.height);
    font.textureWidth = size;
    font.textureHeight = size;
    font.alpha.assign(size_t(size) * size_t(size), 0);
    for (const RenderedGlyph& glyph : rendered)
    {
        // A glyph without pixels gets just its code and advance, so a space still moves the pen.
        CharacterInfo info;
        info.index = glyph.code;
        info.width = glyph.advance;
        if (glyph.width != 0 && glyph.rows != 0)
        {
            // The image's top row is the texture's last.
            for (int row = 0; row < glyph.rows; ++row)
                std::copy_n(glyph.coverage.begin() + row * glyph.width, glyph.width,
                    font.alpha.begin() + size_t(size - 1 - (glyph.y + row)) * size + glyph.x);
            // The rectangle starts at the glyph's lowest row. With size 64, y 10 and 12 rows, the
            // copy fills texture rows 53 down to 42, and the rectangle starts at 42/64.
            info.uv = Rectf(float(glyph.x) / float(size), float(size - glyph.y - glyph.rows) / float(size),
                float(glyph.width) / float(size), float(glyph.rows) / float(size));
            // Measured from the line's top, not the baseline: with an ascender of 15 and a top of
            // 12 the quad starts at -3, and the negative height extends it downwards.
            info.vert = Rectf(float(glyph.left), float(glyph.top) - font.ascender, float(glyph.width), -float(glyph.rows));
        }
        font.glyphs.push_back(info);
    }
    CollectKerning(face.Get(), font);
    return true;
}
