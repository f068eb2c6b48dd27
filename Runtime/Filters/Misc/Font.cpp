/*
 * Turns stored font records into lookup tables and answers glyph, advance, kerning and line
 * spacing queries from them. Transfer moves the stored fields, and WakeUp has to follow a load
 * because it builds the tables that the queries search. Requests that the header's inline direct
 * path cannot answer reach the Searched methods, which deal with grid fonts first and pass the
 * others through ResolveRequest and FindGlyph. A dynamic font ends its wake-up with empty tables,
 * so its glyphs have no picture and no advance.
 */
#include "Runtime/Filters/Misc/Font.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include "Runtime/Filters/Misc/DynamicFontNull.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/PlayerNeighbours.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(Font)
CORVID_IMPLEMENT_TRANSFER(Font)

namespace
{
const char* const kSourceFile = "Runtime/Filters/Misc/Font";
const char* const kBuiltinFontName = "Arial.ttf";
const int32_t kFontTypeTreeVersion = 3;
const int32_t kCharacterInfoTypeTreeVersion = 2;
const int32_t kMetaHideInEditor = 0x1;
const int32_t kMetaPerCharacterKerning = 0x40000;

// Kerning pairs compare each code by its low 8 bits taken as a signed byte.
int KerningKey(uint16_t code)
{
    // The sign matters for order: 0xE9 becomes -23 and sorts before 'A' (65). Codes 0x41 and 0x141
    // share key 65 and count as the same character.
    return int8_t(code & 0xFF);
}

// Orders by the first character, then the second, and leaves the offset out. FindKerningPair runs
// a binary search with it on m_KerningValues as loaded, so the stored list must already be in this
// order.
bool KerningPairBefore(const Font::KerningPair& a, const Font::KerningPair& b)
{
    if (KerningKey(a.first.first) != KerningKey(b.first.first))
        return KerningKey(a.first.first) < KerningKey(b.first.first);
    return KerningKey(a.first.second) < KerningKey(b.first.second);
}

bool GlyphBefore(const CharacterInfo& a, const CharacterInfo& b)
{
    // Negative indices become large unsigned values and sort last: -1 compares as 4294967295. The
    // sort in BuildGlyphTables and the search in FindGlyph must share this order.
    return uint32_t(a.index) < uint32_t(b.index);
}

// Glyph indices and override keys wrap like the 32-bit arithmetic they come from.
int32_t WrappingSubtract(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, while unsigned subtraction wraps: INT32_MIN minus 1
    // gives INT32_MAX.
    return int32_t(uint32_t(a) - uint32_t(b));
}

// The stored size is a float; out-of-range and NaN values have no integer, so they saturate (NaN gives 0).
int32_t TruncateFontSize(float size)
{
    // NaN is the one value that differs from itself.
    if (!(size == size))
        return 0;
    // The limit is 2^31, which a float holds exactly; INT32_MAX has no exact float.
    if (size >= 2147483648.0F)
        return INT32_MAX;
    if (size <= -2147483648.0F)
        return INT32_MIN;
    // Drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12.
    return int32_t(size);
}
}

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kCharacterInfoTypeTreeVersion);
    // The field is signed in memory but declared unsigned in the type tree, in line with the
    // unsigned order GlyphBefore uses.
    transfer.TransferWithTypeString(index, "index", "unsigned int");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
}

Font::Font(MemoryLabel label, CreationMode mode) : NamedObject(label, mode)
{
}

void Font::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Kerning = 1.0F;
    m_LineSpacing = 0.1F;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
    // 16 by 16 gives 256 cells, one for each value of an 8-bit code.
    m_FontCountX = 16;
    m_FontCountY = 16;
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kFontTypeTreeVersion);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_FontCountX, "m_FontCountX");
    transfer.Transfer(m_FontCountY, "m_FontCountY");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", kMetaPerCharacterKerning);
    // Has to come before m_CharacterRects: IsDynamic tests this field, and on a read the code
    // below uses it to decide whether the glyph list is kept.
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");

    // A dynamic font keeps no glyph list: it writes an empty one and drops what it reads.
    if constexpr (TransferFunction::IsWriting())
    {
        if (IsDynamic())
        {
            std::vector<CharacterInfo> none;
            transfer.Transfer(none, "m_CharacterRects", kMetaHideInEditor);
        }
        else
            transfer.Transfer(m_CharacterRects, "m_CharacterRects", kMetaHideInEditor);
    }
    else
    {
        // A dynamic font still reads the list in full, so that the fields after it are read from
        // the right place. Swapping with an empty vector then frees the memory, which clear would
        // not.
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", kMetaHideInEditor);
        if constexpr (TransferFunction::IsReading())
            if (IsDynamic())
                std::vector<CharacterInfo>().swap(m_CharacterRects);
    }

    transfer.Transfer(m_Texture, "m_Texture", kMetaHideInEditor);
    transfer.TransferWithTypeString(m_KerningValues, "m_KerningValues", "map", kMetaHideInEditor);
    transfer.Transfer(m_GridFont, "m_GridFont", kMetaHideInEditor);
    // The bool before this can leave the stream at an unaligned offset; readers and writers must
    // both pad here.
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", kMetaHideInEditor);

    // Goes through a float because that is the stored type. Sizes above 2^24 can change on a round
    // trip: 16777217 comes back as 16777216.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = TruncateFontSize(fontSize);

    transfer.Transfer(m_Ascent, "m_Ascent", kMetaHideInEditor);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kMetaHideInEditor);
    transfer.Transfer(m_FontNames, "m_FontNames", kMetaHideInEditor);
}

void Font::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // Both tables derive from fields that Transfer fills, so code that changes those fields later
    // has to build the tables again.
    BuildAdvanceOverrides();
    BuildGlyphTables();
    // Only reports. The stored counts stay as they are, and GridColumns and GridRows put 1 in
    // their place at each use, which keeps zero out of the divisions.
    if (m_GridFont && (m_FontCountX <= 0 || m_FontCountY <= 0))
        ReportLogMessageString(FormatString("Font '%s' has a grid of %d x %d cells; a count below 1 is taken as 1.", GetName(), m_FontCountX, m_FontCountY),
            0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ReportLogMessage("Font does not contain font names!", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        WakeUpDynamicFontWithoutRasterizer(*this);
    }
}

void Font::BuildAdvanceOverrides()
{
    // Keys change from character codes to glyph indices with the same subtraction as
    // GetGlyphIndex. With a start offset of 32, an entry for code 65 gets key 33.
    m_AdvanceOverrides.clear();
    for (const PerCharacterKerning& entry : m_PerCharacterKerning)
        m_AdvanceOverrides.emplace_back(WrappingSubtract(entry.first, m_AsciiStartOffset), entry.second);
    // The first entry of a key stays.
    std::stable_sort(m_AdvanceOverrides.begin(), m_AdvanceOverrides.end(), [](const PerCharacterKerning& a, const PerCharacterKerning& b) { return a.first < b.first; });
    // Equal keys are neighbours after the sort, and the stable sort kept their list order, so of
    // (33, 0.5) and (33, 0.7) the 0.5 remains.
    m_AdvanceOverrides.erase(std::unique(m_AdvanceOverrides.begin(), m_AdvanceOverrides.end(), [](const PerCharacterKerning& a, const PerCharacterKerning& b) { return a.first == b.first; }),
        m_AdvanceOverrides.end());
}

void Font::BuildGlyphTables()
{
    // An index without a record keeps a default entry of width 0, so direct lookups inside the
    // table give a valid pointer rather than null.
    std::fill(std::begin(m_DirectGlyphs), std::end(m_DirectGlyphs), CharacterInfo());
    m_SortedGlyphs.clear();
    for (size_t position = 0; position < m_CharacterRects.size(); ++position)
    {
        // Taken by reference, so a position that replaces -1 is also written back to
        // m_CharacterRects.
        CharacterInfo& glyph = m_CharacterRects[position];
        if (glyph.index == -1)
            glyph.index = int32_t(position);
        // Here a later record overwrites an earlier one: of two records for index 65 the second is
        // used, while of two for index 300 the first is.
        if (glyph.index >= 0 && glyph.index < kDirectGlyphCount)
            m_DirectGlyphs[glyph.index] = glyph;
        else
            m_SortedGlyphs.push_back(glyph);
    }
    // Outside the direct table the first record of an index stays.
    std::stable_sort(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), GlyphBefore);
    m_SortedGlyphs.erase(std::unique(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), [](const CharacterInfo& a, const CharacterInfo& b) { return a.index == b.index; }),
        m_SortedGlyphs.end());
}

void Font::ResolveRequest(int& size, int& style) const
{
    // Must run before the check below. A request for the font's own size means no override, and
    // without this step a glyph-list font would log an error for it.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ReportLogMessage("Font size and style overrides are only supported for dynamic fonts.", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        size = 0;
        style = 0;
    }
}

const CharacterInfo* Font::FindGlyph(int glyphIndex, int size, int style) const
{
    // The direct table holds glyphs at the font's own size only. A dynamic font asked for another
    // size goes to the sorted list, which is empty after its reset, and gets null.
    if (glyphIndex >= 0 && glyphIndex < kDirectGlyphCount && size == 0 && style == 0)
        return &m_DirectGlyphs[glyphIndex];
    CharacterInfo key;
    key.index = glyphIndex;
    auto found = std::lower_bound(m_SortedGlyphs.begin(), m_SortedGlyphs.end(), key, GlyphBefore);
    // The search returns the first index not below the key, which may be a different glyph, so
    // equality is still to be tested. The returned pointer lasts until the tables are next built.
    if (found == m_SortedGlyphs.end() || found->index != glyphIndex)
        return nullptr;
    return &*found;
}

void Font::GetGridRects(int glyphIndex, Rectf& vert, Rectf& uv) const
{
    // The quad hangs from the pen: its upper edge is at 0 and the height of -1 reaches one unit
    // down.
    vert = Rectf(0.0F, 0.0F, 1.0F, -1.0F);
    const uint32_t columns = uint32_t(GridColumns());
    // Cells count from the top left, row by row: with 16 columns, index 35 is column 3, row 2. The
    // index is divided as unsigned and the results cut to 16 bits, so index -1 gives column 15,
    // row -1.
    const int column = int16_t(uint32_t(glyphIndex) % columns);
    const int row = int16_t(uint32_t(glyphIndex) / columns);
    const float a = 1.0F / float(GridColumns());
    const float b = 1.0F / float(GridRows());
    uv.x = float(column) * a;
    // Taken as the difference of the two rounded edges, so it can differ from a in the last bits.
    uv.width = (a + uv.x) - uv.x;
    // Texture v grows upwards while rows count downwards. For row 2 of 16, top is 0.875, uv.y is
    // 0.8125 and the height 0.0625.
    const float top = 1.0F - float(row) * b;
    uv.y = top - b;
    uv.height = top - uv.y;
}

void Font::GetGlyphRectsSearched(uint16_t character, int size, int style, Rectf& vert, Rectf& uv) const
{
    const int glyphIndex = GetGlyphIndex(character);
    if (m_GridFont)
    {
        // Size and style play no part for a grid font, so no override error is logged for it.
        GetGridRects(glyphIndex, vert, uv);
        return;
    }
    ResolveRequest(size, style);
    if (const CharacterInfo* glyph = FindGlyph(glyphIndex, size, style))
    {
        vert = glyph->vert;
        uv = glyph->uv;
        return;
    }
    vert = Rectf();
    uv = Rectf();
}

float Font::GetGlyphAdvanceSearched(uint16_t character, int size, int style) const
{
    const int glyphIndex = GetGlyphIndex(character);
    if (m_GridFont)
    {
        // The list is sorted by glyph index as signed, which this comparison has to match.
        auto found = std::lower_bound(m_AdvanceOverrides.begin(), m_AdvanceOverrides.end(), glyphIndex,
            [](const PerCharacterKerning& entry, int key) { return entry.first < key; });
        if (found != m_AdvanceOverrides.end() && found->first == glyphIndex)
            return found->second * m_Kerning;
        // Without an override, a cell advances by one unit times m_Kerning.
        return m_Kerning;
    }
    ResolveRequest(size, style);
    const CharacterInfo* glyph = FindGlyph(glyphIndex, size, style);
    return glyph != nullptr ? glyph->width * m_Kerning : 0.0F;
}

float Font::GetTabUnit() const
{
    // A grid font can carry an override for the tab character itself; the others measure a space.
    return GetGlyphAdvance(m_GridFont ? '\t' : ' ', 0, 0);
}

float Font::GetLineSpacing(int size) const
{
    // Scales in proportion to the requested size: spacing 20 at font size 16 becomes 40 for size
    // 32. Size 0 means the font's own size, and a stored size of 0 would divide by zero.
    if (size != 0 && m_FontSize != 0)
        return (float(size) * m_LineSpacing) / float(m_FontSize);
    return m_LineSpacing;
}

float Font::GetGridTexelScale() const
{
    if (!m_GridFont)
        return 1.0F;
    // The font's own texture comes first; the default material's main texture is the fallback.
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
        if (Corvid::Material* material = m_DefaultMaterial.Resolve())
            texture = material->GetTexture(FastPropertyName("_MainTex"));
    if (texture == nullptr)
    {
        ReportLogMessage("Unable to find texture for font", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return 1.0F;
    }
    // A texture narrower than the grid has cells under one texel wide.
    const int cellWidth = texture->GetDataWidth() / GridColumns();
    // Integer division gives 0 here, for instance 10 texels over 16 columns, and the next division
    // would fail.
    if (cellWidth == 0)
        return 1.0F;
    // A 256 texel texture with 16 columns has cells of 16 texels and gives 0.0625.
    return 1.0F / float(cellWidth);
}

const Font::KerningPair* Font::FindKerningPair(uint16_t previous, uint16_t current) const
{
    const KerningPair key(std::make_pair(previous, current), 0.0F);
    auto found = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key, KerningPairBefore);
    // The found pair is not before the key; if the key is not before the pair either, the two
    // match.
    if (found == m_KerningValues.end() || KerningPairBefore(key, *found))
        return nullptr;
    return &*found;
}

bool Font::PrepareGlyphs(const uint16_t* characters, int count, int size, int style)
{
    // Grid and glyph-list fonts have their glyphs ready from WakeUp.
    if (!IsDynamic())
        return true;
    // Nothing can be rasterized; only a missing texture is a failure.
    if (m_Texture.Resolve() == nullptr)
        return ResetDynamicTexture();
    return true;
}

bool Font::ResetDynamicTexture()
{
    // The glyphs go first, so they are gone even when a texture step below returns false.
    std::vector<CharacterInfo>().swap(m_CharacterRects);
    BuildGlyphTables();
    Texture* resolved = m_Texture.Resolve();
    // The class test has to precede the cast, since m_Texture may refer to another kind of
    // texture.
    if (resolved == nullptr || !IsClassDerivedFrom(*resolved, kClassIDTexture2D))
        return false;
    Texture2D& texture = static_cast<Texture2D&>(*resolved);
    texture.SetNeverReload();
    if (texture.GetDataWidth() != kDynamicTextureWidth || texture.GetDataHeight() != kDynamicTextureHeight)
    {
        if (!texture.InitTexture(kDynamicTextureWidth, kDynamicTextureHeight, kTexFormatAlpha8, 0, 1))
            return false;
        texture.UpdateImageData();
    }
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    // Alpha8 takes one byte per texel, so 256 by 256 needs 65536 zero bytes.
    std::vector<uint8_t> blank(size_t(width) * size_t(height), 0);
    if (GfxDevice* device = GetGfxDevicePtr())
        device->UploadTextureSubData2D(texture.GetTextureID(), blank.data(), int(blank.size()), 0, 0, 0, width, height, kTexFormatAlpha8, 0);
    // The GUI's cached text meshes hold rectangles of the glyphs just dropped.
    GetPlayerNeighbours().gui->ClearTextMeshGenerators();
    return true;
}

Font* GetBuiltinFont()
{
    // Holds a PPtr instead of a raw pointer, so each call resolves it anew and a null result leads
    // to a fresh lookup.
    static PPtr<Font> s_BuiltinFont;
    if (Font* font = s_BuiltinFont.Resolve())
        return font;
    Font* font = GetBuiltinResource<Font>(kBuiltinFontName);
    s_BuiltinFont = PPtr<Font>(font);
    return font;
}
