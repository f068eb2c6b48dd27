/*
 * Builds whole shaders from source text and checks what comes out: the render queue, the subshader
 * chosen for each rendering path, light modes, passes dropped for missing device abilities,
 * channels, program variants, fallbacks and property defaults. Build parses the text, records
 * errors and console output, runs PostParse and keeps the shader until TearDown; it returns null
 * when parsing yields no shader. Some tests change the global graphics capabilities before
 * building, and the fixture puts them back afterwards.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/Program.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/ShaderRuntimeTest.h"

namespace
{
// Runtime shaders built from text on the recording device, post-parsed as the
// shader asset does, without any other shader to find by name.
class RuntimeShaderTest : public ShaderRuntimeTest
{
protected:
    // The shaders are destroyed before the base class shuts the runtime down, so their destructors
    // run while it is still up.
    void TearDown() override
    {
        m_Shaders.clear();
        GetGraphicsCaps() = m_Caps;
        ShaderRuntimeTest::TearDown();
    }

    IntShader* Build(const std::string& text, int renderer = 0)
    {
        // The parse tree is dropped when Build returns, so the shader has to stand without it.
        std::unique_ptr<ParserShader> parsed;
        // The errors and the console text describe the latest build only, so a test must check
        // them before it builds again.
        errors.Clear();
        testing::internal::CaptureStdout();
        IntShader* shader = ParseShaderSource(text.c_str(), text.size(), parsed, errors, renderer);
        // The capture ends before the null check. A failed parse thus still leaves its output in
        // console, and the next build can start a capture of its own, as only one may be active at
        // a time.
        console = testing::internal::GetCapturedStdout();
        if (shader == nullptr)
            return nullptr;
        shader->PostParse();
        // The fixture owns the shader, so the returned pointer stays valid until TearDown, even
        // when further shaders are built.
        m_Shaders.emplace_back(shader);
        return shader;
    }
    IntShader* BuildSubShaders(const std::string& subShaders) { return Build("Shader \"T\" { " + subShaders + " }"); }
    // Null means that the only pass, and with it the shader, was refused. A pass that is returned
    // belongs to the shader kept by the fixture.
    Pass* BuildPass(const std::string& body)
    {
        IntShader* shader = BuildSubShaders("SubShader { Pass { " + body + " } }");
        return shader != nullptr ? shader->GetSubShader(0).GetPass(0) : nullptr;
    }
    // Compares the whole message and the severity, so an error with the same words does not pass
    // for a warning.
    bool HasReport(const std::string& message, bool warning) const
    {
        for (const ShaderError& error : errors.GetErrors())
            if (error.message == message && error.warning == warning)
                return true;
        return false;
    }

    ShaderErrors errors;
    std::string console;

private:
    // Copied while the fixture is constructed, before SetUp and the test body can change the
    // global capabilities.
    GraphicsCaps m_Caps = GetGraphicsCaps();
    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};

TEST(RenderQueueText, NamesWithAndWithoutOffsets)
{
    // An offset is added to the queue of the name, so Transparent+1 is 3000 + 1 = 3001. The name
    // must match in full, though lower-case geometry is accepted, and a sign without digits makes
    // the text undefined.
    struct Case
    {
        const char* text;
        bool defined;
        int queue;
    } cases[] = {
        {"geometry", true, 2000}, {"Geometry+1", true, 2001}, {"AlphaTest-50", true, 2400}, {"Transparent+1", true, 3001},
        {"Geometry-10", true, 1990}, {"Overlay", true, 4000}, {"Background", true, 1000},
        {"Geometr", false, 0}, {"Transparentx", false, 0}, {"Geometry+", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases)
    {
        int queue = -1;
        EXPECT_EQ(c.defined, ParseRenderQueue(c.text, queue)) << c.text;
        // The number is compared for defined names only; what a refused text leaves in queue is
        // not checked.
        if (c.defined)
            EXPECT_EQ(c.queue, queue) << c.text;
    }
}

TEST_F(RuntimeShaderTest, AnUndefinedQueueIsReportedAndLeavesGeometry)
{
    LogCapture log;
    IntShader* shader = BuildSubShaders("SubShader { Tags { \"Queue\" = \"Geometr\" } Pass { } }");
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(2000, shader->renderQueue);
    EXPECT_EQ(1, log.Count("Undefined Queue: 'Geometr'"));
}

// Offsets that would leave the queue range, or overflow, are clamped into it and reported.
TEST_F(RuntimeShaderTest, QueueOffsetsBeyondTheRangeAreClampedAndReported)
{
    // The range runs from 0 to 5000. 4000 + 2147483647 does not fit a 32-bit int and the third
    // offset does not even fit 64 bits, so a plain parse and add would overflow before any clamp
    // could help.
    const struct
    {
        const char* text;
        int queue;
    } cases[] = {{"Overlay+2147483647", 5000}, {"Background-2147483648", 0}, {"Geometry+99999999999999999999", 5000}, {"Transparent+1", 3001}};
    for (const auto& c : cases)
    {
        LogCapture log;
        IntShader* shader = BuildSubShaders(std::string("SubShader { Tags { \"Queue\" = \"") + c.text + "\" } Pass { } }");
        ASSERT_NE(nullptr, shader) << c.text;
        EXPECT_EQ(c.queue, shader->renderQueue) << c.text;
        // The case that gives 3001 lies within the range and must log nothing; each clamped one
        // logs exactly once, with the text as written.
        EXPECT_EQ(c.queue == 3001 ? 0 : 1, log.Count(std::string("Undefined Queue: '") + c.text + "'")) << c.text;
    }
}

TEST_F(RuntimeShaderTest, EachRenderingPathTakesTheFirstSubShaderThatServesIt)
{
    const std::string vertexLit = "SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } } }";
    const std::string forward = "SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } } }";
    struct Case
    {
        std::string subShaders;
        // Indexed by rendering path, with -1 where no subshader serves the path. In the second
        // case path 0 passes over the forward subshader and takes index 1, while path 2 takes
        // index 0.
        int expected[kRenderPathCount];
    } cases[] = {
        {"SubShader { Pass { } Pass { } }", {0, -1, 0, -1}},
        {forward + vertexLit, {1, -1, 0, -1}},
        // Forward would take a less preferred subshader than vertex-lit does.
        {vertexLit + forward, {0, -1, -1, -1}},
        {"SubShader { Pass { Tags { \"LightMode\" = \"VertexLM\" } } Pass { Tags { \"LightMode\" = \"PrePassBase\" } } }", {-1, 0, -1, 0}},
        // Above the global maximum LOD of 200.
        {"SubShader { LOD 300 Pass { } } SubShader { LOD 100 Pass { } }", {1, -1, 1, -1}},
    };
    // Set before the shaders are built. In the last case LOD 300 exceeds the limit and LOD 100
    // does not, so the paths that are served take index 1.
    Hueform::SetGlobalMaximumShaderLOD(200);
    for (const Case& c : cases)
    {
        IntShader* shader = BuildSubShaders(c.subShaders);
        ASSERT_NE(nullptr, shader) << c.subShaders;
        for (int path = 0; path < kRenderPathCount; ++path)
            EXPECT_EQ(c.expected[path], shader->activeSubShader[path]) << c.subShaders << " path " << path;
    }
}

TEST_F(RuntimeShaderTest, IgnoreProjectorIsTrueInAnyCaseOnly)
{
    const struct
    {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true}, {"yes", false}};
    for (const auto& c : cases)
    {
        IntShader* shader = BuildSubShaders(std::string("SubShader { Tags { \"IgnoreProjector\" = \"") + c.value + "\" } Pass { } }");
        // A value other than true still builds; it just leaves the flag false.
        ASSERT_NE(nullptr, shader);
        EXPECT_EQ(c.expected, shader->ignoreProjector) << c.value;
    }
}

TEST_F(RuntimeShaderTest, LightModeAndOptionsComeFromThePassTags)
{
    // A LightMode tag outranks what the lighting state suggests. Lighting On alone gives the
    // vertex mode, but together with SHADOWCOLLECTOR the tag wins, and with the unknown Sideways
    // the mode becomes Always and one report is logged.
    struct Case
    {
        const char* body;
        int lightMode;
        uint32_t softVegetation;
        int reports;
    } cases[] = {
        {"Lighting On", kLightModeVertex, 0, 0},
        {"", kLightModeAlways, 0, 0},
        {"Tags { \"LightMode\" = \"forwardbase\" }", kLightModeForwardBase, 0, 0},
        {"Tags { \"LightMode\" = \"SHADOWCOLLECTOR\" } Lighting On", kLightModeShadowCollector, 0, 0},
        {"Tags { \"LightMode\" = \"Sideways\" } Lighting On", kLightModeAlways, 0, 1},
        {"Tags { \"RequireOptions\" = \"softvegetation\" }", kLightModeAlways, 1, 0},
        {"Tags { \"RequireOptions\" = \"other words\" }", kLightModeAlways, 0, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Pass* pass = BuildPass(c.body);
        ASSERT_NE(nullptr, pass) << c.body;
        EXPECT_EQ(c.lightMode, pass->GetLightMode()) << c.body;
        // The lowest bit holds the soft vegetation option, and words that are not recognised leave
        // it clear.
        EXPECT_EQ(c.softVegetation, pass->lightModeAndOptions & 1u) << c.body;
        EXPECT_EQ(c.reports, log.Count("Invalid lightMode: Sideways")) << c.body;
    }
}

TEST_F(RuntimeShaderTest, BlendingTheDeviceCannotDoDropsThePass)
{
    // A colour factor applied to its own side, such as SrcColor on the source or DstColor on the
    // destination, multiplies a colour by itself and needs hasBlendSquare. DstColor Zero and Zero
    // SrcColor multiply the two colours with each other, which the device can do from the start.
    struct Case
    {
        const char* blend;
        bool supported;
    } cases[] = {
        {"Blend SrcColor Zero", false},
        {"Blend One DstColor", false},
        {"Blend OneMinusSrcColor One", false},
        {"Blend DstColor Zero", true},
        {"Blend Zero SrcColor", true},
        {"Blend SrcAlpha OneMinusSrcAlpha", true},
        // Alpha blended apart from colour.
        {"Blend SrcAlpha OneMinusSrcAlpha, One One", false},
        {"BlendOp Max", false},
    };
    for (const Case& c : cases)
    {
        // Each shader has a single pass, so refusing the pass leaves no subshader, and the build
        // returns null with a warning.
        EXPECT_EQ(c.supported, BuildPass(c.blend) != nullptr) << c.blend;
        if (!c.supported)
            EXPECT_TRUE(HasReport("No subshaders can run on this graphics card", true)) << c.blend;
    }
    // This is a reference to the global capabilities, so the change applies to the shaders built
    // from here on.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasBlendSquare = caps.hasSeparateAlphaBlend = caps.hasBlendMinMax = true;
    // The same texts now build, which shows that the refusals above came from the missing
    // abilities and not from the syntax.
    for (const Case& c : cases)
        EXPECT_NE(nullptr, BuildPass(c.blend)) << c.blend;
}

TEST_F(RuntimeShaderTest, LitPassBindsTheNormalOnceForASphereMapStage)
{
    // Both the lighting and the sphere map of _Env need the normal, one to shade and the other to
    // generate coordinates, yet the merged channels must hold it once.
    IntShader* shader = Build(
        "Shader \"Lit\" { Properties { _MainTex (\"Base\", 2D) = \"white\" { } _Env (\"Env\", 2D) = \"black\" { TexGen SphereMap } }"
        " SubShader { Pass { Lighting On SetTexture [_MainTex] { combine texture } SetTexture [_Env] { combine texture * previous } } } }");
    ASSERT_NE(nullptr, shader);
    const ChannelAssigns& channels = shader->GetSubShader(0).channels;
    // There is no second texture coordinate: _Env generates its own, so only _MainTex reads one
    // from the mesh.
    EXPECT_EQ((1u << kVertexCompVertex) | (1u << kVertexCompNormal) | (1u << kVertexCompTexCoord0), channels.GetTargetMap());
    EXPECT_EQ(kShaderChannelTexCoord0, channels.GetSourceForTarget(kVertexCompTexCoord0));
    EXPECT_EQ(kShaderChannelNormal, channels.GetSourceForTarget(kVertexCompNormal));
    EXPECT_TRUE(channels.IsDirectlyWired());
}

TEST_F(RuntimeShaderTest, ProgramsFollowTheRendererAndTheirBindings)
{
    // The bindings stand before, inside the first and inside the second constant buffer, so that
    // each position can be checked separately below.
    const char* const kProgramText =
        "Shader \"P\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\\n\""
        " Vector 0 [_Top] ConstBuffer \"First\" 16 Vector 4 [_InFirst] Matrix 8 [_FirstMatrix] 3"
        " ConstBuffer \"Second\" 16 Vector 12 [_InSecond] SetTexture 0 [_MainTex] 2D } } } } }";
    // No variant is meant for renderer 7: the program is invalid and the pass goes.
    EXPECT_EQ(nullptr, Build(kProgramText, 7));
    EXPECT_TRUE(HasReport("No subshaders can run on this graphics card", true));

    device.SetRenderer(kGfxRendererOpenGLES20);
    // For this renderer the gles block is taken, so the text that was refused above now builds
    // with one variant.
    IntShader* shader = Build(kProgramText, kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, shader);
    Hueform::Program* program = shader->GetSubShader(0).GetPass(0)->state.programs[kPassProgramVertex];
    ASSERT_NE(nullptr, program);
    ASSERT_EQ(1, program->GetVariantCount());
    ProgramParameterSet& params = program->GetVariant(0)->parameterSets[0];
    EXPECT_NE(nullptr, params.FindVectorParam(FastPropertyName("_Top").index));
    EXPECT_NE(nullptr, params.FindVectorParam(FastPropertyName("_InFirst").index));
    EXPECT_NE(nullptr, params.FindMatrixParam(FastPropertyName("_FirstMatrix").index));
    // Only the first constant buffer's bindings count.
    EXPECT_EQ(nullptr, params.FindVectorParam(FastPropertyName("_InSecond").index));
    // The texture is listed after the second buffer and still counts, unlike the vector beside it.
    EXPECT_EQ(1, params.GetTextureParamCount());

    // More samplers than the device has units for.
    GetGraphicsCaps().maxTexImageUnits = 0;
    // One texture against zero units is enough to refuse the shader.
    EXPECT_EQ(nullptr, Build(kProgramText, kGfxRendererOpenGLES20));
}

TEST_F(RuntimeShaderTest, FallbackLinesAndDependencies)
{
    // The default capabilities refuse this blend, so there is no subshader left and only the
    // Fallback line can make a difference.
    const std::string refused = "SubShader { Pass { Blend SrcColor Zero } }";
    EXPECT_EQ(nullptr, BuildSubShaders(refused + " Fallback Off"));
    // With Fallback Off the result is still null, but the usual warning about the graphics card is
    // not raised.
    EXPECT_TRUE(errors.IsEmpty());

    IntShader* self = Build("Shader \"Self\" { SubShader { Pass { } } Fallback \"Self\" }");
    ASSERT_NE(nullptr, self);
    // The name is cleared, so nothing later can follow the fallback back to this same shader.
    EXPECT_TRUE(self->fallbackName.empty());
    EXPECT_TRUE(HasReport("can't fallback to the same shader name 'Self'", true));

    IntShader* missing = Build("Shader \"M\" { SubShader { Pass { } } Dependency \"Base\" = \"Also Gone\" Fallback \"Gone\" }");
    ASSERT_NE(nullptr, missing);
    // Unlike a reference to itself, a name that was not found is kept.
    EXPECT_EQ("Gone", missing->fallbackName);
    // These lines go to standard output and not into errors, so they are looked up in the text
    // that Build captured.
    EXPECT_NE(std::string::npos, console.find("Shader 'M': fallback shader 'Gone' not found\n"));
    EXPECT_NE(std::string::npos, console.find("Shader 'M': dependency 'Base' shader 'Also Gone' not found\n"));
    // Neither missing shader leaves an entry here, not even a null one.
    EXPECT_TRUE(missing->referencedShaders.empty());
}

TEST_F(RuntimeShaderTest, PropertyDefaultsFillTheDefaultSheet)
{
    IntShader* shader = Build(
        "Shader \"D\" { Properties { _F (\"f\", Float) = (1, 2, 3, 4) _R (\"r\", Range(0, 2)) = 1.5 _V (\"v\", Vector) = (5, 6, 7, 8) }"
        " SubShader { Pass { } } }");
    ASSERT_NE(nullptr, shader);
    // The caller owns the sheet from MakeProperties and gives it up through Release, so the smart
    // pointer needs a deleter of its own in place of delete.
    std::unique_ptr<Hueform::PropertySheet, void (*)(Hueform::PropertySheet*)> sheet(shader->MakeProperties(), [](Hueform::PropertySheet* s) { s->Release(); });
    // A Float written with a vector default is a vector.
    EXPECT_EQ(Vector4f(1, 2, 3, 4), sheet->GetVector(FastPropertyName("_F")));
    // This looks into the sheet's own map, because GetFloat could fall back elsewhere and would
    // not prove that the float entry is absent.
    EXPECT_EQ(0u, sheet->GetFloats().count(FastPropertyName("_F").index));
    EXPECT_FLOAT_EQ(1.5F, sheet->GetFloat(FastPropertyName("_R")));
    EXPECT_EQ(Vector4f(5, 6, 7, 8), sheet->GetVector(FastPropertyName("_V")));
    // A colour is a stored vector whose name is also marked, and a plain Vector property must not
    // get that mark.
    EXPECT_FALSE(sheet->IsColor(FastPropertyName("_V")));
}
} // namespace
