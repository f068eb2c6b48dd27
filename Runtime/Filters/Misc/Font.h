#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Word.h"

// One glyph: where its picture lies in the font texture, the quad drawn for it
// relative to the pen, and how far the pen moves after it (before the font's
// advance scale). Index -1 in a file stands for the record's list position.
struct CharacterInfo
{
    int32_t index = -1;
    Rectf uv;
    Rectf vert;
    float width = 0.0F;

    DECLARE_SERIALIZED_PLAIN_RECORD(CharacterInfo)
};

// The picture of each character in a texture and the metrics to lay it out.
// Three kinds: a grid of equal cells (m_GridFont), a list of glyph records, or a
// dynamic font meant to be rasterized at run time, which this player cannot do:
// it keeps a blank texture and lays every character out as an empty quad.
class Font : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(Font, NamedObject, kClassIDFont)
    CORVID_DECLARE_TRANSFER()

    // Pen offset for a (previous, current) character pair.
    typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;
    // Advance factor for one character of a grid font.
    typedef std::pair<int32_t, float> PerCharacterKerning;

    enum { kConvertUpperCase = 1, kConvertLowerCase = 2, kDynamicFont = -2 };
    enum { kDirectGlyphCount = 256 };

    Font(MemoryLabel label, CreationMode mode);

    void WakeUp(int mode) override;
    void ResetToDefaults() override;

    // Character code minus m_AsciiStartOffset, after the font's case conversion.
    int GetGlyphIndex(uint16_t character) const
    {
        int code = character;
        if (m_ConvertCase == kConvertUpperCase)
            code = int8_t(ToUpper(char(character & 0xFF)));
        else if (m_ConvertCase == kConvertLowerCase)
            code = int8_t(ToLower(char(character & 0xFF)));
        // Wraps like the 32-bit arithmetic it comes from.
        return int32_t(uint32_t(code) - uint32_t(m_AsciiStartOffset));
    }
    // Text is laid out character by character: the common request, the font's
    // own size from the direct table, is answered here.
    void GetGlyphRects(uint16_t character, int size, int style, Rectf& vert, Rectf& uv) const
    {
        const CharacterInfo* glyph = DirectGlyph(character, size, style);
        if (glyph == nullptr)
            return GetGlyphRectsSearched(character, size, style, vert, uv);
        vert = glyph->vert;
        uv = glyph->uv;
    }
    // Pen advance after the glyph, in font units.
    float GetGlyphAdvance(uint16_t character, int size, int style) const
    {
        const CharacterInfo* glyph = DirectGlyph(character, size, style);
        return glyph != nullptr ? glyph->width * m_Kerning : GetGlyphAdvanceSearched(character, size, style);
    }
    float GetTabUnit() const;
    float GetLineSpacing(int size) const;
    // Grid fonts: one over a cell's width in texels; 1 for the others.
    float GetGridTexelScale() const;
    bool HasKerningPairs() const { return !m_KerningValues.empty(); }
    // Raw UTF-16 codes; only their low 8 bits take part. Null when no pair matches.
    const KerningPair* FindKerningPair(uint16_t previous, uint16_t current) const;
    // Makes the glyphs of a text ready before it is laid out or measured.
    bool PrepareGlyphs(const uint16_t* characters, int count, int size, int style);
    // Empties the glyph tables and blanks the texture at the dynamic texture size.
    bool ResetDynamicTexture();

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    bool IsGridFont() const { return m_GridFont; }

    // The stored fields; the glyph tables follow them after WakeUp.
    std::vector<KerningPair> m_KerningValues;
    std::vector<PerCharacterKerning> m_PerCharacterKerning;
    float m_Kerning = 1.0F;
    float m_LineSpacing = 0.1F;
    int32_t m_AsciiStartOffset = 0;
    int32_t m_FontCountX = 16;
    int32_t m_FontCountY = 16;
    int32_t m_FontSize = 0;
    int32_t m_ConvertCase = 0;
    PPtr<Corvid::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    bool m_GridFont = true;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0F;

    static constexpr int kDynamicTextureWidth = 256;
    static constexpr int kDynamicTextureHeight = 256;

private:
    const CharacterInfo* DirectGlyph(uint16_t character, int size, int style) const
    {
        if (m_GridFont || size != 0 || style != 0)
            return nullptr;
        const uint32_t glyphIndex = uint32_t(GetGlyphIndex(character));
        return glyphIndex < uint32_t(kDirectGlyphCount) ? &m_DirectGlyphs[glyphIndex] : nullptr;
    }
    void GetGlyphRectsSearched(uint16_t character, int size, int style, Rectf& vert, Rectf& uv) const;
    float GetGlyphAdvanceSearched(uint16_t character, int size, int style) const;
    void BuildGlyphTables();
    void BuildAdvanceOverrides();
    // The size and style a glyph-list or dynamic font serves a request with.
    void ResolveRequest(int& size, int& style) const;
    // Null when the font has no glyph under that index.
    const CharacterInfo* FindGlyph(int glyphIndex, int size, int style) const;
    void GetGridRects(int glyphIndex, Rectf& vert, Rectf& uv) const;
    int GridColumns() const { return m_FontCountX > 0 ? m_FontCountX : 1; }
    int GridRows() const { return m_FontCountY > 0 ? m_FontCountY : 1; }

    CharacterInfo m_DirectGlyphs[kDirectGlyphCount];
    // Glyphs outside 0 to 255, by index taken as unsigned.
    std::vector<CharacterInfo> m_SortedGlyphs;
    // By glyph index.
    std::vector<PerCharacterKerning> m_AdvanceOverrides;
};

// The built-in font resource "Arial.ttf"; looked up again only while it cannot be found.
Font* GetBuiltinFont();
