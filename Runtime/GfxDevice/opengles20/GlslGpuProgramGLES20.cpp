/*
 * Turns one GLSL text with a vertex and a fragment section into linked programs, a base program
 * and variants per fog mode, and sends their uniforms. The constructor splits, compiles and links
 * the base program, then lists its active uniforms in a parameter set of the owning pass. At a
 * draw, ApplyGpuProgram picks the variant for the current fog mode, building it from the kept
 * texts on first use, makes it current and sends values, textures and fog constants. Index 0 of
 * the per-mode arrays is the base program, which also serves when a variant cannot be built.
 */
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/FastPropertyName.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/TexEnv.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GlslUtilsGLES20.h"
#include "Runtime/Utilities/GLSLFogPatch.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kSourceFile[] = "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20";
const char kPrecisionLine[] = "precision mediump float;\n";
const char kFogParamsName[] = "_corvid_FogParams";
const char kFogColorName[] = "_corvid_FogColor";

enum
{
    kMaxArraySize = 99,
    kFirstTangentSlot = 7,
    kLastTangentSlot = 11
};

// The tangent takes the first texture-coordinate slot no channel feeds yet.
void BindTangent(ChannelAssigns& channels, GLuint program)
{
    for (int slot = kFirstTangentSlot; slot <= kLastTangentSlot; ++slot)
    {
        if (channels.GetSourceForTarget(VertexComponent(slot)) == kShaderChannelNone)
        {
            channels.Bind(kShaderChannelTangent, VertexComponent(slot));
            // Locations run two below the slots: slot 7 gives location 5 and slot 11 gives
            // location 9. When all five slots are fed, nothing is bound.
            gGL.BindAttribLocation(program, slot - 2, "_glesTANGENT");
            return;
        }
    }
}

bool OccursTwice(const std::string& text, const char* word)
{
    const size_t first = text.find(word);
    return first != std::string::npos && text.find(word, first + 1) != std::string::npos;
}

// Attribute locations bound earlier take effect in this step, so the bindings and both shaders
// must be in place before it.
bool LinkProgram(GLuint program)
{
    gGL.LinkProgram(program);
    GLint linked = 0;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0;
}

std::string ReadShaderSource(GLuint shader)
{
    GLint length = 0;
    gGL.GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The length GL reports includes the closing null. With no source the single zero byte still
    // makes a valid empty string.
    std::vector<char> source(length > 0 ? length : 1, 0);
    gGL.GetShaderSource(shader, GLsizei(source.size()), nullptr, source.data());
    return source.data();
}

} // namespace

// Cuts the block between "#ifdef <sectionName>" and its matching "#endif" out of the text. From
// "#ifdef VERTEX\nA\n#endif\nB" it returns "\nA\n" and leaves "B" in remainder. If the block is
// missing or not closed, the result is empty and remainder keeps its old value.
std::string ExtractGlslSection(const char* sectionName, const std::string& text, std::string& remainder)
{
    const std::string marker = std::string("#ifdef ") + sectionName;
    const size_t markerPos = text.find(marker);
    if (markerPos == std::string::npos)
        return std::string();
    const size_t sectionStart = markerPos + marker.size();
    size_t pos = sectionStart;
    size_t endif = std::string::npos;
    for (int depth = 1; depth > 0;)
    {
        endif = text.find("#endif", pos);
        if (endif == std::string::npos)
            return std::string();
        const size_t nestedIf = text.find("#if", pos);
        // "#if" also matches "#ifdef" and "#ifndef", so any nested conditional raises the depth
        // and its "#endif" does not end the section. With none left, the search gives npos, which
        // is never below endif.
        if (nestedIf < endif)
        {
            ++depth;
            pos = nestedIf + 3;
        }
        else
        {
            --depth;
            pos = endif + 6;
        }
    }
    std::string section = text.substr(sectionStart, endif - sectionStart);
    // The line end after "#endif" goes with the block, when there is one.
    const size_t after = std::min(endif + 7, text.size());
    std::string rest = text.substr(0, markerPos) + text.substr(after);
    // Assigned last because remainder may be the same string as text, as in the second call in
    // Build; an earlier write would spoil the text still being read.
    remainder = std::move(rest);
    return section;
}

// Binds the attributes the text mentions to their fixed locations, records which vertex channels
// feed them, then compiles. The shader is created first and handed out even on failure, so the
// caller has to delete it.
bool CompileGlslVertexShader(const std::string& text, ChannelAssigns& channels, GLuint program, GLuint& shader)
{
    shader = gGL.CreateShader(GL_VERTEX_SHADER);
    const uint32_t maxAttribs = uint32_t(GetGraphicsCaps().gles20.maxVertexAttribs);
    for (const GlesAttribute& attribute : kGlesAttributeTable)
    {
        // A plain text search: a name that appears only in a comment counts as used too.
        if (text.find(attribute.name) == std::string::npos)
            continue;
        if (attribute.location >= maxAttribs)
        {
            CORVID_ERROR_AT(kSourceFile, __LINE__, "Shader uses too many vertex attributes for this platform");
            return false;
        }
        gGL.BindAttribLocation(program, attribute.location, attribute.name);
        const ShaderChannel source = GetShaderChannelFromName(attribute.channelName);
        if (source != kShaderChannelNone)
            channels.Bind(source, VertexComponent(attribute.targetSlot));
    }
    // One hit can be the bare declaration; a second one means the tangent is also used. This runs
    // after the loop because BindTangent needs to know which slots the other attributes took.
    if (OccursTwice(text, "TANGENT"))
        BindTangent(channels, program);
    if (CompileGlslShader(shader, text.c_str()))
        return true;
    ConsolePrintf("GLES20: failed to compile vertex shader:\n%s\n", text.c_str());
    return false;
}

bool CompileGlslFragmentShader(const std::string& text, GLuint& shader)
{
    shader = gGL.CreateShader(GL_FRAGMENT_SHADER);
    // GLSL ES gives fragment shaders no default float precision, so without this line a plain
    // float declaration would not compile.
    const std::string source = kPrecisionLine + text;
    if (CompileGlslShader(shader, source.c_str()))
        return true;
    ConsolePrintf("GLES20: failed to compile fragment shader:\n%s\n", source.c_str());
    return false;
}

// Lists the program's active uniforms in params, splitting arrays into one parameter per element,
// and gives each sampler its texture unit. Leaves the program current.
void FillParamsFromGlslUniforms(GLuint program, ProgramParameterSet& params)
{
    if (program == 0)
        return;
    // The sampler assignment below writes to the program in use.
    UseGlslProgram(program);
    GLint count = 0;
    gGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[1024];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gGL.GetActiveUniform(program, GLuint(i), sizeof(name), &length, &size, &type, name);
        // ApplyGpuProgram sends the fog uniforms itself through locations kept per mode, so they
        // must not be looked up in a property sheet.
        if (strcmp(name, kFogParamsName) == 0 || strcmp(name, kFogColorName) == 0)
            continue;
        const BuiltinGlslUniform* builtin = FindBuiltinGlslUniform(name);
        std::string bindName = builtin ? builtin->builtinName : name;
        // Built-in GLSL uniforms have no location and cannot be set.
        if (strncmp(name, "gl_", 3) == 0)
            continue;
        // Asked for before the name is cut below, since GL has to see the name it reported.
        const GLint location = gGL.GetUniformLocation(program, name);

        bool endsWithIndex = false;
        if (IsUniformArray(name, length, size, endsWithIndex))
        {
            if (size > kMaxArraySize)
            {
                CORVID_ERROR_AT(kSourceFile, __LINE__, "GLSL: array sizes larger than 99 not supported");
                size = kMaxArraySize;
            }
            if (endsWithIndex)
            {
                // Cuts off "[0]": "_Colors[0]" has length 10, so the end moves to index 7 and the
                // property name becomes "_Colors0".
                name[length - 3] = 0;
                bindName = std::string(name) + "0";
            }
        }
        else
            size = 1;

        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE)
        {
            // The count before adding is the index the new entry gets, so unit and list position
            // are equal. ApplyGpuProgram relies on this when it binds textures by position.
            const int unit = params.GetTextureParamCount();
            gGL.Uniform1i(location, unit);
            params.AddTextureParam(location, bindName.c_str(), type == GL_SAMPLER_CUBE ? 4 : 2);
            continue;
        }
        if (size == 1)
        {
            AddGlslUniformParam(params, type, location, bindName.c_str());
            continue;
        }
        for (int element = 0; element < size; ++element)
        {
            // GL wants "_Colors[2]" for the location, while the property is called "_Colors2".
            const std::string elementName = std::string(name) + "[" + std::to_string(element) + "]";
            const GLint elementLocation = gGL.GetUniformLocation(program, elementName.c_str());
            AddGlslUniformParam(params, type, elementLocation, (std::string(name) + std::to_string(element)).c_str());
        }
    }
}

// Sends each listed value from the sheet to its location. The program that params was filled from
// must be current, or the values go to the wrong uniforms.
void ApplyGlslValueParameters(ProgramParameterSet& params, const Hueform::PropertySheet& properties)
{
    for (const ProgramParameterSet::ValueParameter& param : params.GetValueParams())
    {
        FastPropertyName name;
        name.index = param.name;
        if (param.rows == 1)
        {
            if (param.columns == 1)
            {
                const float value = properties.GetFloat(name);
                gGL.Uniform1fv(param.location, 1, &value);
                continue;
            }
            // Points at the first of the vector's components; the calls below read two, three or
            // four floats from there.
            const float* value = &properties.GetVector(name).x;
            if (param.columns == 2)
                gGL.Uniform2fv(param.location, 1, value);
            else if (param.columns == 3)
                gGL.Uniform3fv(param.location, 1, value);
            else
                gGL.Uniform4fv(param.location, 1, value);
            continue;
        }
        const Matrix4x4f& matrix = properties.GetMatrix(name);
        if (param.rows == 3)
        {
            const float* m = matrix.m_Data;
            // Takes the upper left 3x3 part of a matrix stored by columns, skipping the fourth
            // element of each column and the whole last column.
            const float upper[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            gGL.UniformMatrix3fv(param.location, 1, GL_FALSE, upper);
        }
        else
            gGL.UniformMatrix4fv(param.location, 1, GL_FALSE, matrix.m_Data);
    }
}

// Packs the fog settings into one vector: density factors in the first two entries, the linear
// ramp in the last two.
void ComputeFogParams(const FogParams& fog, float out[4])
{
    out[0] = fog.density * 1.2011224F;
    out[1] = fog.density * 1.442695F;
    out[2] = 0.0F;
    out[3] = 0.0F;
    const float range = fog.end - fog.start;
    if (fog.mode == kFogLinear && std::fabs(range) > 0.0001F)
    {
        // For start 10 and end 60 the range is 50, giving -0.02 and 1.2. Then distance * out[2] +
        // out[3] is 1 at distance 10 and 0 at 60. A range near zero is kept out by the test above
        // and leaves both at 0, avoiding a division by zero.
        out[2] = -1.0F / range;
        out[3] = fog.end / range;
    }
}

GlslGpuProgramGLES20::GlslGpuProgramGLES20(CompiledPassProgram* owner, const std::string& text) : m_Owner(owner)
{
    m_Kind = kGpuProgramKindGLSLES20;
    m_Owner->ResizeParameterSets(true);
    // An empty text makes an object without a program; ApplyGpuProgram then returns 0 and binds
    // nothing.
    if (text.empty())
        return;
    const bool built = Build(text);
    if (built)
        FillParamsFromGlslUniforms(m_Programs[0], *m_Owner->paramsByFogMode[0]);
    // The count is read only after a successful build, as the parameter set is not filled
    // otherwise.
    if (!built || m_Owner->paramsByFogMode[0]->GetTextureParamCount() > GetGraphicsCaps().maxTexImageUnits)
        m_NotSupported = true;
}

GlslGpuProgramGLES20::~GlslGpuProgramGLES20()
{
    for (int mode = 0; mode < kFogModeCount; ++mode)
        DeleteVariant(mode);
}

// Handles partly built variants, since names still 0 are skipped. Setting them back to 0 makes a
// second call harmless and lets GetFogVariant see that no program is there.
void GlslGpuProgramGLES20::DeleteVariant(int fogMode)
{
    if (m_VertexShaders[fogMode])
        gGL.DeleteShader(m_VertexShaders[fogMode]);
    if (m_FragmentShaders[fogMode])
        gGL.DeleteShader(m_FragmentShaders[fogMode]);
    if (m_Programs[fogMode])
        gGL.DeleteProgram(m_Programs[fogMode]);
    m_VertexShaders[fogMode] = m_FragmentShaders[fogMode] = m_Programs[fogMode] = 0;
}

bool GlslGpuProgramGLES20::Build(const std::string& text)
{
    if (!GetGraphicsCaps().gles20.hasGLSL)
        return false;
    m_Programs[0] = gGL.CreateProgram();
    m_Kind = kGpuProgramKindGLSLES20;

    std::string common = text;
    const std::string vertexSection = ExtractGlslSection("VERTEX", text, common);
    // Works on what the first cut left over, so common ends up with just the text both stages
    // share.
    const std::string fragmentSection = ExtractGlslSection("FRAGMENT", common, common);
    const std::string vertexText = common + vertexSection;
    const std::string fragmentText = common + fragmentSection;

    if (!CompileGlslVertexShader(vertexText, m_Owner->channels, m_Programs[0], m_VertexShaders[0]))
        return false;
    if (!CompileGlslFragmentShader(fragmentText, m_FragmentShaders[0]))
        return false;
    gGL.AttachShader(m_Programs[0], m_VertexShaders[0]);
    gGL.AttachShader(m_Programs[0], m_FragmentShaders[0]);
    if (LinkProgram(m_Programs[0]))
    {
        // Kept for the fog variants and set only after a good link; an empty m_SourceText tells
        // GetFogVariant there is nothing to patch.
        m_VertexText = vertexText;
        m_SourceText = fragmentText;
        return true;
    }
    PrintGlslLog(m_Programs[0], kGlslLogProgram, nullptr);
    // Read back from GL, so the log shows the text as compiled, precision line included.
    ConsolePrintf("Vertex Shader:\n%s\n", ReadShaderSource(m_VertexShaders[0]).c_str());
    ConsolePrintf("Fragment Shader:\n%s\n", ReadShaderSource(m_FragmentShaders[0]).c_str());
    return false;
}

// Returns the index of the program to use for a fog mode, building the variant at its first
// request. Returns 0, the base program, when the mode is out of range or the variant cannot be
// made.
int GlslGpuProgramGLES20::GetFogVariant(int fogMode)
{
    if (fogMode <= 0 || fogMode >= kFogModeCount || m_FogFailed[fogMode] || m_SourceText.empty())
        return 0;
    if (m_Programs[fogMode])
        return fogMode;

    std::string vertexText = m_VertexText;
    std::string fragmentText = m_SourceText;
    if (!PatchGLSLFog(vertexText, fragmentText, fogMode))
    {
        // Remembered so that later draws go straight to the base program instead of patching and
        // compiling again.
        m_FogFailed[fogMode] = true;
        return 0;
    }
    const GLuint program = gGL.CreateProgram();
    // Stored before compiling so that DeleteVariant can free it on failure.
    m_Programs[fogMode] = program;
    if (!CompileGlslVertexShader(vertexText, m_Owner->channels, program, m_VertexShaders[fogMode]) ||
        !CompileGlslFragmentShader(fragmentText, m_FragmentShaders[fogMode]))
    {
        DeleteVariant(fogMode);
        m_FogFailed[fogMode] = true;
        return 0;
    }

    // Gives the variant the base program's attribute locations, so vertex arrays set up for one
    // fit the other. It has to follow the vertex compile, whose bindings it overrides, and come
    // before the link, which fixes them.
    GLint attributeCount = 0;
    gGL.GetProgramiv(m_Programs[0], GL_ACTIVE_ATTRIBUTES, &attributeCount);
    for (GLint i = 0; i < attributeCount; ++i)
    {
        char name[1024];
        GLint size = 0;
        GLenum type = 0;
        gGL.GetActiveAttrib(m_Programs[0], GLuint(i), sizeof(name), nullptr, &size, &type, name);
        const GLint location = gGL.GetAttribLocation(m_Programs[0], name);
        // Built-in attributes report -1 and cannot be bound.
        if (location != -1)
            gGL.BindAttribLocation(program, GLuint(location), name);
    }

    gGL.AttachShader(program, m_VertexShaders[fogMode]);
    gGL.AttachShader(program, m_FragmentShaders[fogMode]);
    if (!LinkProgram(program))
    {
        DeleteVariant(fogMode);
        m_FogFailed[fogMode] = true;
        return 0;
    }
    // The variant is a separate program with its own uniform locations, hence its own parameter
    // set.
    FillParamsFromGlslUniforms(program, *m_Owner->paramsByFogMode[fogMode]);
    m_FogParamsLocations[fogMode] = gGL.GetUniformLocation(program, kFogParamsName);
    m_FogColorLocations[fogMode] = gGL.GetUniformLocation(program, kFogColorName);
    return fogMode;
}

// Makes the fitting program current, sends its uniforms and textures, and returns the fog mode
// really used, which is 0 when the variant could not be built.
int GlslGpuProgramGLES20::ApplyGpuProgram(const Hueform::PropertySheet& properties, const FogParams& fog)
{
    if (m_Programs[0] == 0)
        return 0;
    // Comes before UseGlslProgram because building a variant makes that variant current while its
    // uniforms are listed.
    const int mode = GetFogVariant(fog.mode);
    ProgramParameterSet& params = *m_Owner->paramsByFogMode[mode];
    UseGlslProgram(m_Programs[mode]);
    ApplyGlslValueParameters(params, properties);

    const std::vector<ProgramParameterSet::TextureParameter>& textures = params.GetTextureParams();
    for (size_t unit = 0; unit < textures.size(); ++unit)
    {
        FastPropertyName name;
        name.index = textures[unit].name;
        TexEnv* env = properties.GetTexEnvForDimension(name, textures[unit].dimension);
        // Without a texture of the right dimension the unit is left as it was.
        if (!env)
            continue;
        TextureUnitState state;
        PrepareTextureUnitState(*env, name.index, &properties, state);
        ApplyTextureUnitState(int(unit), state);
    }

    if (mode > 0)
    {
        // A location of -1 means the linked program does not use this uniform. The call reads four
        // floats starting at the red component.
        if (m_FogColorLocations[mode] != -1)
            gGL.Uniform4fv(m_FogColorLocations[mode], 1, &fog.color.r);
        float fogParams[4];
        ComputeFogParams(fog, fogParams);
        if (m_FogParamsLocations[mode] != -1)
            gGL.Uniform4fv(m_FogParamsLocations[mode], 1, fogParams);
    }
    return mode;
}
