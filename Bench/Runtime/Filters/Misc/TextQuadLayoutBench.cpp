/*
 * Times laying out a multi-line text as quads, against a bare loop that writes quads from a glyph
 * table. MakeFont and MakeText create the input, and the table is filled from the same font before
 * any timing, so both sides work from equal glyph rectangles and advances. Both write into the
 * same vertex and index buffers, sized for four vertices and six indices per character. The
 * reported ratio is the cost of the full layout over that of the loop.
 */
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextQuadLayout.h"

namespace
{
const int kLines = 40;
// Counts the newline, so a line has 49 visible characters or spaces and the text 40 x 50 = 2,000
// in all.
const int kLineLength = 50;

// A glyph-list font of 256 glyphs with pair kerning among the letters.
Font* MakeFont()
{
    RegisterMaximumClassID(kPlayerClassCount);
    RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr);
    InitializeClassRegistry();
    Font* font = static_cast<Font*>(CreateObjectOfClass(kClassIDFont, kInstanceIDNone, kMemFont, kCreationModeNormal));
    font->ResetToDefaults();
    font->m_GridFont = false;
    font->m_LineSpacing = 18.0F;
    for (int c = 0; c < 256; ++c)
    {
        CharacterInfo glyph;
        glyph.index = c;
        // The height is negative, so in WriteQuads the edge named top ends up 10 units below the
        // one named bottom. For 'A' (65) the rectangle starts at y = -3, is 7 wide, and the
        // advance is 9.
        glyph.vert = Rectf(1.0F, -3.0F - float(c % 5), 6.0F + float(c % 4), -10.0F);
        // The glyphs fill a 16 x 16 grid of cells; 65 falls in column 1, row 4.
        glyph.uv = Rectf(float(c % 16) / 16.0F, float(c / 16) / 16.0F, 1.0F / 16.0F, 1.0F / 16.0F);
        glyph.width = 7.0F + float(c % 3);
        font->m_CharacterRects.push_back(glyph);
    }
    for (int a = 'A'; a <= 'Z'; a += 3)
        for (int b = 'a'; b <= 'z'; b += 4)
            font->m_KerningValues.push_back({{uint16_t(a), uint16_t(b)}, -1.0F});
    font->WakeUp(kWakeUpCreatedByCode);
    return font;
}

std::string MakeText()
{
    const std::string words = "The quick brown Fox jumps over the lazy Dog, 0123 ";
    std::string text;
    for (int line = 0; line < kLines; ++line)
    {
        for (int i = 0; i < kLineLength - 1; ++i)
            text += words[size_t(line + i) % words.size()];
        text += '\n';
    }
    return text;
}

struct PlainGlyph
{
    Rectf vert, uv;
    float advance;
};

// The same quads from a 256-entry table: no measuring, alignment or kerning.
int WriteQuads(const std::vector<uint16_t>& text, const PlainGlyph* table, float lineHeight, TextVertex* vertices, uint16_t* indices)
{
    float x = 0.0F, y = 0.0F;
    int n = 0, k = 0;
    for (uint16_t c : text)
    {
        TextVertex* quad = vertices + n;
        if (c == '\n')
        {
            // Done before the quad is written, so the newline's own quad sits at the start of the
            // next line.
            y -= lineHeight;
            x = 0.0F;
        }
        const PlainGlyph& glyph = table[c & 0xFF];
        if (c == ' ' || c == '\n')
        {
            // Blanks still take four vertices, all at one point, but get no indices. The vertex
            // offset therefore stays at four times the character's position in the text.
            for (int i = 0; i < 4; ++i)
                quad[i].position = Vector3f(x, y, 0.0F);
        }
        else
        {
            const float left = x + glyph.vert.x, right = left + glyph.vert.width;
            const float bottom = y + glyph.vert.y, top = bottom + glyph.vert.height;
            quad[0] = TextVertex{Vector3f(left, bottom, 0.0F), Vector2f(glyph.uv.x, glyph.uv.y + glyph.uv.height)};
            quad[1] = TextVertex{Vector3f(right, bottom, 0.0F), Vector2f(glyph.uv.x + glyph.uv.width, glyph.uv.y + glyph.uv.height)};
            quad[2] = TextVertex{Vector3f(right, top, 0.0F), Vector2f(glyph.uv.x + glyph.uv.width, glyph.uv.y)};
            quad[3] = TextVertex{Vector3f(left, top, 0.0F), Vector2f(glyph.uv.x, glyph.uv.y)};
            // Vertex numbers must fit in 16 bits. 2,000 characters need 8,000 vertices; the limit
            // would be 16,384 characters.
            const uint16_t base = uint16_t(n);
            const uint16_t pattern[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3), base};
            std::copy(pattern, pattern + 6, indices + k);
            k += 6;
        }
        if (c != '\n')
            x += glyph.advance;
        n += 4;
    }
    return k;
}

// A GUI text of 2,000 characters on 40 lines, laid out centred in the middle of
// the screen, against writing the same quads straight from a glyph table.
void BM_TextQuadLayoutGenerate(benchmark::State& state)
{
    Font* font = MakeFont();
    TextQuadLayout layout;
    layout.SetFont(font);
    layout.tabSize = 32.0F;
    layout.lineSpacing = 1.0F;
    layout.anchor = 4;
    layout.alignment = 1;
    layout.SetText(MakeText());
    const size_t length = layout.text.size();
    std::vector<TextVertex> vertices(length * 4);
    std::vector<uint16_t> indices(length * 6);

    // A code from 0 to 255 indexes the table directly, and WriteQuads masks with 0xFF to stay
    // inside it.
    PlainGlyph table[256];
    for (int c = 0; c < 256; ++c)
    {
        Rectf vert, uv;
        font->GetGlyphRects(uint16_t(c), 0, 0, vert, uv);
        table[c] = PlainGlyph{vert, uv, font->GetGlyphAdvance(uint16_t(c), 0, 0)};
    }

    auto generate = [&] {
        benchmark::DoNotOptimize(layout.Generate(vertices.data(), indices.data()));
        benchmark::ClobberMemory();
    };
    auto plain = [&] {
        // The line height repeats the font's m_LineSpacing of 18 at a layout lineSpacing of 1;
        // change them together or the quads no longer match.
        benchmark::DoNotOptimize(WriteQuads(layout.text, table, 18.0F, vertices.data(), indices.data()));
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        generate();
    // 50 calls make up one timed round for both sides, so the factor cancels out in the ratio.
    auto generateBatch = [&] { for (int i = 0; i < 50; ++i) generate(); };
    auto plainBatch = [&] { for (int i = 0; i < 50; ++i) plain(); };
    const std::vector<double> best = BestAlternating(9, generateBatch, plainBatch);
    state.counters["x_table_loop"] = best[0] / best[1];
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(length));
    DestroyAndFreeObject(font);
}
BENCHMARK(BM_TextQuadLayoutGenerate);
} // namespace
