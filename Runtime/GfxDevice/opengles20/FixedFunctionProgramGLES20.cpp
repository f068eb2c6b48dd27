/*
 * Links two compiled shaders into a program, ties its samplers to texture units and records its
 * active uniforms as parameters. All of that happens once, in the constructor; afterwards
 * ApplyUniforms only has to send values from a property sheet through the recorded set.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslUtilsGLES20.h"
#include "Runtime/Utilities/FormatString.h"

FixedFunctionProgramGLES20::FixedFunctionProgramGLES20(GLuint vertexShader, GLuint fragmentShader)
    : m_Program(0), m_VertexShader(vertexShader), m_FragmentShader(fragmentShader)
{
    // Called from the body because Link reads both shader members and fills m_Params, which is
    // constructed by then.
    m_Program = Link();
}

FixedFunctionProgramGLES20::~FixedFunctionProgramGLES20()
{
    if (m_Program)
        gGL.DeleteProgram(m_Program);
}

GLuint FixedFunctionProgramGLES20::Link()
{
    if (!GetGraphicsCaps().gles20.hasGLSL)
        return 0;
    const GLuint program = gGL.CreateProgram();
    const uint32_t maxAttribs = uint32_t(GetGraphicsCaps().gles20.maxVertexAttribs);
    // Attribute locations take effect only at the next link, so they are bound before LinkProgram.
    // GL rejects an index at or above the limit: with 8 attributes, only locations 0 to 7 are
    // bound.
    for (const GlesAttribute& attribute : kGlesAttributeTable)
    {
        if (attribute.location < maxAttribs)
            gGL.BindAttribLocation(program, attribute.location, attribute.name);
    }
    gGL.AttachShader(program, m_VertexShader);
    gGL.AttachShader(program, m_FragmentShader);
    gGL.LinkProgram(program);
    GLint linked = 0;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        // The log has to be read before the program is deleted. On this path m_Params stays empty.
        PrintGlslLog(program, kGlslLogProgram, nullptr);
        gGL.DeleteProgram(program);
        return 0;
    }

    // Uniform1i writes to the program in use, so it must be made current first.
    UseGlslProgram(program);
    for (int unit = 0; unit < 8; ++unit)
    {
        const GLint location = gGL.GetUniformLocation(program, FormatString("u_sampler%d", unit).c_str());
        // A sampler the linked program doesn't use has location -1 and is skipped.
        if (location != -1)
            gGL.Uniform1i(location, unit);
    }
    GLint count = 0;
    gGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[1024];
        GLint size = 0;
        GLenum type = 0;
        gGL.GetActiveUniform(program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        const BuiltinGlslUniform* builtin = FindBuiltinGlslUniform(name);
        const GLint location = gGL.GetUniformLocation(program, name);
        // A built-in uniform is recorded under its builtinName, any other under its GLSL name; the
        // location is still looked up by the GLSL name.
        AddGlslUniformParam(m_Params, type, location, builtin ? builtin->builtinName : name);
    }
    return program;
}

void FixedFunctionProgramGLES20::ApplyUniforms(const Hueform::PropertySheet& properties)
{
    UseGlslProgram(m_Program);
    ApplyGlslValueParameters(m_Params, properties);
}
