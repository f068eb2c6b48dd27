/*
 * Feeds shader text to the scanner and compares the tokens it returns with expected ones, both
 * written as strings so a failure prints readable streams. Lex drives one scan: it hooks an error
 * list to the global gShaderParser, begins, pulls tokens until the zero at the end, and ends.
 * Describe turns a token into text using the global hueform_yylval, which holds one value at a
 * time, so it has to run before the next NextToken call. Tokens adds the demand that nothing was
 * reported. Scanner and hooks are global, so scans run one after another.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderGrammar.h"
#include "External/hueform/ShaderLexer.h"
#include "External/hueform/ShaderParser.h"

namespace
{
// Tokens written as text so a mismatch shows the whole stream: a code, then
// ":value" for integer and number tokens or ":'text'" for texts.
std::string Describe(int token)
{
    std::string out = std::to_string(token);
    switch (token)
    {
        case TOK_ID:
        case TOK_STRING:
        case TOK_PROPREF:
            out += ":'" + std::string(hueform_yylval.str) + "'";
            // Text tokens arrive in malloc memory that the receiver owns. The text is copied into
            // out first and then freed here, since no parser runs in these tests to take it over.
            free(hueform_yylval.str);
            break;
        case TOK_NUMBER:
            out += ":" + std::to_string(hueform_yylval.num);
            break;
        // These tokens carry an integer. A token in none of the three groups, such as '{', is
        // written as its bare code, here "123".
        case TOK_CULLFACE: case TOK_BLENDFACTOR: case TOK_BLENDOPVALUE: case TOK_CMPFUNC:
        case TOK_TEXGENMODE: case TOK_COLORMASKBITS: case TOK_CHANNEL: case TOK_FOGMODE:
        case TOK_COMBSRC: case TOK_TEXDIM: case TOK_COLORMATMODE:
            out += ":" + std::to_string(hueform_yylval.ival);
            break;
        default:
            break;
    }
    return out;
}

// T and N build the expected side in the format Describe writes, so T(TOK_ID, "D") is "316:'D'". A
// literal 0 as second argument is an exact match for the int overload and is not taken as a null
// text.
std::string T(int token) { return std::to_string(token); }
std::string T(int token, int value) { return std::to_string(token) + ":" + std::to_string(value); }
std::string T(int token, const char* text) { return std::to_string(token) + ":'" + text + "'"; }
// std::to_string writes a float with six decimals, so N(0.5F) ends in ":0.500000" and smaller
// differences do not show.
std::string N(float number) { return std::to_string(TOK_NUMBER) + ":" + std::to_string(number); }

struct Lexed
{
    std::vector<std::string> tokens;
    int lineAtLastToken = 0;
    int lineAtEnd = 0;
};

Lexed Lex(const std::string& text, ShaderErrors& errors)
{
    Lexed lexed;
    // Scanner reports go through this pointer, so it is set before the scan starts. It is cleared
    // again below because the list belongs to the caller and may be gone before the next scan.
    gShaderParser.errors = &errors;
    ShaderLexer::Begin(text.data(), text.size());
    while (int token = ShaderLexer::NextToken())
    {
        lexed.tokens.push_back(Describe(token));
        lexed.lineAtLastToken = ShaderLexer::CurrentLine();
    }
    lexed.lineAtEnd = ShaderLexer::CurrentLine();
    ShaderLexer::End();
    gShaderParser.errors = nullptr;
    return lexed;
}

// For texts that must scan without a report. Scans that are meant to report call Lex with a list
// of their own.
std::vector<std::string> Tokens(const std::string& text)
{
    ShaderErrors errors;
    std::vector<std::string> tokens = Lex(text, errors).tokens;
    EXPECT_TRUE(errors.IsEmpty()) << text;
    return tokens;
}

// Bison numbers named tokens from 258 and leaves the codes below to single characters such as '{'.
// Three codes set apart show when a token added or moved in the grammar has shifted those behind
// it.
TEST(ShaderLexer, NamedTokensAreNumberedFrom258)
{
    EXPECT_EQ(258, TOK_SHADER);
    EXPECT_EQ(316, TOK_ID);
    EXPECT_EQ(330, TOK_COLORMATMODE);
}

// One word can scan differently by where it stands: Color is TOK_COLOR in a Fog block, a channel
// after Bind "color" and its comma, and a plain name in a texture block. Keywords match whole
// words in any case, so SUBSHADER is a keyword while SubShaders is a name.
TEST(ShaderLexer, WordsInEachLexerState)
{
    typedef std::vector<std::string> Stream;
    // Some rows show their rule only in the numbers. ColorMask a is 1 and RGB is 14, so the
    // channels are bits. Previous Alpha with one space is a single token, 4, but with two spaces
    // it splits into 0 and a name. ATTR15 is channel 28, while ATTR16 is past the range and
    // becomes a name. Exponents are not read, so 1e3 is 1 and then e3. The two bytes of a UTF-8
    // letter come out as the positive codes 195 and 169.
    const struct { const char* text; Stream tokens; } cases[] = {
        {"SUBSHADER subshader SubShader", {T(TOK_SUBSHADER), T(TOK_SUBSHADER), T(TOK_SUBSHADER)}},
        {"SubShaders Shader_", {T(TOK_ID, "SubShaders"), T(TOK_ID, "Shader_")}},
        // The compare state ends at its word; a property reference keeps it.
        {"ZTest LEqual Less", {T(TOK_ZTEST), T(TOK_CMPFUNC, 4), T(TOK_ID, "Less")}},
        {"ZTest True", {T(TOK_ZTEST), T(TOK_CMPFUNC, 4)}},
        {"ZTest Off", {T(TOK_ZTEST), T(TOK_OFF)}},
        {"ZTest [_Z] Less", {T(TOK_ZTEST), T(TOK_PROPREF, "_Z"), T(TOK_CMPFUNC, 2)}},
        {"AlphaTest Greater [_Cut]", {T(TOK_ALPHATEST), T(TOK_CMPFUNC, 5), T(TOK_PROPREF, "_Cut")}},
        {"ColorMask RGB", {T(TOK_COLORMASK), T(TOK_COLORMASKBITS, 14)}},
        {"ColorMask 0", {T(TOK_COLORMASK), T(TOK_COLORMASKBITS, 0)}},
        {"ColorMask a", {T(TOK_COLORMASK), T(TOK_COLORMASKBITS, 1)}},
        {"ColorMask RGBX", {T(TOK_COLORMASK), T(TOK_ID, "RGBX")}},
        {"ColorMask False", {T(TOK_COLORMASK), T(TOK_OFF)}},
        {"Blend One OneMinusSrcAlpha", {T(TOK_BLEND), T(TOK_BLENDFACTOR, 1), T(TOK_BLENDFACTOR, 10)}},
        {"Blend ConstantColor Zero", {T(TOK_BLEND), T(TOK_BLENDFACTOR, 1), T(TOK_BLENDFACTOR, 0)}},
        {"BlendOp RevSub", {T(TOK_BLENDOP), T(TOK_BLENDOPVALUE, 2)}},
        {"Cull Front", {T(TOK_CULL), T(TOK_CULLFACE, 1)}},
        // Inside a texture block One and primary are combiner words; after it, One is a factor again.
        {"SetTexture [_MainTex] { combine One - texture * primary } One",
         {T(TOK_SETTEXTURE), T(TOK_PROPREF, "_MainTex"), T('{'), T(TOK_COMBINE), T(TOK_ONE), T('-'), T(TOK_COMBSRC, 1),
          T('*'), T(TOK_COMBSRC, 3), T('}'), T(TOK_BLENDFACTOR, 1)}},
        {"SetTexture [_T] { Previous Alpha }", {T(TOK_SETTEXTURE), T(TOK_PROPREF, "_T"), T('{'), T(TOK_COMBSRC, 4), T('}')}},
        {"SetTexture [_T] { Previous  Alpha }",
         {T(TOK_SETTEXTURE), T(TOK_PROPREF, "_T"), T('{'), T(TOK_COMBSRC, 0), T(TOK_ID, "Alpha"), T('}')}},
        {"SetTexture [_T] { Color }", {T(TOK_SETTEXTURE), T(TOK_PROPREF, "_T"), T('{'), T(TOK_ID, "Color"), T('}')}},
        {"SetTexture [_T] { TexGen CubeNormal Dot3rgba }",
         {T(TOK_SETTEXTURE), T(TOK_PROPREF, "_T"), T('{'), T(TOK_TEXGEN), T(TOK_TEXGENMODE, 5), T(TOK_DOT3RGBA), T('}')}},
        // Texture dimension words enter the texture state; elsewhere 2D is a number and a word.
        {"2D Cube rect", {T(TOK_TEXDIM, 2), T(TOK_TEXDIM, 4), T(TOK_TEXDIM, 2)}},
        {"Bind \"a\", 2D", {T(TOK_BIND), T(TOK_STRING, "a"), T(','), N(2), T(TOK_ID, "D")}},
        {"Fog { Mode Exp2 Color (1) } Color",
         {T(TOK_FOG), T('{'), T(TOK_MODE), T(TOK_FOGMODE, 3), T(TOK_COLOR), T('('), N(1), T(')'), T('}'), T(TOK_COLOR)}},
        {"Fog { Mode Global Density [_D] }",
         {T(TOK_FOG), T('{'), T(TOK_MODE), T(TOK_FOGMODE, -1), T(TOK_DENSITY), T(TOK_PROPREF, "_D"), T('}')}},
        // Everything up to the mode word is passed over, comments and numbers included.
        {"ColorMaterial ( 1 // x\n AmbientAndDiffuse Emission",
         {T(TOK_COLORMATERIAL), T(TOK_COLORMATMODE, 2), T(TOK_EMISSION)}},
        {"Bind \"normal\", TexCoord3 Color", {T(TOK_BIND), T(TOK_STRING, "normal"), T(','), T(TOK_CHANNEL, 8), T(TOK_COLOR)}},
        {"Bind \"color\", Color", {T(TOK_BIND), T(TOK_STRING, "color"), T(','), T(TOK_CHANNEL, 2)}},
        {"Bind \"v\", ATTR15 Bind \"v\" ATTR16", {T(TOK_BIND), T(TOK_STRING, "v"), T(','), T(TOK_CHANNEL, 28),
                                                T(TOK_BIND), T(TOK_STRING, "v"), T(TOK_ID, "ATTR16")}},
        {"-0.5 .5 -.5 7. 1e3", {N(-0.5F), N(0.5F), N(-0.5F), N(7), N(1), T(TOK_ID, "e3")}},
        {"[_Color] [#a1]", {T(TOK_PROPREF, "_Color"), T(TOK_PROPREF, "#a1")}},
        {"[ _Color ]", {T('['), T(TOK_ID, "_Color"), T(']')}},
        {"# #LINEX", {T(TOK_ID, "#"), T(TOK_ID, "#LINEX")}},
        {"/* a /* b */ c */ Pass", {T(TOK_PASS)}},
        {"/* a */*/ Pass", {T('*'), T('/'), T(TOK_PASS)}},
        {"Pass // comment { \n Pass", {T(TOK_PASS), T(TOK_PASS)}},
        {"\"unclosed", {T('"'), T(TOK_ID, "unclosed")}},
        {"\xC3\xA9", {T(0xC3), T(0xA9)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.tokens, Tokens(c.text)) << c.text;
}

TEST(ShaderLexer, NulByteEndsTheInput)
{
    // The length 9 counts four letters, the NUL and four more letters. Without it the string would
    // be built only up to the NUL, and the second Pass would never reach the scanner.
    EXPECT_EQ(std::vector<std::string>{T(TOK_PASS)}, Tokens(std::string("Pass\0Pass", 9)));
}

TEST(ShaderLexer, LineCounting)
{
    const struct { const char* text; int lineAtEnd; } cases[] = {
        {"a\nb\r\nc\rd\n\re", 5},
        {"\"one\ntwo\nthree\" Pass", 3},
        {"/* a\n b\r\n c\r\r d */", 5},
        {"#LINE 40\nPass", 40},
        {"#line 1 2\tx", 12},
        {"#warning slow path\nPass", 2},
        // Line numbers past the largest int stay at it.
        {"#LINE 999999999999999999999999999999\n\nPass", INT_MAX},
    };
    for (const auto& c : cases)
    {
        // The #warning row leaves a record, so this calls Lex and not Tokens, which would fail on
        // it.
        ShaderErrors errors;
        EXPECT_EQ(c.lineAtEnd, Lex(c.text, errors).lineAtEnd) << c.text;
    }
}

TEST(ShaderLexer, DirectivesReportIntoTheErrors)
{
    ShaderErrors errors;
    // Neither directive puts a token in the stream, so just the two Pass words remain. Spaces
    // before a message are dropped and those behind it are kept. Each record holds the directive's
    // own line, 2 and 3.
    Lexed lexed = Lex("Pass\n#warning slow path\n#error  broken  \nPass", errors);
    EXPECT_EQ((std::vector<std::string>{T(TOK_PASS), T(TOK_PASS)}), lexed.tokens);
    ASSERT_EQ(2U, errors.GetErrors().size());
    auto it = errors.GetErrors().begin();
    EXPECT_EQ("slow path", it->message);
    EXPECT_EQ(2, it->line);
    EXPECT_TRUE(it->warning);
    ++it;
    EXPECT_EQ("broken  ", it->message);
    EXPECT_EQ(3, it->line);
    EXPECT_FALSE(it->warning);
    EXPECT_FALSE(it->persistent);
}

TEST(ShaderLexer, UnfinishedCommentsAndDirectivesEndTheInput)
{
    // The texts are std::string because two rows are joined at run time, and a plain pointer into
    // such a temporary would dangle. In the first row the one closing mark ends just the nested
    // comment. 400 nines are too large even for a double, but 300 sevens, about 7.8e299, fit a
    // double and still exceed the float limit of about 3.4e38, so that row holds only if the check
    // is made against float.
    const struct { std::string text; const char* message; int line; } cases[] = {
        {"Pass\n/* a /* b */", "Parse error: Block comment not closed (EOF in comment)", 2},
        {"Pass /* a *", "Parse error: Block comment not closed (EOF in comment)", 1},
        {"Pass #LINE 12", "Parse error: EOF in #LINE directive", 1},
        {"Pass #warning", "Parse error: #warning not terminated", 1},
        {"Pass #warning \nPass", "Parse error: #warning not terminated", 1},
        {"Pass #warning text", "Parse error: #warning not terminated", 1},
        {"Pass #error", "Parse error: #error not terminated", 1},
        {"Pass #error text", "Parse error: #error not terminated", 1},
        // Too long for a float: it would reach Offset or AlphaTest as infinity.
        {"Pass\n\n" + std::string(400, '9'), "Parse error: number out of range", 3},
        {"Pass -" + std::string(300, '7') + ".5", "Parse error: number out of range", 1},
    };
    for (const auto& c : cases)
    {
        ShaderErrors errors;
        Lexed lexed = Lex(c.text, errors);
        // The word before the fault still comes out and nothing behind it does, even in the row
        // where a second Pass follows on the next line.
        EXPECT_EQ(std::vector<std::string>{T(TOK_PASS)}, lexed.tokens) << c.text;
        // Fatal, because the reads through begin() below need a record to be there.
        ASSERT_EQ(1U, errors.GetErrors().size()) << c.text;
        EXPECT_EQ(c.message, errors.GetErrors().begin()->message) << c.text;
        EXPECT_EQ(c.line, errors.GetErrors().begin()->line) << c.text;
        EXPECT_FALSE(errors.GetErrors().begin()->warning) << c.text;
    }
}

TEST(ShaderLexer, TokensHaveNoLengthLimit)
{
    // 1 << 20 is 1,048,576 characters, for a name and for a quoted text. The 2 behind them shows
    // that scanning goes on at the right place after tokens of this size.
    std::string name(1 << 20, 'x');
    std::string text(1 << 20, 'y');
    std::vector<std::string> tokens = Tokens(name + " \"" + text + "\" 2");
    EXPECT_EQ((std::vector<std::string>{T(TOK_ID, name.c_str()), T(TOK_STRING, text.c_str()), N(2)}), tokens);
}
}
