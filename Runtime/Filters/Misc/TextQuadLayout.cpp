/*
 * Measures a text line by line and then writes a quad for each character at a moving pen.
 * MeasureBlock calls MeasureLine until the text is used up and derives the widest line, the line
 * height and the anchor offsets, which Generate uses to place the pen. Both walks apply the same
 * rules for spaces, tabs and glyph advances, so a change to one needs the same change in the
 * other. Generate does not prepare glyphs itself: call PrepareGlyphs or GetBounds first.
 */
#include "Runtime/Filters/Misc/TextQuadLayout.h"
#include <algorithm>
#include <bitset>
#include <cmath>
#include "PlatformDependent/iPhonePlayer/RegistrationGlue.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Filters/Misc/TextQuadLayout";
const int kAnchorCount = 9;

void ReportMissingFont()
{
    ReportLogMessage("Text cannot be laid out: there is no font and the built-in font \"Arial.ttf\" is missing.", 0, kSourceFile, __LINE__, kLogModeError, 0);
}

float RoundToUnit(float value)
{
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2, where std::round would give
    // -3.
    return std::floor(value + 0.5F);
}

// The quad of a character without a glyph: four vertices at the pen, texture coordinates untouched.
void WritePenQuad(TextVertex* quad, float x, float y, float z, bool round)
{
    if (round)
    {
        x = RoundToUnit(x);
        y = RoundToUnit(y);
    }
    // The quad has no area, but it keeps four vertices per character, so character i owns the
    // vertices from 4 * i.
    for (int k = 0; k < 4; ++k)
        quad[k].position = Vector3f(x, y, z);
}

void WriteVertex(TextVertex& vertex, float x, float y, float z, float u, float v, bool round)
{
    if (round)
    {
        x = RoundToUnit(x);
        y = RoundToUnit(y);
    }
    vertex.position = Vector3f(x, y, z);
    vertex.uv = Vector2f(u, v);
}
}

TextQuadLayout::TextQuadLayout() : tabSize(0.0F)
{
}

void TextQuadLayout::SetText(const std::string& utf8)
{
    Utf8ToUtf16(utf8, text);
}

Font* TextQuadLayout::GetFont() const
{
    if (Font* resolved = font.Resolve())
        return resolved;
    return GetBuiltinFont();
}

bool TextQuadLayout::PrepareGlyphs()
{
    Font* resolved = GetFont();
    return resolved != nullptr && resolved->PrepareGlyphs(text.data(), int(text.size()), fontSize, fontStyle);
}

float TextQuadLayout::NextTabStop(float x) const
{
    // Written as a negation so that a NaN tab size also leaves x unchanged.
    if (!(tabSize > 0.0F))
        return x;
    float q = x / tabSize;
    // Makes the truncation below act like a floor for negative positions. With tabSize 4, x = -5
    // gives q = -1.25, then -2.25, and the stop is -4. A position already on a stop moves on: 8
    // gives 12.
    if (q < 0.0F)
        q -= 0.99999994F;
    return tabSize * (std::trunc(q) + 1.0F);
}

TextQuadLayout::LineWidth TextQuadLayout::GetLineWidth(int start) const
{
    if (const Font* resolved = GetFont())
        return MeasureLine(*resolved, start);
    // The next position lies past the end, so a caller's loop over lines stops here too.
    return LineWidth{0.0F, int(text.size()) + 1};
}

// Spaces and tabs only move where the next glyph starts, so trailing ones add nothing.
TextQuadLayout::LineWidth TextQuadLayout::MeasureLine(const Font& font, int start) const
{
    const int length = int(text.size());
    // An empty line still moves on by one character, which MeasureBlock's loop needs in order to
    // end.
    if (start >= length || text[start] == '\n')
        return LineWidth{0.0F, start + 1};
    const bool tabStops = tabSize > 0.0F;
    float committed = 0.0F;
    // Where the pending run starts, in layout units, and its length in font units.
    float runStart = 0.0F;
    // Spaces collect here and count only once a glyph follows them.
    float pending = 0.0F;
    int i = start;
    for (; i < length && text[i] != '\n'; ++i)
    {
        const uint16_t c = text[i];
        if (c == ' ' || (c == '\t' && !tabStops))
            pending += font.GetGlyphAdvance(' ', fontSize, fontStyle);
        else if (c == '\t')
        {
            // Only the start of the next run moves; the committed width waits for a glyph after
            // the tab.
            runStart = NextTabStop(runStart + pending * scale);
            pending = 0.0F;
        }
        else
        {
            // With scale 2, glyph advance 10 and space advance 5, the text "A B " commits 20 after
            // A and 20 + (5 + 10) * 2 = 50 after B; the last space stays pending and the width is
            // 50.
            committed = runStart + (pending + font.GetGlyphAdvance(c, fontSize, fontStyle)) * scale;
            runStart = committed;
            pending = 0.0F;
        }
    }
    return LineWidth{committed, i + 1};
}

float TextQuadLayout::GetLineHeight() const
{
    const Font* resolved = GetFont();
    return resolved != nullptr ? LineHeightOf(*resolved) : 0.0F;
}

float TextQuadLayout::LineHeightOf(const Font& font) const
{
    // lineSpacing is a factor on the font's spacing: 1.5 times 20 at scale 2 gives 60.
    return scale * (lineSpacing * font.GetLineSpacing(fontSize));
}

TextQuadLayout::Block TextQuadLayout::MeasureBlock(const Font& font) const
{
    Block block;
    const int length = int(text.size());
    // The step comes from line.next. A newline at the very end opens no further line: "a\n" counts
    // one line, "a\n\nb" three.
    for (int start = 0; start < length;)
    {
        const LineWidth line = MeasureLine(font, start);
        if (block.lineCount < kKeptLineWidths)
            block.lineWidths[block.lineCount] = line.width;
        ++block.lineCount;
        block.maxWidth = std::max(block.maxWidth, line.width);
        start = line.next;
    }
    block.lineHeight = LineHeightOf(font);
    const float totalHeight = float(block.lineCount) * block.lineHeight;
    // Anchor 4 is column 1, row 1: a block 100 wide and 40 high gets offsets -50 and 20, which
    // puts its centre on the anchor point.
    const int placement = anchor >= 0 && anchor < kAnchorCount ? anchor : 0;
    const int column = placement % 3;
    const int row = placement / 3;
    block.xOffset = column == 0 ? 0.0F : column == 1 ? block.maxWidth * -0.5F : -block.maxWidth;
    block.yOffset = row == 0 ? 0.0F : row == 1 ? totalHeight * 0.5F : totalHeight;
    return block;
}

AABB TextQuadLayout::BoundsOf(const Block& block) const
{
    const float totalHeight = float(block.lineCount) * block.lineHeight;
    // yOffset is the block's top edge, so the lowest point is the total height below it.
    const Vector3f min(block.xOffset, block.yOffset - totalHeight, depth);
    const Vector3f max(block.xOffset + block.maxWidth, block.yOffset, depth);
    // The box is built from its centre and half its size: x from 0 to 100 gives 50 and 50.
    return AABB((min + max) * 0.5F, (max - min) * 0.5F);
}

AABB TextQuadLayout::GetBounds()
{
    // Has to run before measuring; a failure is ignored and the block is measured with whatever
    // glyphs the font has.
    PrepareGlyphs();
    const Font* resolved = GetFont();
    if (resolved == nullptr)
    {
        ReportMissingFont();
        return AABB(Vector3f(0.0F, 0.0F, depth), Vector3f(0.0F, 0.0F, 0.0F));
    }
    return BoundsOf(MeasureBlock(*resolved));
}

TextQuadLayout::Output TextQuadLayout::Generate(TextVertex* vertices, uint16_t* indices)
{
    const Font* resolved = GetFont();
    if (resolved == nullptr)
    {
        ReportMissingFont();
        return Output{0, 0, AABB(Vector3f(0.0F, 0.0F, depth), Vector3f(0.0F, 0.0F, 0.0F))};
    }
    const Font& glyphs = *resolved;
    const Block block = MeasureBlock(glyphs);
    Output output{0, 0, BoundsOf(block)};

    // Grid cells measure one unit before scaling, so at a small scale whole-unit rounding would
    // usually collapse them.
    const bool round = pixelCorrect && !glyphs.IsGridFont();
    // Only characters whose low byte begins or ends a pair are looked up.
    std::bitset<256> kernsAfter, kernsBefore;
    // The two sets only rule characters out. Both bits can be set by different pairs, so
    // FindKerningPair may still return null.
    for (const Font::KerningPair& pair : glyphs.m_KerningValues)
    {
        kernsAfter.set(pair.first.first & 0xFF);
        kernsBefore.set(pair.first.second & 0xFF);
    }
    const bool tabStops = tabSize > 0.0F;
    // Limits the quads only; the block and its bounds still cover the whole text.
    const int count = std::min(int(text.size()), kMaxGeneratedCharacters);
    float penX = block.xOffset;
    float penY = block.yOffset;
    // Where the current line starts after its alignment: tab stops count from there,
    // as the line's measurement does.
    float lineX = block.xOffset;
    bool lineStart = true;
    int line = 0;
    // The vertex count grows in the loop header so that the branches that leave with continue
    // count their quad too.
    for (int i = 0; i < count; ++i, output.vertexCount += 4)
    {
        const uint16_t c = text[i];
        if (lineStart)
        {
            // At a line start i is the line's first character, so a line past the kept widths can
            // be measured from here.
            const float width = line < kKeptLineWidths ? block.lineWidths[line] : MeasureLine(glyphs, i).width;
            ++line;
            // In a block 100 wide, a line of 60 moves by 20 when centred and by 40 when
            // right-aligned.
            if (alignment == 1)
                penX += (block.maxWidth - width) * 0.5F;
            else if (alignment == 2)
                penX += block.maxWidth - width;
            lineX = penX;
            lineStart = false;
        }
        TextVertex* quad = vertices + output.vertexCount;
        if (c == ' ' || (c == '\t' && !tabStops))
        {
            WritePenQuad(quad, penX, penY, depth, round);
            penX += scale * glyphs.GetGlyphAdvance(' ', fontSize, fontStyle);
            continue;
        }
        if (c == '\t')
        {
            // With lineX 20, tabSize 40 and the pen at 35, the offset 15 moves to stop 40 and the
            // pen to 60.
            penX = lineX + NextTabStop(penX - lineX);
            WritePenQuad(quad, penX, penY, depth, round);
            continue;
        }
        if (c == '\n')
        {
            // y grows upwards, so the next line lies lower. The newline's own quad is placed at
            // the start of that line.
            penY -= block.lineHeight;
            penX = block.xOffset;
            WritePenQuad(quad, penX, penY, depth, round);
            lineStart = true;
            continue;
        }

        Rectf vert;
        Rectf uv;
        glyphs.GetGlyphRects(c, fontSize, fontStyle, vert, uv);
        vert.x *= scale;
        vert.y *= scale;
        vert.width *= scale;
        vert.height *= scale;
        // Runs before the edges are computed, so the offset moves this glyph and all that follow
        // on the line.
        if (i > 0 && kernsAfter[text[i - 1] & 0xFF] && kernsBefore[c & 0xFF])
            if (const Font::KerningPair* pair = glyphs.FindKerningPair(text[i - 1], c))
                penX += scale * pair->second;
        const float left = penX + vert.x;
        const float right = penX + (vert.x + vert.width);
        const float bottom = penY + vert.y;
        const float top = penY + (vert.y + vert.height);
        // The bottom edge takes uv.y + uv.height. A grid quad has a negative height, so its
        // "bottom" is the upper edge and matches the top of the cell.
        WriteVertex(quad[0], left, bottom, depth, uv.x, uv.y + uv.height, round);
        WriteVertex(quad[1], right, bottom, depth, uv.x + uv.width, uv.y + uv.height, round);
        WriteVertex(quad[2], right, top, depth, uv.x + uv.width, uv.y, round);
        WriteVertex(quad[3], left, top, depth, uv.x, uv.y, round);

        // The last allowed character starts at vertex 65532, so n + 3 still fits in 16 bits.
        const uint16_t n = uint16_t(output.vertexCount);
        uint16_t* triangles = indices + output.indexCount;
        // Two triangles, 1-2-0 and 2-3-0, share the diagonal from corner 0 to corner 2.
        triangles[0] = uint16_t(n + 1);
        triangles[1] = uint16_t(n + 2);
        triangles[2] = n;
        triangles[3] = uint16_t(n + 2);
        triangles[4] = uint16_t(n + 3);
        triangles[5] = n;
        output.indexCount += 6;

        penX += scale * glyphs.GetGlyphAdvance(c, fontSize, fontStyle);
        // Keeps fractions from adding up between glyphs: a pen at 10 with an advance of 7.4 goes
        // on from 17.
        if (round)
            penX = RoundToUnit(penX);
    }
    return output;
}
