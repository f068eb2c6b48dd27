/*
 * Builds GLSL programs from source text and compares the attributes, parameters, errors and fog
 * variants that result with what GL reports or draws. One text serves both stages, with VERTEX and
 * FRAGMENT blocks picking out the part for each. Build puts the new program into the pass object
 * shared by the fixture, and the program leaves its channel bindings and parameters there for the
 * tests to read. Fog variants are exercised by applying a program with fog parameters, where the
 * returned number tells which fog mode was really used.
 */
#include <gtest/gtest.h>
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Support/LogCapture.h"

namespace
{
class GlslProgram : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        m_Pass = new CompiledPassProgram;
        m_Pass->ResizeParameterSets(false);
    }
    void TearDown() override
    {
        // The pass goes while the shader runtime is up and the device is still current.
        DestroyCompiledPassProgram(m_Pass);
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    // Deletes the program of an earlier call, so references and GL names taken from it are no
    // longer valid. The channels are reset because the new program writes its bindings into the
    // same pass, where those of the old one would otherwise remain.
    GlslGpuProgramGLES20& Build(const std::string& text)
    {
        delete m_Pass->program;
        m_Pass->channels = ChannelAssigns();
        m_Pass->program = new GlslGpuProgramGLES20(m_Pass, text);
        return static_cast<GlslGpuProgramGLES20&>(*m_Pass->program);
    }
    // Fog mode 0 is the plain program without fog.
    ProgramParameterSet& Params(int fogMode = 0) { return *m_Pass->paramsByFogMode[fogMode]; }

    CompiledPassProgram* m_Pass = nullptr;
};

// The text holds no fog code, so any fog seen in a pixel comes from what the program class adds
// for a fog mode.
const char kColorProgram[] =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "void main() { gl_FragColor = _Color; }\n"
    "#endif\n";

// One row looks among the vectors, any other count among the matrices. A missing parameter gives
// -2 and not -1, because -1 is GL's own answer for an unknown uniform: a comparison with
// glGetUniformLocation then cannot match when both are missing.
int FindLocation(ProgramParameterSet& params, const char* name, int rows)
{
    FastPropertyName property(name);
    const ProgramParameterSet::ValueParameter* param = rows == 1 ? params.FindVectorParam(property.index) : params.FindMatrixParam(property.index);
    return param ? param->location : -2;
}

TEST_F(GlslProgram, AttributesBindToTheFixedLayoutAndTheirChannels)
{
    // Every attribute contributes to the position or, through v, to the colour. The linker may
    // drop an unused one, and its location would then be -1.
    GlslGpuProgramGLES20& program = Build(
        "varying vec4 v;\n"
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\nattribute vec4 _glesMultiTexCoord0;\nattribute vec4 _glesTANGENT;\nvoid main() { v = _glesMultiTexCoord0 + _glesTANGENT + vec4(_glesNormal, 0.0); gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = v; }\n#endif\n");
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(2, program.GetKind());
    const GLuint name = program.GetGLProgram(0);
    // The locations are fixed per name and not packed: with four attributes in use, 1 and 4 stay
    // free.
    EXPECT_EQ(0, glGetAttribLocation(name, "_glesVertex"));
    EXPECT_EQ(2, glGetAttribLocation(name, "_glesNormal"));
    EXPECT_EQ(3, glGetAttribLocation(name, "_glesMultiTexCoord0"));
    EXPECT_EQ(5, glGetAttribLocation(name, "_glesTANGENT"));
    const ChannelAssigns& channels = m_Pass->channels;
    EXPECT_EQ(kShaderChannelVertex, channels.GetSourceForTarget(kVertexCompVertex));
    EXPECT_EQ(kShaderChannelNormal, channels.GetSourceForTarget(kVertexCompNormal));
    EXPECT_EQ(kShaderChannelTexCoord0, channels.GetSourceForTarget(kVertexCompTexCoord0));
    EXPECT_EQ(kShaderChannelTangent, channels.GetSourceForTarget(VertexComponent(7)));
    EXPECT_EQ(kShaderChannelNone, channels.GetSourceForTarget(kVertexCompColor));

    // Named once only: no tangent binding.
    Build("#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec4 _glesTANGENT;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
          "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n");
    // The program before this one did bind the target, so the check also depends on Build
    // resetting the channels.
    EXPECT_EQ(kShaderChannelNone, m_Pass->channels.GetSourceForTarget(VertexComponent(7)));
}

TEST_F(GlslProgram, TooManyAttributesForTheDeviceIsNotSupported)
{
    // Two attributes are used, yet a limit of 3 is too low: it allows locations 0 to 2, and
    // _glesMultiTexCoord0 has its fixed place at 3. The limit is lowered before Build because
    // support is decided while building.
    GetGraphicsCaps().gles20.maxVertexAttribs = 3;
    LogCapture log;
    GlslGpuProgramGLES20& program = Build("attribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\n"
                                          "void main() { gl_Position = _glesVertex + _glesMultiTexCoord0; }\n");
    EXPECT_FALSE(program.IsSupported());
    EXPECT_EQ(1, log.Count("Shader uses too many vertex attributes for this platform"));
}

TEST_F(GlslProgram, UniformsBecomeParameters)
{
    // Each uniform takes part in the output, since the linker may remove unused ones and they
    // would then have no location to compare.
    GlslGpuProgramGLES20& valid = Build(
        "uniform mat4 glstate_matrix_mvp;\nuniform vec4 lights[4];\n"
        "uniform sampler2D _MainTex;\nuniform samplerCube _Cube;\nuniform sampler2D _Detail;\n"
        "varying vec4 v;\n"
        "#ifdef VERTEX\nstruct L { vec4 diffuse; };\nuniform L _glesLightSource[4];\nattribute vec4 _glesVertex;\nvoid main() { v = lights[0] + lights[1] + lights[2] + lights[3] + _glesLightSource[2].diffuse; gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nvoid main() { gl_FragColor = v + texture2D(_MainTex, v.xy) + textureCube(_Cube, v.xyz) + texture2D(_Detail, v.xy); }\n#endif\n");
    ASSERT_TRUE(valid.IsSupported());
    const GLuint name = valid.GetGLProgram(0);
    ProgramParameterSet& params = Params();
    // Each array element becomes a vector parameter of its own, with the index joined to the name:
    // lights[2] in GL is found as lights2.
    for (int i = 0; i < 4; ++i)
    {
        const std::string element = "lights[" + std::to_string(i) + "]";
        EXPECT_EQ(glGetUniformLocation(name, element.c_str()), FindLocation(params, ("lights" + std::to_string(i)).c_str(), 1)) << i;
    }
    // A member of the light array is renamed as well: the diffuse colour of element 2 is found as
    // corvid_LightColor2.
    EXPECT_EQ(glGetUniformLocation(name, "_glesLightSource[2].diffuse"), FindLocation(params, "corvid_LightColor2", 1));
    // A built-in matrix is kept apart from the ordinary parameters, so the lookup by name misses
    // it and it turns up in the built-in list.
    EXPECT_EQ(-2, FindLocation(params, "glstate_matrix_mvp", 4));
    EXPECT_EQ(glGetUniformLocation(name, "glstate_matrix_mvp"), params.GetBuiltinMatrixParams().entries[0].location);

    ASSERT_EQ(3, params.GetTextureParamCount());
    const auto& textures = params.GetTextureParams();
    // Textures keep the order of declaration, which puts the cube map at index 1. Dimension 4 goes
    // with samplerCube and 2 with sampler2D.
    EXPECT_EQ(FastPropertyName("_Cube").index, textures[1].name);
    EXPECT_EQ(4, textures[1].dimension);
    EXPECT_EQ(2, textures[2].dimension);
    GLint unit = -1;
    glGetUniformiv(name, textures[2].location, &unit);
    // Texture units are handed out in the same order and already stored in the program, so the
    // third sampler reads unit 2.
    EXPECT_EQ(2, unit);

    // Three samplers exceed a limit of two. This comes last because Build deletes the program that
    // the checks above refer to.
    GetGraphicsCaps().maxTexImageUnits = 2;
    EXPECT_FALSE(Build(std::string("uniform sampler2D a;\nuniform sampler2D b;\nuniform sampler2D c;\n"
                                   "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                   "#ifdef FRAGMENT\nvoid main() { gl_FragColor = texture2D(a, vec2(0.0)) + texture2D(b, vec2(0.0)) + texture2D(c, vec2(0.0)); }\n#endif\n"))
                     .IsSupported());
}

TEST_F(GlslProgram, CompileErrorIsPrintedWithItsLog)
{
    // The error goes to standard output during Build, so the capture has to start before it.
    testing::internal::CaptureStdout();
    GlslGpuProgramGLES20& program = Build("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                          "#ifdef FRAGMENT\nvoid main() { gl_FragColor = undefinedThing; }\n#endif\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(program.IsSupported());
    EXPECT_NE(std::string::npos, out.find("-------- GLSL source: \n")) << out;
    EXPECT_NE(std::string::npos, out.find("-------- GLSL error: ")) << out;
    // The precision line is not in the text given to Build; it is put in front of the fragment
    // source, and the printed source shows it.
    EXPECT_NE(std::string::npos, out.find("GLES20: failed to compile fragment shader:\nprecision mediump float;\n")) << out;
}

TEST_F(GlslProgram, EachFogModeDrawsFoggedPixels)
{
    GlslGpuProgramGLES20& program = Build(kColorProgram);
    ASSERT_TRUE(program.IsSupported());
    Hueform::PropertySheet sheet;
    sheet.SetVector(FastPropertyName("_Color"), Vector4f(1, 0, 0, 1));
    FogParams fog;
    fog.color = ColorRGBAf(0, 1, 0, 1);
    // Values that give full fog in every mode. At a distance of 1, for example, the exponential
    // factor is exp(-100), practically 0, and the linear one is (-9 - 1) / (-9 + 10) = -10, which
    // clamps to 0. Only the green fog colour is left.
    fog.density = 100.0F;
    fog.start = -10.0F;
    fog.end = -9.0F;

    fog.mode = kFogDisabled;
    EXPECT_EQ(0, program.ApplyGpuProgram(sheet, fog));
    DrawClipSpaceTriangle();
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    for (int mode = 1; mode <= 3; ++mode)
    {
        fog.mode = mode;
        // Returning the requested mode means that its variant was built and used; a failed variant
        // would return 0.
        EXPECT_EQ(mode, program.ApplyGpuProgram(sheet, fog));
        DrawClipSpaceTriangle();
        EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 255, 0, 255})) << mode;
        EXPECT_NE(0u, program.GetGLProgram(mode));
    }
}

TEST_F(GlslProgram, FailedFogVariantFallsBackToThePlainProgramOnce)
{
    // The patch declares the fog colour a second time: the variant cannot compile.
    GlslGpuProgramGLES20& program = Build(
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
        "#ifdef FRAGMENT\nuniform lowp vec4 _corvid_FogColor;\nvoid main() { gl_FragColor = _corvid_FogColor; }\n#endif\n");
    // The plain program declares the fog colour just once and compiles. Only the variant breaks,
    // when it is first asked for below.
    ASSERT_TRUE(program.IsSupported());
    Hueform::PropertySheet sheet;
    FogParams fog;
    fog.mode = kFogExp;
    // Keeps the expected compile error out of the test's output; the captured text is dropped.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, program.ApplyGpuProgram(sheet, fog));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(program.HasFogVariantFailed(kFogExp));

    // Counting starts after the failure. The second call must remember it: no new program is
    // created, and no vector uniform is uploaded again.
    GLCallCounter counter;
    EXPECT_EQ(0, program.ApplyGpuProgram(sheet, fog));
    EXPECT_EQ(0, counter.Count(GLCallCounter::kCreateProgram));
    EXPECT_EQ(0, counter.Count(GLCallCounter::kUniform4fv));
}
} // namespace
