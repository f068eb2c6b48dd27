/*
 * Lays out strings as meshes of glyph quads with one caret position per character, and caches the
 * results process-wide. A request is hashed over its font, layout settings and text; a matching
 * generator is stamped with the current frame and returned, otherwise a new one runs the whole
 * layout in its constructor and joins both the creation-order list and the hash index. Layout
 * works from a pen at the origin, so one mesh serves different rectangles: placement, caret lookup
 * and hit testing add or subtract the origin computed for the rectangle. The list and the index
 * must change together, since eviction walks one and lookup uses the other.
 */
#include "Runtime/GUI/TextMeshGenerator2.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include "Runtime/Allocator/TempArray.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/SubMeshDrawing.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/VertexBufferData.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/GUI/TextMeshGenerator2";
const int kUnusedFramesBeforeEviction = 6;
const int kMeshObjectFlags = 13;
const uint16_t kNewline = 10;
const uint16_t kTab = 9;
const uint16_t kSpace = 32;

// Creation order, walked by the eviction; the index finds a generator by its settings'
// hash, so a frame of many texts does not compare every text with every generator.
std::vector<TextMeshGenerator2*> s_Generators;
// A multimap, because different settings can share a hash; a candidate counts only once Matches
// has compared the settings themselves.
std::unordered_multimap<size_t, TextMeshGenerator2*> s_GeneratorIndex;

size_t Mix(size_t seed, size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Floats that compare equal hash alike: both zeros hash as one.
size_t FloatBits(float value)
{
    // Matches compares floats with ==, under which 0 and -0 are equal although their bits differ.
    // Without this case the two would hash apart and equal settings would miss the cache.
    if (value == 0.0F)
        return 0;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Must cover nothing that Matches ignores, or equal settings could land under different hashes and
// be laid out twice.
size_t SettingsHash(InstanceID font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle, const UTF16String& text)
{
    size_t hash = Mix(Mix(Mix(size_t(font), size_t(alignment)), FloatBits(wrapWidth)), FloatBits(tabSize));
    hash = Mix(Mix(Mix(hash, size_t(fontSize)), size_t(fontStyle)), size_t(text.length));
    for (int32_t i = 0; i < text.length; ++i)
        hash = hash * 31 + text.text[i];
    return hash;
}

int CurrentFrame()
{
    Object* manager = GetManagerByIndex(kManagerTimeManager);
    // Without a time manager the frame is 0, so generators stamped under the same condition have
    // age 0 and stay cached.
    return manager != nullptr ? static_cast<TimeManager*>(manager)->GetFrameCount() : 0;
}

// 0 left, 1 centre, 2 right; alignments outside 0 to 8 lay out as left.
int ColumnOf(int alignment)
{
    // Alignments run row by row, three to a row, so the remainder is the column: 5 is the middle
    // row's right end, 5 % 3 = 2.
    return alignment >= 0 && alignment <= 8 ? alignment % 3 : 0;
}

float Snap(float value)
{
    return std::floor(value + 0.5F);
}

// The quads and caret positions of the characters being laid out.
struct Layout
{
    // Borrowed arrays with four positions and four uvs per character but one caret, so character i
    // owns vertices 4 * i to 4 * i + 3.
    Vector3f* positions;
    Vector2f* uvs;
    Vector2f* carets;
    int alignment;

    // Gives a character without a visible glyph four coincident vertices. No indices refer to
    // them, but they keep vertex numbers in step with character numbers, which Shift depends on.
    void FlatQuad(int i, float x, float y)
    {
        for (int v = 0; v < 4; ++v)
        {
            positions[4 * i + v] = Vector3f(x, y, 0.0F);
            uvs[4 * i + v] = Vector2f(0.0F, 0.0F);
        }
    }
    // Moves carets along with quads, so that cursor placement and hit testing still agree with the
    // drawn glyphs after aligning or wrapping.
    void Shift(int first, int count, float dx, float dy)
    {
        for (int i = first; i < first + count; ++i)
        {
            carets[i].x += dx;
            carets[i].y += dy;
            for (int v = 4 * i; v < 4 * i + 4; ++v)
            {
                positions[v].x += dx;
                positions[v].y += dy;
            }
        }
    }
    // Puts a finished line against the origin: right-aligned lines end there, centred ones straddle it.
    void AlignLine(float width, int first, int count)
    {
        const int column = ColumnOf(alignment);
        if (column == 2)
            Shift(first, count, -width, 0.0F);
        else if (column == 1)
            Shift(first, count, std::floor(-width * 0.5F + 0.5F), 0.0F);
    }
};
}

// The cache keeps ownership of the result; the pointer is good only until GarbageCollect or Flush
// deletes the generator.
TextMeshGenerator2* TextMeshGenerator2::Get(const UTF16String& text, Font* font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    if (font == nullptr)
        return nullptr;
    bool droppedOverride = false;
    // Overrides are cleared before hashing, so requests that differ only in size or style share
    // one generator for a font that is not dynamic.
    if (!font->IsDynamic())
    {
        droppedOverride = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    const InstanceID fontID = font->GetInstanceID();
    const size_t hash = SettingsHash(fontID, alignment, wrapWidth, tabSize, fontSize, fontStyle, text);
    const auto candidates = s_GeneratorIndex.equal_range(hash);
    for (auto it = candidates.first; it != candidates.second; ++it)
    {
        TextMeshGenerator2* generator = it->second;
        if (generator->Matches(fontID, alignment, wrapWidth, tabSize, fontSize, fontStyle, text))
        {
            generator->m_LastUsedFrame = CurrentFrame();
            return generator;
        }
    }
    // Reached only on a cache miss, so a text drawn repeatedly from the cache does not log the
    // warning again.
    if (droppedOverride)
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, kSourceFile, __LINE__, kLogModeWarning, 0);
    TextMeshGenerator2* made = new TextMeshGenerator2(text, *font, alignment, wrapWidth, tabSize, fontSize, fontStyle);
    made->m_Hash = hash;
    s_Generators.push_back(made);
    s_GeneratorIndex.emplace(hash, made);
    return made;
}

void TextMeshGenerator2::GarbageCollect()
{
    const int frame = CurrentFrame();
    // Walks backwards because erasing entry i moves just the later ones, which have been visited.
    // A generator last used in frame 10 survives frame 15 and goes in frame 16.
    for (size_t i = s_Generators.size(); i-- > 0;)
    {
        if (frame - s_Generators[i]->m_LastUsedFrame >= kUnusedFramesBeforeEviction)
        {
            // The hash narrows the search, but the pointer decides, as other generators may be
            // stored under the same hash. The index entry goes before the delete, while m_Hash can
            // still be read.
            const auto candidates = s_GeneratorIndex.equal_range(s_Generators[i]->m_Hash);
            for (auto it = candidates.first; it != candidates.second; ++it)
            {
                if (it->second == s_Generators[i])
                {
                    s_GeneratorIndex.erase(it);
                    break;
                }
            }
            delete s_Generators[i];
            s_Generators.erase(s_Generators.begin() + std::ptrdiff_t(i));
        }
    }
}

void TextMeshGenerator2::Flush()
{
    for (TextMeshGenerator2* generator : s_Generators)
        delete generator;
    s_Generators.clear();
    s_GeneratorIndex.clear();
}

size_t TextMeshGenerator2::GetCacheSize()
{
    return s_Generators.size();
}

// Stamped with the frame it is made in, so that a text only measured this frame is
// still there for the next one.
TextMeshGenerator2::TextMeshGenerator2(const UTF16String& text, Font& font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle)
    : m_WrapWidth(wrapWidth), m_Alignment(alignment), m_TabSize(tabSize), m_Font(font.GetInstanceID()), m_FontSize(fontSize),
      m_FontStyle(fontStyle), m_Mesh(nullptr), m_LastUsedFrame(CurrentFrame())
{
    // The copy comes first because Generate reads m_Text, and Matches later compares requests with
    // it.
    m_Text.CopyFrom(text);
    Generate(font);
}

TextMeshGenerator2::~TextMeshGenerator2()
{
    if (m_Mesh != nullptr)
        DestroyObjectNow(m_Mesh);
}

// Cheapest fields first, the text last.
bool TextMeshGenerator2::Matches(InstanceID font, int alignment, float wrapWidth, float tabSize, int fontSize, int fontStyle, const UTF16String& text) const
{
    return m_Font == font && m_Alignment == alignment && m_WrapWidth == wrapWidth && m_TabSize == tabSize && m_FontSize == fontSize &&
        m_FontStyle == fontStyle && m_Text.SameText(text);
}

void TextMeshGenerator2::Generate(Font& font)
{
    font.PrepareGlyphs(m_Text.text, m_Text.length, m_FontSize, m_FontStyle);
    // One quad per character plus one for the end must fit 16-bit indices.
    int n = m_Text.length;
    // 16383 characters would need 16384 * 4 = 65536 vertices, one too many, so the cut is at
    // 16382, needing 65532.
    if ((n + 1) * 4 > 65535)
        n = kMaxCharacters;
    const int quads = n + 1;

    m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    m_Mesh->ResetToDefaults();
    m_Mesh->WakeUp(kWakeUpCreatedByCode);
    m_Mesh->SetObjectFlags(kMeshObjectFlags);
    std::vector<Vector3f> positions(size_t(quads) * 4);
    std::vector<Vector2f> uvs(size_t(quads) * 4);
    m_CursorPositions.resize(size_t(quads));
    // Six per character is the upper bound; spaces, tabs and newlines add none, so indexCount
    // tells how many are filled.
    CORVID_TEMP_ARRAY(uint16_t, indices, size_t(n) * 6, kMemFontTemp);
    Layout layout{positions.data(), uvs.data(), m_CursorPositions.data(), m_Alignment};

    const float lineHeight = Snap(font.GetLineSpacing(m_FontSize));
    const bool wrap = m_WrapWidth != 0.0F;
    float x = 0.0F, y = 0.0F;
    int lineStart = 0;
    float lineWidth = 0.0F, maxWidth = 0.0F;
    // The spaces since the last glyph, and where they began.
    float spaceRun = 0.0F, spaceRunStartX = 0.0F;
    // The word after the last space or tab.
    int wordStart = 0;
    float wordStartX = 0.0F, wordWidth = 0.0F;
    int indexCount = 0;

    // Runs one step past the text, with a newline standing in for the end. This closes the last
    // line, supplies the end caret and counts the line's height, so an empty text still has one
    // caret and is one line high.
    for (int i = 0; i <= n; ++i)
    {
        m_CursorPositions[size_t(i)] = Vector2f(x, y);
        const uint16_t c = i < n ? m_Text.text[i] : kNewline;
        if (c == kNewline)
        {
            layout.FlatQuad(i, x, y);
            // The count includes the newline itself, so its caret is aligned with the line it
            // ends.
            layout.AlignLine(lineWidth, lineStart, i + 1 - lineStart);
            y += lineHeight;
            maxWidth = std::max(maxWidth, lineWidth);
            lineWidth = 0.0F;
            x = 0.0F;
            spaceRun = 0.0F;
            lineStart = wordStart = i + 1;
        }
        else if (c == kSpace)
        {
            layout.FlatQuad(i, x, y);
            const float advance = font.GetGlyphAdvance(kSpace, m_FontSize, m_FontStyle);
            // Only the first space of a run records where the run began; if the next word wraps,
            // the finished line is aligned by that width, without its trailing spaces.
            if (spaceRun == 0.0F)
                spaceRunStartX = x;
            x += advance;
            // Spaces wait here and enter lineWidth only when a glyph follows. With 10 pixel glyphs
            // and a 4 pixel space, "ab " moves the pen to 24 but aligns as 20 wide.
            spaceRun += advance;
            wordStartX = x;
            wordStart = i + 1;
            wordWidth = 0.0F;
        }
        else if (c == kTab)
        {
            if (spaceRun == 0.0F)
                spaceRunStartX = x;
            // The next stop lies strictly beyond the pen: with a tab size of 40, x = 30 goes to 40
            // and x = 40 goes to 80. A tab size of 0 or less leaves the pen in place, which also
            // avoids dividing by zero.
            const float stop = m_TabSize > 0.0F ? (std::floor(x / m_TabSize) + 1.0F) * m_TabSize : x;
            if (wrap && stop > m_WrapWidth)
            {
                // The tab opens the next line; it is not part of the finished one.
                layout.AlignLine(lineWidth, lineStart, i - lineStart);
                x = m_TabSize;
                lineWidth = m_TabSize;
                maxWidth = std::max(maxWidth, m_TabSize);
                y += lineHeight;
                lineStart = wordStart = i + 1;
                layout.FlatQuad(i, x, y);
            }
            else
            {
                x = stop;
                // The pen already includes any spaces before the tab, hence spaceRun is cleared so
                // they are not added again.
                lineWidth = x;
                layout.FlatQuad(i, x, y);
                spaceRun = 0.0F;
                wordWidth = 0.0F;
                wordStart = i + 1;
                wordStartX = x;
            }
        }
        else
        {
            Rectf v, t;
            font.GetGlyphRects(c, m_FontSize, m_FontStyle, v, t);
            const float advance = Snap(font.GetGlyphAdvance(c, m_FontSize, m_FontStyle));
            v = Rectf(Snap(v.x), Snap(v.y), Snap(v.width), Snap(v.height));
            if (i > 0 && font.HasKerningPairs())
            {
                if (const Font::KerningPair* pair = font.FindKerningPair(m_Text.text[i - 1], c))
                {
                    float kerning = pair->second;
                    // Pair values are in the font's own size and are scaled to the requested one:
                    // -3 at size 32 becomes -1.5 at size 16, which snaps to -1.
                    if (m_FontSize != 0 && font.m_FontSize > 0)
                        kerning = Snap(kerning * float(m_FontSize) / float(font.m_FontSize));
                    x += kerning;
                }
            }
            Vector3f* quad = &positions[size_t(i) * 4];
            Vector2f* quadUV = &uvs[size_t(i) * 4];
            const float left = x + v.x, right = x + v.x + v.width;
            // Lines advance towards larger y while the glyph rectangle counts the other way, so
            // its offsets are subtracted.
            const float top = y - v.y, bottom = y - v.y - v.height;
            quad[0] = Vector3f(left, top, 0.0F);
            quad[1] = Vector3f(right, top, 0.0F);
            quad[2] = Vector3f(right, bottom, 0.0F);
            quad[3] = Vector3f(left, bottom, 0.0F);
            quadUV[0] = Vector2f(t.x, t.y + t.height);
            quadUV[1] = Vector2f(t.x + t.width, t.y + t.height);
            quadUV[2] = Vector2f(t.x + t.width, t.y);
            quadUV[3] = Vector2f(t.x, t.y);
            // Numbered by character, not by visible glyph, to match the flat quads left for
            // spaces, tabs and newlines.
            const uint16_t b = uint16_t(4 * i);
            const uint16_t triangles[6] = {uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3), b};
            std::copy(triangles, triangles + 6, indices + indexCount);
            indexCount += 6;

            // Tested after the quad is written, so a wrap moves this glyph together with the rest
            // of its word. A glyph that ends exactly at the wrap width stays. With width 50, 10
            // pixel glyphs and a 4 pixel space, "abc def" overflows at "e" (44 + 10): the first
            // line aligns as 30 wide, "de" moves left by 34 and down a line, and the pen goes from
            // 44 to 10 before "e" advances it to 20.
            if (wrap && x + advance > m_WrapWidth)
            {
                // No space or tab has set a break point on this line. The word's start values may
                // still be those of an earlier line, so they are all replaced here before use.
                if (wordStart == lineStart)
                {
                    // One word longer than the line: break before this glyph.
                    wordWidth = 0.0F;
                    wordStart = i;
                    spaceRunStartX = x;
                    wordStartX = x;
                }
                // Covers only the characters staying behind. The word moved down remains unaligned
                // until its own line is finished; aligning it here as well would offset it twice.
                layout.AlignLine(spaceRunStartX, lineStart, wordStart - lineStart);
                layout.Shift(wordStart, i + 1 - wordStart, -wordStartX, lineHeight);
                maxWidth = std::max(maxWidth, lineWidth);
                lineStart = wordStart;
                x -= wordStartX;
                y += lineHeight;
                lineWidth = wordWidth;
                wordStartX = 0.0F;
            }
            x += advance;
            wordWidth += advance;
            lineWidth += spaceRun + advance;
            spaceRun = 0.0F;
        }
    }

    const float width = Snap(maxWidth);
    const int column = ColumnOf(m_Alignment);
    const float left = column == 1 ? -Snap(maxWidth * 0.5F) : column == 2 ? -width : 0.0F;
    // The left edge follows the same convention as the lines: for a width of 80 it is 0, -40 or
    // -80 for left, centre or right.
    m_Extents = Rectf(left, 0.0F, width, y);

    m_Mesh->ResizeVertices(uint32_t(quads) * 4, kChannelMaskVertex | kChannelMaskTexCoord0);
    VertexData& vertices = m_Mesh->GetVertexData();
    std::copy(positions.begin(), positions.end(), vertices.OpenVertexChannel<Vector3f>(kShaderChannelVertex));
    std::copy(uvs.begin(), uvs.end(), vertices.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0));
    m_Mesh->SetChannelsDirty(kChannelMaskVertex | kChannelMaskTexCoord0, false);
    m_Mesh->SetSubMeshIndices16(indices, uint32_t(indexCount), 0, false);
}

Vector2f TextMeshGenerator2::TextOrigin(const Rectf& r) const
{
    if (m_Alignment < 0 || m_Alignment > 8)
        return Vector2f(0.0F, 0.0F);
    const int column = m_Alignment % 3;
    const int row = m_Alignment / 3;
    const float x = column == 0 ? Snap(r.x) : column == 1 ? Snap(r.x + r.width * 0.5F) : Snap(r.x + r.width);
    // Only the height is needed from the extents, because lines are already aligned around x = 0.
    // Centring a text 30 high in a rectangle at y = 20 with height 40 gives (40 + 40 - 30) / 2 =
    // 25. A taller text sticks out evenly above and below.
    const float y = row == 0 ? Snap(r.y) : row == 1 ? Snap((2.0F * r.y + r.height - m_Extents.height) * 0.5F) : Snap(r.y + r.height - m_Extents.height);
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator2::CursorPositionAt(const Rectf& rect, int index) const
{
    // Generate stores at least the end caret, so last is never negative and the clamp range is
    // valid.
    const int last = int(m_CursorPositions.size()) - 1;
    const Vector2f& caret = m_CursorPositions[size_t(std::clamp(index, 0, last))];
    const Vector2f origin = TextOrigin(rect);
    return Vector2f(origin.x + caret.x, origin.y + caret.y);
}

// Binary search over the carets, which run line by line and left to right within a line. The line
// is decided first by y, then x is compared with the midpoints to the neighbouring carets: with
// carets at 0, 10 and 20, a point at 14 gives index 1 and one at 16 gives index 2.
int TextMeshGenerator2::CursorIndexAt(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f origin = TextOrigin(rect);
    const Vector2f p(point.x - origin.x, point.y - origin.y);
    Font* font = PPtr<Font>::FromInstanceID(m_Font).Resolve();
    // If the font no longer resolves, the height is 0 and no caret's band can contain the point;
    // the search then ends on the last caret at or above it, or on 0.
    const float h = font != nullptr ? Snap(font->GetLineSpacing(m_FontSize)) : 0.0F;
    const std::vector<Vector2f>& positions = m_CursorPositions;
    const int last = int(positions.size()) - 1;
    int lo = 0, hi = last;
    while (hi >= lo)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& at = positions[size_t(mid)];
        if (p.y >= at.y + h)
            lo = mid + 1;
        else if (p.y < at.y)
            hi = mid - 1;
        else
        {
            const Vector2f& next = positions[size_t(mid == last ? mid : mid + 1)];
            const Vector2f& previous = positions[size_t(mid == 0 ? mid : mid - 1)];
            // A neighbour on another line is replaced by a far-off x, so the first and last carets
            // of a line also take points well outside the text.
            const float right = (at.x + (next.y == at.y ? next.x : 10000.0F)) * 0.5F;
            const float left = (at.x + (previous.y == at.y ? previous.x : -10000.0F)) * 0.5F;
            if (p.x > right)
                lo = mid + 1;
            else if (p.x < left)
                hi = mid - 1;
            else
                return mid;
        }
    }
    // Reached when no caret claimed the point: above the text hi has dropped to -1 and gives 0,
    // below it hi is still the last caret.
    return std::max(hi, 0);
}

void TextMeshGenerator2::DrawMesh(const ChannelAssigns& channels)
{
    // Drawing through a kept pointer bypasses Get, so the frame is stamped here too; otherwise a
    // generator in use could be evicted.
    m_LastUsedFrame = CurrentFrame();
    DrawMeshWithChannels(channels, *m_Mesh, 0);
}
