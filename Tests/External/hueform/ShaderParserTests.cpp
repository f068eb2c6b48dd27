/*
 * Parses shader texts through ShaderParserDriver and checks the records it builds and the errors
 * it reports. Parse keeps a shader and its error list together in a Parsed, and ParsePass wraps
 * commands in a one-pass shader so a test can write just the commands it is about. The results are
 * read through SubShader, Pass and State, which need a shader that is not null. The parser works
 * on global state, such as gShaderParser and LastParsedShaderName, so parses follow one another
 * and a failed one must leave nothing that changes the next.
 */
#include <gtest/gtest.h>
#include <climits>
#include <memory>
#include <string>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParser.h"
#include "External/hueform/ShaderParserDriver.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/HeapInUse.h"

namespace
{
// These numbers choose which subprograms survive the platform filter: 8 keeps those named "gles "
// and 10 those named "glesdesktop ". PlatformFilterPatterns lists the others.
const int kRendererGles = 8;
const int kRendererGlesDesktop = 10;

// The spacing is uneven on purpose of the test data: "Pass{" and "SetTexture[_Dummy]" have no
// space, and tabs stand between words, so the scanner has to split them by itself. The text also
// serves as a known good parse after the failing ones further down.
const char kErrorShaderText[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] "
    "{ constantColor (1,0,1,1) combine constant }}}\t \n}";

// The shader is null after a failed parse, while errors can hold records either way, since
// warnings and some errors do not stop a parse.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;

    // at() throws on a missing index, so a shader with too few subshaders or passes fails its test
    // instead of reading past the list.
    const ParserSubShader& SubShader(size_t i = 0) const { return *shader->subShaders.at(i); }
    const Hueform::ParserPass& Pass(size_t subShader = 0, size_t pass = 0) const
    {
        // The list holds normal, grab and use passes behind one base type, so the kind is checked
        // before the cast to ParserPass.
        const Hueform::ParserBasePass& base = *SubShader(subShader).passes.at(pass);
        EXPECT_EQ(Hueform::ParserBasePass::kNormal, base.kind);
        return static_cast<const Hueform::ParserPass&>(base);
    }
    const ParserPassState& State(size_t subShader = 0, size_t pass = 0) const { return Pass(subShader, pass).state; }
    // Gives one line for each record, such as "2: careful (warning)", to print when a parse fails
    // unexpectedly.
    std::string Messages() const
    {
        std::string all;
        for (const ShaderError& error : errors.GetErrors())
            all += std::to_string(error.line) + ": " + error.message + (error.warning ? " (warning)\n" : "\n");
        return all;
    }
};

std::unique_ptr<Parsed> Parse(const std::string& text, int renderer = kRendererGles)
{
    std::unique_ptr<Parsed> parsed = std::make_unique<Parsed>();
    // The text is often a temporary that is gone when a test looks at the result, so the records
    // must hold copies and not pointers into it.
    parsed->shader = ShaderParserDriver(text.data(), text.size(), renderer, parsed->errors);
    return parsed;
}

// A shader with one pass holding the given commands.
std::unique_ptr<Parsed> ParsePass(const std::string& commands, int renderer = kRendererGles)
{
    std::unique_ptr<Parsed> parsed = Parse("Shader \"S\" { SubShader { Pass { " + commands + " } } }", renderer);
    // Not fatal: the caller gets the Parsed back even with a null shader. Tests that loop over
    // rows check for null themselves so the remaining rows still run.
    EXPECT_NE(nullptr, parsed->shader) << commands << "\n" << parsed->Messages();
    return parsed;
}

// Records name a material property by its index, and -1 there means that no property is used.
int Index(const char* name)
{
    return FastPropertyName(name).index;
}

// A float setting is either a number or a reference to a property. The index must be -1, or the
// number would not be the one in effect.
void ExpectLiteral(float value, const ShaderFloatValue& actual)
{
    EXPECT_EQ(-1, actual.property);
    EXPECT_FLOAT_EQ(value, actual.value);
}

// A vector can come whole from one property or component by component, so the vector's own index
// and those of its four components all have to be -1.
void ExpectLiteral(float x, float y, float z, float w, const ShaderVectorValue& actual)
{
    EXPECT_EQ(-1, actual.vectorProperty);
    ExpectLiteral(x, actual.components[0]);
    ExpectLiteral(y, actual.components[1]);
    ExpectLiteral(z, actual.components[2]);
    ExpectLiteral(w, actual.components[3]);
}

TEST(ShaderParser, ErrorShaderText)
{
    std::unique_ptr<Parsed> parsed = Parse(kErrorShaderText);
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    EXPECT_TRUE(parsed->errors.IsEmpty());
    EXPECT_EQ("Default", parsed->shader->name);
    // A global that the parse sets along with the record, so it names the shader parsed last.
    EXPECT_EQ("Default", LastParsedShaderName);
    EXPECT_TRUE(parsed->shader->properties.empty());
    EXPECT_TRUE(parsed->shader->fallbackName.empty());
    EXPECT_FALSE(parsed->shader->fallbackOff);
    ASSERT_EQ(1U, parsed->shader->subShaders.size());
    // Tags are kept as pairs of registered ids, so the expected map registers the same texts to
    // get the same ids.
    EXPECT_EQ((ParserTagMap{{RegisterTag("ForceSupported"), RegisterTag("True")}}), parsed->SubShader().tags);
    ASSERT_EQ(1U, parsed->SubShader().passes.size());
    const Hueform::ParserPass& pass = parsed->Pass();
    EXPECT_EQ(0, pass.state.cull);
    ASSERT_EQ(1U, pass.stages.size());
    const ParserTexStage& stage = pass.stages[0];
    EXPECT_EQ(Index("_Dummy"), stage.textureProperty);
    EXPECT_EQ(-1, stage.matrixProperty);
    EXPECT_TRUE(stage.hasConstantColor);
    ExpectLiteral(1, 0, 1, 1, stage.constantColor);
    // The word for a lone constant: scale 1 in the top byte, source 2 below it and nothing in the
    // lower half. CombinerWords shows the other forms.
    EXPECT_EQ(0x01020000U, stage.colorCombiner);
    EXPECT_EQ(0x01020000U, stage.alphaCombiner);
    for (const auto& program : pass.programs)
        EXPECT_EQ(nullptr, program);
}

// Pins the values a pass starts from when neither it nor the blocks around it set anything. Other
// tests rely on them, such as cull 2 for a subshader without a Cull command.
TEST(ShaderParser, PassWithoutCommandsHasTheRootDefaults)
{
    std::unique_ptr<Parsed> parsed = ParsePass("");
    const ParserPassState& state = parsed->State();
    EXPECT_EQ("", state.name);
    // 4 is the value the scanner gives for LEqual.
    EXPECT_EQ(4, state.zTest);
    EXPECT_EQ(0, state.alphaTest);
    ExpectLiteral(0, state.alphaRef);
    ExpectLiteral(0, state.shininess);
    EXPECT_EQ(2, state.cull);
    EXPECT_TRUE(state.zWrite);
    EXPECT_FALSE(state.lighting);
    EXPECT_FALSE(state.alphaToMask);
    // 1 and 0 are the factors One and Zero, which write the source unchanged. Blend Off returns to
    // this pair.
    EXPECT_EQ(1, state.srcBlend);
    EXPECT_EQ(0, state.dstBlend);
    EXPECT_EQ(1, state.srcBlendAlpha);
    EXPECT_EQ(0, state.dstBlendAlpha);
    EXPECT_EQ(0, state.blendOp);
    EXPECT_EQ(0, state.blendOpAlpha);
    // All four channel bits: 14 for RGB and 1 for A.
    EXPECT_EQ(15, state.colorMask);
    ExpectLiteral(0, 0, 0, 1, state.color);
    ExpectLiteral(0, 0, 0, 1, state.diffuse);
    ExpectLiteral(0, 0, 0, 1, state.ambient);
    ExpectLiteral(0, 0, 0, 1, state.specular);
    ExpectLiteral(0, 0, 0, 1, state.emission);
    EXPECT_FALSE(state.separateSpecular);
    // Fog settings start as references to named properties and not as numbers, so a shader that
    // sets none of them takes them from outside. The number beside the reference stays 0.
    EXPECT_EQ(Index("corvid_FogStart"), state.fogStart.property);
    EXPECT_EQ(Index("corvid_FogEnd"), state.fogEnd.property);
    EXPECT_EQ(Index("corvid_FogDensity"), state.fogDensity.property);
    EXPECT_FLOAT_EQ(0, state.fogStart.value);
    EXPECT_EQ(Index("corvid_FogColor"), state.fogColor.vectorProperty);
    // If the lookup gave -1 for this name, the line above would also pass for a fog color with no
    // property at all.
    EXPECT_NE(-1, state.fogColor.vectorProperty);
    // The same value the scanner gives for the word Global.
    EXPECT_EQ(-1, state.fogMode);
    EXPECT_FLOAT_EQ(0, state.offsetFactor);
    EXPECT_FLOAT_EQ(0, state.offsetUnits);
    EXPECT_EQ(0, state.colorMaterial);
    EXPECT_EQ(0U, state.channels.targetMask);
    EXPECT_EQ(0U, state.channels.sourceMask);
    // -1 marks an unbound target, because 0 is already a source, the vertex position name.
    for (int32_t source : state.channels.sources)
        EXPECT_EQ(-1, source);
    EXPECT_TRUE(state.tags.empty());
    EXPECT_EQ(0, state.lod);
    EXPECT_TRUE(parsed->Pass().stages.empty());
}

// Sets each kind of command once with a value that differs from its default, so a command that is
// parsed but not stored shows up.
TEST(ShaderParser, StateCommands)
{
    std::unique_ptr<Parsed> parsed = ParsePass(
        "Name \"base\" LOD 200.7 ZTest Greater AlphaTest GEqual [_Cutoff] Cull Front ZWrite Off Lighting On "
        "SeparateSpecular On AlphaToMask True ColorMask RA Color (0.5, 0.25, 1) Offset -1, 2.5 "
        "ColorMaterial Emission BlendOp Sub "
        "Material { Diffuse [_Color] Ambient (1, 2, 3, 4) Shininess 0.7 } "
        "Fog { Mode Linear Range 1, [_FogEnd] Density 0.5 Color (1, 1, 1, 0) }");
    const ParserPassState& state = parsed->State();
    // Pass names are stored in upper case, while the shader's name is kept as written.
    EXPECT_EQ("BASE", state.name);
    // LOD takes an integer, so 200.7 loses its fraction.
    EXPECT_EQ(200, state.lod);
    EXPECT_EQ(5, state.zTest);
    EXPECT_EQ(7, state.alphaTest);
    EXPECT_EQ(Index("_Cutoff"), state.alphaRef.property);
    EXPECT_EQ(1, state.cull);
    EXPECT_FALSE(state.zWrite);
    EXPECT_TRUE(state.lighting);
    EXPECT_TRUE(state.separateSpecular);
    EXPECT_TRUE(state.alphaToMask);
    // R is 8 and A is 1.
    EXPECT_EQ(9, state.colorMask);
    // Three components were given, and the fourth is filled in with 1.
    ExpectLiteral(0.5F, 0.25F, 1, 1, state.color);
    EXPECT_FLOAT_EQ(-1, state.offsetFactor);
    EXPECT_FLOAT_EQ(2.5F, state.offsetUnits);
    EXPECT_EQ(1, state.colorMaterial);
    EXPECT_EQ(1, state.blendOp);
    // A single BlendOp word sets the color and the alpha operation alike.
    EXPECT_EQ(1, state.blendOpAlpha);
    EXPECT_EQ(Index("_Color"), state.diffuse.vectorProperty);
    ExpectLiteral(1, 2, 3, 4, state.ambient);
    // The Material block does not mention Specular, so the default stays: the block changes just
    // the entries it names.
    ExpectLiteral(0, 0, 0, 1, state.specular);
    ExpectLiteral(0.7F, state.shininess);
    EXPECT_EQ(1, state.fogMode);
    ExpectLiteral(1, state.fogStart);
    // The two ends of Range are stored apart, so one can be a number and the other a property.
    EXPECT_EQ(Index("_FogEnd"), state.fogEnd.property);
    ExpectLiteral(0.5F, state.fogDensity);
    ExpectLiteral(1, 1, 1, 0, state.fogColor);
}

TEST(ShaderParser, IntegerNumbersTruncateTowardZeroAndStayInRange)
{
    // -3.7 becomes -3, where rounding down would give -4. The 11-digit values lie outside int,
    // whose largest value is 2147483647, and converting such a float directly is undefined in C++,
    // so they have to be held at the limits.
    const struct { const char* number; int lod; } cases[] = {
        {"12.9", 12}, {"-3.7", -3}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<Parsed> parsed = ParsePass(std::string("LOD ") + c.number);
        ASSERT_NE(nullptr, parsed->shader);
        EXPECT_EQ(c.lod, parsed->State().lod) << c.number;
    }
}

TEST(ShaderParser, BlendForms)
{
    // One pair of factors serves color and alpha alike, and a second pair behind a comma sets
    // alpha alone. Off undoes the earlier Blend and gives 1 and 0 again. Constant factors are
    // reduced to fixed ones: ConstantAlpha ends as 1 and OneMinusConstantColor as 0. BlendOp
    // follows the same comma rule, so Add, Max is 0 and 4 while Min alone is 3 and 3.
    const struct { const char* commands; int src, dst, srcAlpha, dstAlpha, op, opAlpha; } cases[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha", 5, 10, 5, 10, 0, 0},
        {"Blend DstColor Zero Blend Off", 1, 0, 1, 0, 0, 0},
        {"Blend One Zero, SrcAlpha One", 1, 0, 5, 1, 0, 0},
        {"Blend OneMinusConstantColor ConstantAlpha", 0, 1, 0, 1, 0, 0},
        {"BlendOp Add, Max", 1, 0, 1, 0, 0, 4},
        {"BlendOp Min", 1, 0, 1, 0, 3, 3},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<Parsed> parsed = ParsePass(c.commands);
        // ParsePass has already recorded the failure; going on would read through a null shader
        // and end the remaining rows.
        if (parsed->shader == nullptr)
            continue;
        const ParserPassState& state = parsed->State();
        EXPECT_EQ(c.src, state.srcBlend) << c.commands;
        EXPECT_EQ(c.dst, state.dstBlend) << c.commands;
        EXPECT_EQ(c.srcAlpha, state.srcBlendAlpha) << c.commands;
        EXPECT_EQ(c.dstAlpha, state.dstBlendAlpha) << c.commands;
        EXPECT_EQ(c.op, state.blendOp) << c.commands;
        EXPECT_EQ(c.opAlpha, state.blendOpAlpha) << c.commands;
    }
}

TEST(ShaderParser, CombinerWords)
{
    // The top byte is the scale: 1, 2 for Double or 4 for Quad. The next byte is the first source,
    // with previous 0, texture 1, constant 2 and primary 3; alpha adds 4 and One - adds 8. The
    // third byte holds the operation and, in three-source forms, the middle source, and the last
    // byte holds the remaining source. So One - texture + primary is 01, 8 + 1 = 09, 02, 03.
    const struct { const char* combine; uint32_t color, alpha; } cases[] = {
        {"texture * primary Double", 0x02010103, 0x02010103},
        {"previous lerp (texture) constant", 0x01008102, 0x01008102},
        {"texture * primary, texture", 0x01010103, 0x01050004},
        {"previous Quad", 0x04000000, 0x04000000},
        {"One - texture + primary", 0x01090203, 0x01090203},
        {"texture +- previous", 0x01010300, 0x01010300},
        {"texture - constant alpha", 0x01010406, 0x01010406},
        {"texture dot3 primary", 0x01010603, 0x01010603},
        {"texture dot3rgba primary Double", 0x02010703, 0x02010703},
        {"texture * constant + primary", 0x0101A203, 0x0101A203},
        {"texture * One - constant + - primary", 0x0101CA03, 0x0101CA03},
        {"texture * constant - previous Quad", 0x0401E200, 0x0401E200},
        {"primary alpha, previous * texture", 0x01070000, 0x01040105},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<Parsed> parsed = ParsePass(std::string("SetTexture [_T] { combine ") + c.combine + " }");
        if (parsed->shader == nullptr)
            continue;
        ASSERT_EQ(1U, parsed->Pass().stages.size());
        EXPECT_EQ(c.color, parsed->Pass().stages[0].colorCombiner) << c.combine;
        // Without a comma the alpha word equals the color word. Behind a comma the sources are
        // read as alpha, so previous * texture becomes 0x01040105, with 4 and 5 in place of 0 and
        // 1.
        EXPECT_EQ(c.alpha, parsed->Pass().stages[0].alphaCombiner) << c.combine;
    }
}

// The first stage has no block and the second has one without a combine, so between them they show
// what a stage gets by default and what its options add.
TEST(ShaderParser, TextureStages)
{
    std::unique_ptr<Parsed> parsed = ParsePass(
        "SetTexture [_MainTex] SetTexture [_Detail] { Matrix [_DetailMatrix] ConstantColor [_Tint] }");
    const std::vector<ParserTexStage>& stages = parsed->Pass().stages;
    ASSERT_EQ(2U, stages.size());
    EXPECT_EQ(Index("_MainTex"), stages[0].textureProperty);
    // A stage without a block passes the texture through, with source 1 for color and 1 + 4 = 5
    // for alpha.
    EXPECT_EQ(0x01010000U, stages[0].colorCombiner);
    EXPECT_EQ(0x01050004U, stages[0].alphaCombiner);
    EXPECT_FALSE(stages[0].hasConstantColor);
    // Unlike the pass colors, which start with a fourth component of 1, an unset constant color is
    // all zero.
    ExpectLiteral(0, 0, 0, 0, stages[0].constantColor);
    EXPECT_EQ(Index("_Detail"), stages[1].textureProperty);
    EXPECT_EQ(Index("_DetailMatrix"), stages[1].matrixProperty);
    // ConstantColor sets the flag by itself, although no combine in this block uses the constant.
    EXPECT_TRUE(stages[1].hasConstantColor);
    EXPECT_EQ(Index("_Tint"), stages[1].constantColor.vectorProperty);
}

TEST(ShaderParser, SubShaderCommandsReachEveryLaterPassAndPassCommandsOnlyTheirPass)
{
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"S\" { SubShader { Cull Front Pass { } Pass { Cull Off } Pass { } } "
        "SubShader { Pass { } ZWrite Off Pass { } } }");
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    EXPECT_EQ(1, parsed->State(0, 0).cull);
    EXPECT_EQ(0, parsed->State(0, 1).cull);
    // Back to 1 after the pass before it set 0: a pass changes its own copy of the subshader's
    // state.
    EXPECT_EQ(1, parsed->State(0, 2).cull);
    // The second subshader starts from the defaults again and takes nothing from its neighbor.
    EXPECT_EQ(2, parsed->State(1, 0).cull);
    // ZWrite Off comes after this pass, and a pass takes the state as it stands where the pass
    // begins.
    EXPECT_TRUE(parsed->State(1, 0).zWrite);
    EXPECT_FALSE(parsed->State(1, 1).zWrite);
}

TEST(ShaderParser, CategoriesPassTheirStateAndTagsToTheirSubShaders)
{
    // Nests a category in a category and puts a subshader behind both, so values can be followed
    // inward and shown not to leak out.
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"S\" { Category { Tags { \"Queue\" = \"Transparent\" } Lighting On LOD 300 "
        "SubShader { Tags { \"queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" } Pass { Tags { LightMode = Vertex } } } "
        "Category { Cull Off SubShader { LOD 100 Pass { } } } } "
        "SubShader { Pass { } } }");
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    ASSERT_EQ(3U, parsed->shader->subShaders.size());
    // For tags the outer block wins: the category's Transparent stays although the subshader says
    // Geometry. Names match in any case, so "queue" and "Queue" are one tag. Tags that are new to
    // the inner block are added.
    EXPECT_EQ((ParserTagMap{{RegisterTag("Queue"), RegisterTag("Transparent")}, {RegisterTag("RenderType"), RegisterTag("Opaque")}}),
              parsed->SubShader(0).tags);
    EXPECT_EQ(300, parsed->SubShader(0).lod);
    EXPECT_TRUE(parsed->State(0).lighting);
    // The pass sees the merged tags of its category and subshader plus its own LightMode, which
    // was written without quotes.
    EXPECT_EQ((ParserTagMap{{RegisterTag("Queue"), RegisterTag("Transparent")}, {RegisterTag("RenderType"), RegisterTag("Opaque")},
                            {RegisterTag("LightMode"), RegisterTag("Vertex")}}),
              parsed->State(0).tags);
    // Plain state works the other way round from tags: the inner LOD 100 replaces the 300 of the
    // outer category.
    EXPECT_EQ(100, parsed->SubShader(1).lod);
    EXPECT_EQ(0, parsed->State(1).cull);
    // Lighting was set two levels up and still arrives through the inner category.
    EXPECT_TRUE(parsed->State(1).lighting);
    // This subshader stands after the category's closing brace, so it sees neither its tags nor
    // its state.
    EXPECT_TRUE(parsed->SubShader(2).tags.empty());
    EXPECT_FALSE(parsed->State(2).lighting);
    EXPECT_EQ(2, parsed->State(2).cull);
}

TEST(ShaderParser, PropertiesFallbackAndDependencies)
{
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"Props\" { Properties {\n"
        "  _Color (\"Main Color\", Color) = (1, 0.5, 0.25)\n"
        "  _Offset (\"Offset\", Float) = (1, 2, 3, 4)\n"
        "  _Dir (\"Dir\", Vector) = (0, 1, 0, 0)\n"
        "  _Shininess (\"Shininess\", Range (0.01, 1)) = 0.078\n"
        "  _Scale (\"Scale\", Float) = 2\n"
        "  _MainTex (\"Base\", 2D) = \"white\" { TexGen SphereMap Matrix [_Rot] LightmapMode 3D }\n"
        "  _Cube (\"Reflection\", Cube) = \"\" {}\n"
        "  _Color (\"Again\", Color) = (0, 0, 0, 0)\n"
        "}\n"
        "SubShader { Pass { } }\n"
        "Fallback \"First\" Fallback \"Diffuse\", 1 Dependency \"Base\" = \"Other\" }");
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    const ParserPropertyList& properties = parsed->shader->properties;
    // Eight, because the second _Color is kept as an entry of its own and does not replace the
    // first.
    ASSERT_EQ(8U, properties.size());
    // The form of the default decides more than the declared word: _Offset says Float but has four
    // numbers, so it is a vector. A Range keeps its default first and its limits behind it, here
    // 0.078, then 0.01 and 1. A color with three components gets 1 as the fourth.
    const struct { const char* name; const char* description; int type; float values[4]; } expected[] = {
        {"_Color", "Main Color", ParserProperty::kColor, {1, 0.5F, 0.25F, 1}},
        {"_Offset", "Offset", ParserProperty::kVector, {1, 2, 3, 4}},
        {"_Dir", "Dir", ParserProperty::kVector, {0, 1, 0, 0}},
        {"_Shininess", "Shininess", ParserProperty::kRange, {0.078F, 0.01F, 1, 0}},
        {"_Scale", "Scale", ParserProperty::kFloat, {2, 0, 0, 0}},
        {"_MainTex", "Base", ParserProperty::kTexture, {0, 0, 0, 0}},
        {"_Cube", "Reflection", ParserProperty::kTexture, {0, 0, 0, 0}},
        {"_Color", "Again", ParserProperty::kColor, {0, 0, 0, 0}},
    };
    for (size_t i = 0; i < properties.size(); ++i)
    {
        EXPECT_EQ(expected[i].name, properties[i].name);
        EXPECT_EQ(expected[i].description, properties[i].description);
        EXPECT_EQ(expected[i].type, properties[i].type) << expected[i].name;
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(expected[i].values[j], properties[i].values[j]) << expected[i].name << " " << j;
    }
    const ParserTextureProperty& mainTex = properties[5].texture;
    // The default is a texture's name, so a texture property leaves its four numbers at zero.
    EXPECT_EQ("white", mainTex.defaultTextureName);
    EXPECT_EQ(2, mainTex.dimension);   // the property's own word wins over the option
    EXPECT_EQ(1, mainTex.texGenMode);
    EXPECT_EQ("_Rot", mainTex.matrixName);
    EXPECT_EQ(4, properties[6].texture.dimension);
    EXPECT_EQ("", properties[6].texture.defaultTextureName);
    EXPECT_EQ(0, properties[6].texture.texGenMode);

    // The later Fallback replaces the earlier one, and the number behind its comma is accepted.
    EXPECT_EQ("Diffuse", parsed->shader->fallbackName);
    EXPECT_FALSE(parsed->shader->fallbackOff);
    ASSERT_EQ(1U, parsed->shader->dependencies.size());
    EXPECT_EQ("Base", parsed->shader->dependencies[0].first);
    EXPECT_EQ("Other", parsed->shader->dependencies[0].second);

    // A shader with no subshader at all parses, although a SubShader block without a pass is a
    // syntax error.
    std::unique_ptr<Parsed> off = Parse("Shader \"S\" { Fallback Off }");
    ASSERT_NE(nullptr, off->shader) << off->Messages();
    EXPECT_TRUE(off->shader->fallbackOff);
    EXPECT_TRUE(off->shader->subShaders.empty());
}

TEST(ShaderParser, GrabAndUsePasses)
{
    // The first Tags block gives A the value 1 and the second gives it 2, to show which of them
    // stays. The last GrabPass is empty, to show that its name and texture are optional.
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"S\" { SubShader { GrabPass { Name \"grab\" Tags { \"A\" = \"1\" } Tags { \"A\" = \"2\" \"B\" = \"3\" } \"_Screen\" } "
        "UsePass \"Other/BASE\" GrabPass { } } }");
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    const ParserPassList& passes = parsed->SubShader().passes;
    ASSERT_EQ(3U, passes.size());
    ASSERT_EQ(Hueform::ParserBasePass::kGrab, passes[0]->kind);
    const auto& grab = static_cast<const Hueform::ParserGrabPass&>(*passes[0]);
    EXPECT_EQ("GRAB", grab.name);
    EXPECT_EQ("_Screen", grab.textureName);
    // The first value of a repeated tag stays, as it does between a category and its subshader,
    // and B is added.
    EXPECT_EQ((ParserTagMap{{RegisterTag("A"), RegisterTag("1")}, {RegisterTag("B"), RegisterTag("3")}}), grab.tags);
    ASSERT_EQ(Hueform::ParserBasePass::kUse, passes[1]->kind);
    // The path is kept as written, while the name of a grab pass is put in upper case.
    EXPECT_EQ("Other/BASE", static_cast<const Hueform::ParserUsePass&>(*passes[1]).passPath);
    ASSERT_EQ(Hueform::ParserBasePass::kGrab, passes[2]->kind);
    EXPECT_EQ("", static_cast<const Hueform::ParserGrabPass&>(*passes[2]).name);
    EXPECT_EQ("", static_cast<const Hueform::ParserGrabPass&>(*passes[2]).textureName);
}

TEST(ShaderParser, ChannelBindings)
{
    std::unique_ptr<Parsed> parsed = ParsePass(
        "BindChannels { Bind \"Vertex\", vertex Bind \"normal\", color Bind \"texcoord1\", texcoord0 "
        "Bind \"tangent\", ATTR3 Bind \"unknown\", ATTR4 }");
    const ParserChannelAssigns& channels = parsed->State().channels;
    // sources is indexed by target and holds the source bound to it. ATTR targets start at 13, so
    // ATTR3 is index 16 and ATTR4 is 17.
    EXPECT_EQ(0, channels.sources[1]);
    EXPECT_EQ(-1, channels.sources[2]);   // refused
    EXPECT_EQ(4, channels.sources[5]);
    EXPECT_EQ(5, channels.sources[16]);
    // An unknown name passes the check for a generic attribute but merges as unbound.
    EXPECT_EQ(-1, channels.sources[17]);
    // Both masks cover just the three bindings that took effect: targets 1, 5 and 16 give 2 + 32 +
    // 65536 = 65570, and sources 0, 4 and 5 give 1 + 16 + 32 = 49.
    EXPECT_EQ((1U << 1) | (1U << 5) | (1U << 16), channels.targetMask);
    EXPECT_EQ((1U << 0) | (1U << 4) | (1U << 5), channels.sourceMask);
    ASSERT_EQ(1U, parsed->errors.GetErrors().size());
    const ShaderError& error = *parsed->errors.GetErrors().begin();
    EXPECT_EQ("Invalid channel binding (1 to 2)", error.message);
    EXPECT_EQ(0, error.line);
    EXPECT_FALSE(error.warning);
}

TEST(ShaderParser, ChannelBindingCheck)
{
    // Targets 1 to 4 are tied to one source in these rows: 0 goes to 1, 1 to 3, 2 to 2 and 3 to 4.
    // Generic targets from 13 are looser and even take -1, an unknown name. Target 0 is refused.
    const struct { int source, target; bool allowed; } cases[] = {
        {0, 1, true}, {1, 3, true}, {2, 2, true}, {3, 4, true}, {4, 12, true}, {5, 5, true},
        {-1, 13, true}, {1, 28, true}, {1, 1, false}, {0, 3, false}, {2, 4, false}, {3, 1, false},
        {-1, 1, false}, {0, 0, false},
    };
    for (const auto& c : cases)
    {
        ShaderErrors errors;
        EXPECT_EQ(c.allowed, CheckChannelBinding(c.source, c.target, errors)) << c.source << " to " << c.target;
        // A refusal has to leave an error and an accepted pair none, so each row gets a fresh
        // list.
        EXPECT_EQ(!c.allowed, errors.HasErrors());
    }
}

// Order matters in this text. Bindings before ConstBuffer belong to the subprogram and those after
// it to the buffer. The Bind lines stand before SetTexture because that word leaves the scanner in
// its texture state, where Vertex would no longer be a channel.
const char kProgramPass[] =
    "Shader \"P\" { SubShader { Pass {\n"
    "Program \"vp\" {\n"
    "  SubProgram \"gles \" { Keywords { \"SPOT\" \"DIRECTIONAL\" } Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0\n"
    "    Vector 0 [_Color] Matrix 4 [_Object2World] 3 ConstBuffer \"A\" 16 Float 0 [_X] Matrix 1 [_M] BindCB \"A\" 2\n"
    "    SetTexture [_MainTex] 2D SetTexture [_Bump] 2D SetTexture 5 [_Cube] Cube \"gles text\" }\n"
    "  SubProgram \"glesdesktop \" { \"desktop text\" }\n"
    "  SubProgram { \"any text\" }\n"
    "}\n"
    "Program \"fp\" { SubProgram \"gles \" { \"fragment\" } }\n"
    "} } }";

TEST(ShaderParser, ProgramsAndThePlatformFilter)
{
    std::unique_ptr<Parsed> parsed = Parse(kProgramPass, kRendererGles);
    ASSERT_NE(nullptr, parsed->shader) << parsed->Messages();
    const Hueform::ParserPass& pass = parsed->Pass();
    // "vp" goes to slot 1 and "fp" to slot 2, so slot 0 stays empty.
    EXPECT_EQ(nullptr, pass.programs[0]);
    ASSERT_NE(nullptr, pass.programs[1]);
    ASSERT_NE(nullptr, pass.programs[2]);
    // Two of the three are left: "glesdesktop " is filtered out for this renderer, and the
    // subprogram without a name is kept.
    ASSERT_EQ(2U, pass.programs[1]->subPrograms.size());
    const ParserSubProgram& gles = *pass.programs[1]->subPrograms[0];
    EXPECT_EQ("gles text", gles.text);
    EXPECT_EQ("any text", pass.programs[1]->subPrograms[1]->text);
    // One bit for each keyword, so the order in which the text lists them does not matter.
    EXPECT_EQ((uint64_t(1) << GetShaderKeywordIndex("SPOT")) | (uint64_t(1) << GetShaderKeywordIndex("DIRECTIONAL")), gles.keywordMask);
    EXPECT_EQ(0, gles.channels.sources[1]);
    EXPECT_EQ(3, gles.channels.sources[5]);

    ASSERT_EQ(1U, gles.valueBindings.size());
    EXPECT_EQ("_Color", gles.valueBindings[0].name);
    EXPECT_EQ(0, gles.valueBindings[0].index);
    // Vector and Float share one list and differ in dimension, 4 here and 1 for the Float in the
    // buffer.
    EXPECT_EQ(4, gles.valueBindings[0].dimension);
    ASSERT_EQ(1U, gles.matrixBindings.size());
    EXPECT_EQ("_Object2World", gles.matrixBindings[0].name);
    EXPECT_EQ(4, gles.matrixBindings[0].index);
    // The 3 behind the name is the row count. The matrix in the buffer gives none and gets 4.
    EXPECT_EQ(3, gles.matrixBindings[0].rowCount);
    // After a constant buffer, bindings go into it.
    ASSERT_EQ(1U, gles.constantBuffers.size());
    const ParserConstantBuffer& buffer = gles.constantBuffers[0];
    EXPECT_EQ("A", buffer.name);
    EXPECT_EQ(16, buffer.size);
    ASSERT_EQ(1U, buffer.valueBindings.size());
    EXPECT_EQ("_X", buffer.valueBindings[0].name);
    EXPECT_EQ(1, buffer.valueBindings[0].dimension);
    ASSERT_EQ(1U, buffer.matrixBindings.size());
    EXPECT_EQ(4, buffer.matrixBindings[0].rowCount);
    ASSERT_EQ(1U, gles.bufferBindings.size());
    EXPECT_EQ("A", gles.bufferBindings[0].name);
    EXPECT_EQ(2, gles.bufferBindings[0].index);
    ASSERT_EQ(3U, gles.textureBindings.size());
    EXPECT_EQ("_MainTex", gles.textureBindings[0].name);
    EXPECT_EQ(0, gles.textureBindings[0].unit);
    EXPECT_EQ(2, gles.textureBindings[0].dimension);
    // Textures without a number take units in order, 0 and then 1; the third names unit 5 itself.
    EXPECT_EQ(1, gles.textureBindings[1].unit);
    EXPECT_EQ(5, gles.textureBindings[2].unit);
    EXPECT_EQ(4, gles.textureBindings[2].dimension);

    ASSERT_EQ(1U, pass.programs[2]->subPrograms.size());
    EXPECT_EQ("fragment", pass.programs[2]->subPrograms[0]->text);

    // Same text, other renderer: now the "gles " entry is dropped and "glesdesktop " is kept.
    std::unique_ptr<Parsed> desktop = Parse(kProgramPass, kRendererGlesDesktop);
    ASSERT_NE(nullptr, desktop->shader) << desktop->Messages();
    ASSERT_EQ(2U, desktop->Pass().programs[1]->subPrograms.size());
    EXPECT_EQ("desktop text", desktop->Pass().programs[1]->subPrograms[0]->text);
    EXPECT_EQ("any text", desktop->Pass().programs[1]->subPrograms[1]->text);
    // The fragment program has no subprogram for this renderer, but the program record itself is
    // still there, just empty.
    EXPECT_TRUE(desktop->Pass().programs[2]->subPrograms.empty());
}

TEST(ShaderParser, PlatformFilterPatterns)
{
    // The space at the end belongs to the pattern: it keeps "gles " from matching "glesdesktop ",
    // and a bare "gles" is skipped for lack of it. Renderers 4, 7 and 42 have no pattern in these
    // rows and keep what they are given, even an empty name, while 5 skips both names tried.
    const struct { int renderer; const char* name; bool skipped; } cases[] = {
        {8, "gles ", false}, {8, "glesdesktop ", true}, {8, "gles", true},
        {10, "glesdesktop ", false}, {10, "gles ", true},
        {0, "opengl ", false}, {0, "d3d9 ", true}, {1, "d3d9 ", false}, {2, "d3d11 ", false},
        {3, "ps3 ", false}, {6, "xbox360 ", false}, {9, "flash ", false},
        {5, "gles ", true}, {5, "", true}, {4, "anything", false}, {7, "", false}, {42, "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.skipped, PlatformSkip(c.renderer, c.name)) << c.renderer << " '" << c.name << "'";
}

TEST(ShaderParser, ProgramSlotErrors)
{
    std::unique_ptr<Parsed> twice = ParsePass(
        "Program \"vp\" { SubProgram { \"first\" } }\nProgram \"vp\" { SubProgram { \"second\" } }");
    ASSERT_EQ(1U, twice->errors.GetErrors().size());
    EXPECT_EQ("Shader program of type 'vp' already exists", twice->errors.GetErrors().begin()->message);
    EXPECT_EQ(2, twice->errors.GetErrors().begin()->line);
    // The later program takes the slot despite the error, and the shader is still returned.
    EXPECT_EQ("second", twice->Pass().programs[1]->subPrograms.at(0)->text);

    // An unknown program type is an error but does not stop the parse, so a shader that is not
    // null can still have failed.
    std::unique_ptr<Parsed> unknown = ParsePass("Program \"gp\" { }");
    ASSERT_EQ(1U, unknown->errors.GetErrors().size());
    EXPECT_EQ("Shader program had errors", unknown->errors.GetErrors().begin()->message);
    EXPECT_TRUE(unknown->errors.HasErrors());

    // Programs outside a pass reach no pass.
    std::unique_ptr<Parsed> outside = Parse(
        "Shader \"S\" { Category { Program \"vp\" { } SubShader { Program \"fp\" { } Pass { } } } }");
    ASSERT_NE(nullptr, outside->shader) << outside->Messages();
    EXPECT_TRUE(outside->errors.IsEmpty());
    for (const auto& program : outside->Pass().programs)
        EXPECT_EQ(nullptr, program);
}

TEST(ShaderParser, SyntaxErrorsFailTheParseWithOneReport)
{
    const struct { const char* text; int line; size_t records; } cases[] = {
        // A texture default without "{}" leaves the lexer in its texture state, where Color is a name.
        {"Shader \"S\" { Properties {\n_MainTex (\"Base\", 2D) = \"white\"\n_Color (\"C\", Color) = (1,1,1,1)\n} }", 3, 1},
        // SetTexture inside a subprogram does the same to a later channel name.
        {"Shader \"S\" { SubShader { Pass { Program \"vp\" { SubProgram {\nSetTexture [_T] 2D\nBind \"vertex\" Vertex\n} } } } }", 3, 1},
        {"Shader \"S\" { SubShader { Pass { } } }\n}", 2, 1},
        {"Shader \"S\" {\nSubShader { Pass { Cull Sideways Cull Up } } }", 2, 1},
        {"", 1, 1},
        {"Shader \"S\" { SubShader { } }", 1, 1},
        // The lexer's report comes first; the early end of input is then a syntax error.
        {"Shader \"S\" { SubShader { Pass { } } /* open", 1, 2},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<Parsed> parsed = Parse(c.text);
        EXPECT_EQ(nullptr, parsed->shader) << c.text;
        ASSERT_EQ(c.records, parsed->errors.GetErrors().size()) << c.text << "\n" << parsed->Messages();
        // Where there are two records the syntax error is the last, so looking at the last one
        // fits all rows.
        const ShaderError& last = *parsed->errors.GetErrors().rbegin();
        EXPECT_EQ("Parse error: syntax error", last.message) << c.text;
        EXPECT_EQ(c.line, last.line) << c.text;
        EXPECT_FALSE(last.warning);
    }
    // Bind lines before the first SetTexture parse.
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"S\" { SubShader { Pass { Program \"vp\" { SubProgram { Bind \"vertex\" Vertex SetTexture [_T] 2D } } } } }");
    EXPECT_NE(nullptr, parsed->shader) << parsed->Messages();
}

TEST(ShaderParser, DirectivesInsideAShader)
{
    // The directive gives the parser no token, so it can stand between any two words; its record
    // is the only trace it leaves.
    std::unique_ptr<Parsed> warned = Parse("Shader \"S\" {\n#warning careful\nSubShader { Pass { } } }");
    ASSERT_NE(nullptr, warned->shader);
    ASSERT_EQ(1U, warned->errors.GetErrors().size());
    EXPECT_TRUE(warned->errors.GetErrors().begin()->warning);
    EXPECT_EQ(2, warned->errors.GetErrors().begin()->line);

    // An #error does not stop the parse; the caller fails the shader on it.
    std::unique_ptr<Parsed> failed = Parse("Shader \"S\" {\n#error broken\nSubShader { Pass { } } }");
    ASSERT_NE(nullptr, failed->shader);
    EXPECT_TRUE(failed->errors.HasErrors());
}

TEST(ShaderParser, LongTextsAndDeepNestingEndInRecords)
{
    std::string longName(1 << 20, 'n');
    std::unique_ptr<Parsed> named = Parse("Shader \"" + longName + "\" { SubShader { Pass { Name \"" + longName + "\" } } }");
    ASSERT_NE(nullptr, named->shader) << named->Messages();
    EXPECT_EQ(longName, named->shader->name);
    // The whole name has to be put in upper case, not just a first part that fits some buffer.
    EXPECT_EQ(std::string(1 << 20, 'N'), named->State().name);

    // The long name is valid as a property and a syntax error as a stray word behind the block, so
    // the failure happens with a token of a million characters in hand.
    std::unique_ptr<Parsed> longId = Parse("Shader \"S\" { Properties { " + longName + " (\"d\", Float) = 1 } " + longName + " }");
    EXPECT_EQ(nullptr, longId->shader);
    EXPECT_EQ("Parse error: syntax error", longId->errors.GetErrors().begin()->message);

    std::string nested = "Shader \"S\" {";
    // The blocks are never closed, so a parser with room for them all would reach the end of the
    // text and report a syntax error. The different message below shows that the stack limit was
    // met first.
    for (int i = 0; i < 6000; ++i)
        nested += " Category { Cull Off";
    std::unique_ptr<Parsed> deep = Parse(nested);
    EXPECT_EQ(nullptr, deep->shader);
    ASSERT_EQ(1U, deep->errors.GetErrors().size()) << deep->Messages();
    // Bison's own message when its stack may grow no further, which turns deep nesting into a
    // record and not a crash.
    EXPECT_EQ("Parse error: memory exhausted", deep->errors.GetErrors().begin()->message);

    // A length past what the scanner can count is refused before a byte is read.
    ShaderErrors errors;
    // The cast comes before the addition, which would overflow in int. The text is really one
    // character long, so reading by the given length would run far past it.
    EXPECT_EQ(nullptr, ShaderParserDriver("S", size_t(INT_MAX) + 10, kRendererGles, errors));
    ASSERT_EQ(1U, errors.GetErrors().size());
    EXPECT_EQ("Parse error: syntax error", errors.GetErrors().begin()->message);

    // The driver leaves nothing of a failed parse behind for the next one.
    EXPECT_NE(nullptr, Parse(kErrorShaderText)->shader);
}

TEST(ShaderParser, AFailedParseFreesWhatItLeftOnTheValueStack)
{
    // Input that stops with large texts and records still on the parser's stack.
    const std::string big(1 << 16, 'x');
    // Each text breaks off inside a different rule, so between them they leave plain texts,
    // properties, texture stages, programs and vectors for the parser to release.
    const std::string texts[] = {
        "Shader \"S\" { Dependency \"" + big + "\" =",
        "Shader \"S\" { Properties { _A (\"" + big + "\", 2D) = \"white\" { Matrix [_M] ",
        "Shader \"S\" { SubShader { Pass { Name \"n\" } UsePass \"" + big + "\" Pass { SetTexture [_T] { combine texture ",
        "Shader \"S\" { SubShader { Pass { Program \"fp\" { } Program \"vp\" { SubProgram { \"" + big + "\" Keywords { \"A\" ",
        "Shader \"S\" { SubShader { Pass { Material { Diffuse (1, [_" + big + "]",
    };
    // This first pass also lets allocations that are made once and then kept, such as registered
    // names, happen before the heap is measured.
    for (const std::string& text : texts)
    {
        EXPECT_EQ(nullptr, Parse(text)->shader);
        // The driver drops the block copies and the program slots the parse stopped in.
        EXPECT_TRUE(gShaderParser.passStates.empty());
        for (const auto& program : gShaderParser.programs)
            EXPECT_EQ(nullptr, program);
    }
    // Taken after all the texts have been parsed once, so the rounds below should add nothing that
    // lasts.
    const size_t before = HeapBytesInUse();
    for (int round = 0; round < 4; ++round)
        for (const std::string& text : texts)
            Parse(text);
    // Each text holds one block of 65,536 characters. If a single text lost its block on each
    // round, four rounds would add 262,144 bytes, twice the 131,072 allowed here. The allowance
    // leaves room for small changes in the heap that are not leaks.
    EXPECT_LT(HeapBytesInUse(), before + 2 * big.size());
}
}
