#include <climits>
#include <cmath>
#include "FontTestSupport.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeForClass.h"
#include "Tests/Support/LogCapture.h"

namespace
{
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new FontEnvironment);

const char* const kOverrideError = "Font size and style overrides are only supported for dynamic fonts.";

struct GlyphQuery
{
    Rectf vert, uv;
    float advance;
};

GlyphQuery Query(const Font& font, uint16_t character, int size = 0, int style = 0)
{
    GlyphQuery query;
    font.GetGlyphRects(character, size, style, query.vert, query.uv);
    query.advance = font.GetGlyphAdvance(character, size, style);
    return query;
}

Font* GridFont(int columns, int rows, int asciiStart)
{
    Font* font = NewObject<Font>("grid");
    font->m_FontCountX = columns;
    font->m_FontCountY = rows;
    font->m_AsciiStartOffset = asciiStart;
    font->WakeUp(kWakeUpCreatedByCode);
    return font;
}

Texture2D* TextureOfWidth(int width)
{
    Texture2D* texture = NewObject<Texture2D>("glyph texture");
    EXPECT_TRUE(texture->InitTexture(width, 16, kTexFormatAlpha8, 0, 1));
    return texture;
}
}

TEST_F(FontTest, GlyphTablesFromTheStoredList)
{
    std::vector<CharacterInfo> glyphs;
    for (int i = 0; i < 8; ++i)
        glyphs.push_back(Glyph(i == 7 ? -1 : 100 + i, Rectf(0, 0, 1, 1), float(i)));
    glyphs.push_back(Glyph(65, Rectf(0, 0, 1, 1), 3.0F));
    glyphs.push_back(Glyph(65, Rectf(0, 0, 2, 2), 4.0F));
    glyphs.push_back(Glyph(300, Rectf(0, 0, 5, 5), 5.0F));
    glyphs.push_back(Glyph(300, Rectf(0, 0, 6, 6), 6.0F));
    glyphs.push_back(Glyph(-5, Rectf(0, 0, 7, 7), 7.0F));
    Font* font = GlyphFont(glyphs);
    font->m_Kerning = 2.0F;

    // Record 7 had -1: it is glyph 7 now, and says so in the list.
    EXPECT_EQ(font->m_CharacterRects[7].index, 7);
    EXPECT_EQ(Query(*font, 7).advance, 14.0F);
    // In the direct table the later record wins, in the sorted list the earlier one.
    EXPECT_EQ(Query(*font, 65).vert, Rectf(0, 0, 2, 2));
    EXPECT_EQ(Query(*font, 65).advance, 8.0F);
    EXPECT_EQ(Query(*font, 300).vert, Rectf(0, 0, 5, 5));
    EXPECT_EQ(Query(*font, 300).advance, 10.0F);
    // A glyph never loaded takes no room; neither does one outside the table.
    for (uint16_t missing : {uint16_t(66), uint16_t(301)})
    {
        const GlyphQuery query = Query(*font, missing);
        EXPECT_EQ(query.vert, Rectf()) << missing;
        EXPECT_EQ(query.uv, Rectf()) << missing;
        EXPECT_EQ(query.advance, 0.0F) << missing;
    }
    // Glyph -5 sorts as a large unsigned index and is still found.
    font->m_AsciiStartOffset = 5;
    EXPECT_EQ(Query(*font, 0).vert, Rectf(0, 0, 7, 7));
}

TEST_F(FontTest, CaseConversionUsesTheLowByte)
{
    Font* font = GlyphFont({});
    struct Case
    {
        int convertCase;
        uint16_t character;
        int glyphIndex;
    };
    const Case cases[] = {
        {1, 97, 65}, {1, 65, 65}, {1, 0xE9, -23}, {1, 0x161, 65},
        {2, 65, 97}, {2, 0x141, 97}, {0, 0x161, 0x161}, {-2, 97, 97},
    };
    for (const Case& c : cases)
    {
        font->m_ConvertCase = c.convertCase;
        EXPECT_EQ(font->GetGlyphIndex(c.character), c.glyphIndex) << c.convertCase << " " << c.character;
    }
    // Offsets far below the codes wrap instead of overflowing.
    font->m_ConvertCase = 0;
    font->m_AsciiStartOffset = INT_MIN;
    EXPECT_EQ(font->GetGlyphIndex(65), INT_MIN + 65);
}

TEST_F(FontTest, SizeAndStyleOverridesOnGlyphListFonts)
{
    Font* font = GlyphFont({Glyph(65, Rectf(0, 0, 1, 1), 3.0F)});
    font->m_FontSize = 16;
    struct Case
    {
        int size, style, errors;
    };
    const Case cases[] = {{0, 0, 0}, {16, 0, 0}, {12, 0, 1}, {0, 1, 1}};
    for (const Case& c : cases)
    {
        LogCapture log;
        // Served as the font's own size either way.
        EXPECT_EQ(font->GetGlyphAdvance(65, c.size, c.style), 3.0F);
        EXPECT_EQ(log.Count(kOverrideError), c.errors) << c.size << " " << c.style;
    }
    LogCapture log;
    font->m_GridFont = true;
    font->GetGlyphAdvance(65, 12, 1);
    EXPECT_EQ(log.Count(kOverrideError), 0) << "grid fonts ignore size and style";
}

TEST_F(FontTest, LineSpacingScalesWithTheRequestedSize)
{
    Font* font = GlyphFont({});
    font->m_LineSpacing = 20.0F;
    font->m_FontSize = 16;
    EXPECT_EQ(font->GetLineSpacing(24), 30.0F);
    EXPECT_EQ(font->GetLineSpacing(0), 20.0F);
    font->m_FontSize = 0;
    EXPECT_EQ(font->GetLineSpacing(24), 20.0F);
}

TEST_F(FontTest, GridCellsAdvancesAndTexelScale)
{
    Font* font = GridFont(16, 16, 32);
    const GlyphQuery a = Query(*font, 65);
    EXPECT_EQ(a.vert, Rectf(0.0F, 0.0F, 1.0F, -1.0F));
    EXPECT_FLOAT_EQ(a.uv.x, 0.0625F);
    EXPECT_FLOAT_EQ(a.uv.y, 0.8125F);
    EXPECT_FLOAT_EQ(a.uv.width, 0.0625F);
    EXPECT_FLOAT_EQ(a.uv.height, 0.0625F);
    // Glyph -1 divides as unsigned: column 15, row -1 above the texture.
    const GlyphQuery below = Query(*font, 31);
    EXPECT_FLOAT_EQ(below.uv.x, 15 * 0.0625F);
    EXPECT_FLOAT_EQ(below.uv.y, 1.0F);

    font->m_Kerning = 10.0F;
    font->m_PerCharacterKerning = {{105, 0.5F}, {105, 0.25F}};
    font->WakeUp(kWakeUpCreatedByCode);
    EXPECT_EQ(font->GetGlyphAdvance(105, 0, 0), 5.0F);
    EXPECT_EQ(font->GetGlyphAdvance(106, 0, 0), 10.0F);
    EXPECT_EQ(font->GetTabUnit(), 10.0F);

    {
        LogCapture log;
        EXPECT_EQ(font->GetGridTexelScale(), 1.0F);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unable to find texture for font"});
        EXPECT_EQ(log.Last().instanceID, font->GetInstanceID());
    }
    // Without a texture of its own, the default material's.
    Corvid::Material* material = NewObject<Corvid::Material>("font material");
    material->GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex")].m_Texture = PPtr<Texture>(TextureOfWidth(128));
    font->m_DefaultMaterial = PPtr<Corvid::Material>(material);
    EXPECT_EQ(font->GetGridTexelScale(), 0.125F);
    font->m_Texture = TextureOfWidth(256);
    EXPECT_EQ(font->GetGridTexelScale(), 0.0625F);
    // Cells under one texel wide.
    font->m_Texture = TextureOfWidth(8);
    EXPECT_EQ(font->GetGridTexelScale(), 1.0F);
    font->m_GridFont = false;
    EXPECT_EQ(font->GetGridTexelScale(), 1.0F);
}

TEST_F(FontTest, GridCountsBelowOneCountAsOne)
{
    LogCapture log;
    Font* font = GridFont(0, -3, 0);
    EXPECT_EQ(log.Count("a count below 1 is taken as 1"), 1);
    const GlyphQuery query = Query(*font, 2);
    EXPECT_EQ(query.uv, Rectf(0.0F, -2.0F, 1.0F, 1.0F));
    font->m_Texture = TextureOfWidth(4);
    EXPECT_EQ(font->GetGridTexelScale(), 0.25F);
    EXPECT_EQ(font->m_FontCountX, 0) << "the stored counts stay";
}

TEST_F(FontTest, KerningPairsCompareLowBytes)
{
    Font* font = GlyphFont({});
    EXPECT_FALSE(font->HasKerningPairs());
    EXPECT_EQ(font->FindKerningPair(65, 86), nullptr);
    // Stored in the low-byte order: (0x41, 0x56) first, then (0x56, 0x41), (0xE9, ..) sorts below both.
    font->m_KerningValues = {{{0xE9, 0x41}, 3.0F}, {{0x141, 86}, -1.0F}, {{86, 0x241}, 2.0F}};
    EXPECT_TRUE(font->HasKerningPairs());
    struct Case
    {
        uint16_t previous, current;
        float value;
    };
    const Case found[] = {{65, 86, -1.0F}, {0x141, 86, -1.0F}, {65, 0x156, -1.0F}, {86, 65, 2.0F}, {0xE9, 65, 3.0F}};
    for (const Case& c : found)
    {
        const Font::KerningPair* pair = font->FindKerningPair(c.previous, c.current);
        ASSERT_NE(pair, nullptr) << c.previous << " " << c.current;
        EXPECT_EQ(pair->second, c.value);
    }
    EXPECT_EQ(font->FindKerningPair(86, 86), nullptr);
    EXPECT_EQ(font->FindKerningPair(32, 86), nullptr);
}

TEST_F(FontTest, DynamicFontKeepsABlankTextureAndNoGlyphs)
{
    Texture2D* texture = TextureOfWidth(32);
    Font* font = NewObject<Font>("dynamic");
    font->m_GridFont = false;
    font->m_ConvertCase = Font::kDynamicFont;
    font->m_Texture = texture;
    font->m_CharacterRects = {Glyph(65, Rectf(0, 0, 4, 4), 5.0F)};
    LogCapture log;
    font->WakeUp(kWakeUpLoadedOnMainThread);

    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Font does not contain font names!", "Dynamic Font Rendering is not supported on this platform!"}));
    EXPECT_EQ(log.Last().file, "Runtime/Filters/Misc/DynamicFontNull");
    EXPECT_EQ(font->m_FontNames, std::vector<std::string>{"Arial"});
    EXPECT_TRUE(font->m_CharacterRects.empty());
    const GlyphQuery query = Query(*font, 65, 20, 1);
    EXPECT_EQ(query.vert, Rectf());
    EXPECT_EQ(query.advance, 0.0F);
    EXPECT_EQ(log.Count(kOverrideError), 0);

    EXPECT_EQ(texture->GetDataWidth(), 256);
    EXPECT_EQ(texture->GetDataHeight(), 256);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    ASSERT_EQ(device.regionUploads.size(), 1u);
    const FontTestDevice::RegionUpload& blank = device.regionUploads[0];
    EXPECT_EQ(blank.textureID, texture->GetTextureID());
    EXPECT_EQ(blank.width, 256);
    EXPECT_EQ(blank.height, 256);
    EXPECT_EQ(blank.format, kTexFormatAlpha8);
    EXPECT_EQ(blank.bytes, Bytes(256 * 256, 0));
    EXPECT_EQ(gui.clears, 1);
    EXPECT_TRUE(font->PrepareGlyphs(nullptr, 0, 0, 0));

    // Reloading textures leaves the blank one alone.
    const size_t uploads = device.uploads.size();
    texture->ReloadToGfxDevice();
    EXPECT_EQ(device.uploads.size(), uploads);

    // The glyph list does not go into the file.
    font->m_CharacterRects = {Glyph(65, Rectf(0, 0, 4, 4), 5.0F)};
    Font* read = Read(Write(*font));
    EXPECT_TRUE(read->m_CharacterRects.empty());
    DestroyAndFreeObject(read);

    // Without its texture the reset fails, and so does preparing glyphs.
    font->m_Texture = PPtr<Texture>();
    EXPECT_FALSE(font->PrepareGlyphs(nullptr, 0, 0, 0));
    EXPECT_EQ(gui.clears, 1);
}

TEST_F(FontTest, StoredFormIsByteExact)
{
    Font* font = GlyphFont({Glyph(65, Rectf(1, 2, 3, 4), 5.0F, Rectf(0.5F, 0.25F, 0.125F, 0.0625F))});
    font->SetName("Ab");
    font->m_AsciiStartOffset = 32;
    font->m_FontCountX = 4;
    font->m_FontCountY = 8;
    font->m_Kerning = 1.5F;
    font->m_LineSpacing = 20.0F;
    font->m_PerCharacterKerning = {{105, 0.5F}};
    font->m_ConvertCase = 1;
    font->m_KerningValues = {{{65, 86}, -1.0F}};
    font->m_FontData = {'t', 't', 'f'};
    font->m_FontSize = 12;
    font->m_Ascent = 9.0F;
    font->m_DefaultStyle = 2;
    font->m_FontNames = {"Sans"};

    const Bytes expected = Concat({
        LittleEndian<int32_t>(2), {'A', 'b', 0, 0},
        LittleEndian<int32_t>(32), LittleEndian<int32_t>(4), LittleEndian<int32_t>(8), LittleEndian(1.5F), LittleEndian(20.0F),
        LittleEndian<int32_t>(1), LittleEndian<int32_t>(105), LittleEndian(0.5F),
        LittleEndian<int32_t>(1),
        LittleEndian<int32_t>(0), LittleEndian<int32_t>(0),
        LittleEndian<int32_t>(1), LittleEndian<int32_t>(65),
        LittleEndian(0.5F), LittleEndian(0.25F), LittleEndian(0.125F), LittleEndian(0.0625F),
        LittleEndian(1.0F), LittleEndian(2.0F), LittleEndian(3.0F), LittleEndian(4.0F), LittleEndian(5.0F),
        LittleEndian<int32_t>(0), LittleEndian<int32_t>(0),
        LittleEndian<int32_t>(1), LittleEndian<uint16_t>(65), LittleEndian<uint16_t>(86), LittleEndian(-1.0F),
        {0, 0, 0, 0},
        LittleEndian<int32_t>(3), {'t', 't', 'f', 0},
        LittleEndian(12.0F), LittleEndian(9.0F), LittleEndian<uint32_t>(2),
        LittleEndian<int32_t>(1), LittleEndian<int32_t>(4), {'S', 'a', 'n', 's'},
    });
    EXPECT_EQ(Write(*font), expected);

    Font* read = Read(expected);
    EXPECT_EQ(Write(*read), expected);
    EXPECT_EQ(read->m_KerningValues, font->m_KerningValues);
    EXPECT_EQ(read->m_FontNames, font->m_FontNames);
    DestroyAndFreeObject(read);

    TypeTree tree;
    GenerateTypeTree(*font, tree, 0);
    EXPECT_EQ(tree.m_Type, "Font");
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Type + " " + child.m_Name);
    EXPECT_EQ(fields, (std::vector<std::string>{"string m_Name", "int m_AsciiStartOffset", "int m_FontCountX", "int m_FontCountY",
                          "float m_Kerning", "float m_LineSpacing", "vector m_PerCharacterKerning", "int m_ConvertCase",
                          "PPtr<Material> m_DefaultMaterial", "vector m_CharacterRects", "PPtr<Texture> m_Texture", "map m_KerningValues",
                          "bool m_GridFont", "vector m_FontData", "float m_FontSize", "float m_Ascent", "unsigned int m_DefaultStyle",
                          "vector m_FontNames"}));
    const TypeTree* glyph = FindInTypeTree(tree, "m_CharacterRects.Array.data");
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->m_Type, "CharacterInfo");
    EXPECT_EQ(glyph->m_Version, 2);
    EXPECT_EQ(glyph->m_ByteSize, 40);
    EXPECT_EQ(FindInTypeTree(tree, "m_CharacterRects.Array.data.index")->m_Type, "unsigned int");
    EXPECT_EQ(FindInTypeTree(tree, "m_KerningValues.Array.data.first.second")->m_Type, "UInt16");
}

TEST_F(FontTest, StoredFontSizeTruncates)
{
    struct Case
    {
        float stored;
        int32_t size;
    };
    const Case cases[] = {{12.7F, 12}, {-3.9F, -3}, {NAN, 0}, {3e9F, INT32_MAX}, {-3e9F, INT32_MIN}};
    Font* font = GlyphFont({});
    for (const Case& c : cases)
    {
        Bytes bytes = Write(*font);
        // m_FontSize sits before m_Ascent, m_DefaultStyle and the empty name list.
        const Bytes stored = LittleEndian(c.stored);
        std::copy(stored.begin(), stored.end(), bytes.end() - 16);
        Font* read = Read(bytes);
        EXPECT_EQ(read->m_FontSize, c.size) << c.stored;
        DestroyAndFreeObject(read);
    }
    font->m_FontSize = 12;
    const Bytes written = Write(*font);
    EXPECT_EQ(Bytes(written.end() - 16, written.end() - 12), LittleEndian(12.0F));
}
