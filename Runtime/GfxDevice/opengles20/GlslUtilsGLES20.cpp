/*
 * Defines the vertex attribute layout and the table tying GLSL uniform names to the device's
 * built-in parameters, and wraps the GL calls that compile shaders, print logs, select a program
 * and record its uniforms. The uniform table is filled on the first request through
 * GetBuiltinGlslUniforms; FindBuiltinGlslUniform goes through it too, so a search does not meet
 * unfilled rows. CompileGlslShader hands a failure to PrintGlslLog and leaves the shader object to
 * the caller either way.
 */
#include "Runtime/GfxDevice/opengles20/GlslUtilsGLES20.h"
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/ProgramParameterSet.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

// Row 3 has a target slot but no location, so the locations after it lag the row by one:
// _glesMultiTexCoord0 is row 4, location 3, target slot 5.
const GlesAttribute kGlesAttributeTable[kGlesAttributeCount] = {
    {"_glesVertex", 0, "Vertex", 1},
    {"_glesColor", 1, "Color", 2},
    {"_glesNormal", 2, "Normal", 3},
    {"_gles_unused__", ~0U, "", 4},
    {"_glesMultiTexCoord0", 3, "TexCoord", 5},
    {"_glesMultiTexCoord1", 4, "TexCoord1", 6},
    {"_glesMultiTexCoord2", 5, "TexCoord2", 7},
    {"_glesMultiTexCoord3", 6, "TexCoord3", 8},
    {"_glesMultiTexCoord4", 7, "TexCoord4", 9},
    {"_glesMultiTexCoord5", 8, "TexCoord5", 10},
    {"_glesMultiTexCoord6", 9, "TexCoord6", 11},
    {"_glesMultiTexCoord7", 10, "TexCoord7", 12},
};

namespace
{
const char kSourceFile[] = "Runtime/GfxDevice/opengles20/GlslUtilsGLES20";

// Names stay alive for the whole run: the table points into them.
std::string gGlslNames[kBuiltinGlslUniformCount];
BuiltinGlslUniform gBuiltinGlslUniforms[kBuiltinGlslUniformCount];

// Appends the rows in a fixed sequence: 6 matrices, 8 texture matrices, the alpha reference, 16
// light fields, the ambient light and 16 vectors named alike on both sides, 6 + 8 + 1 + 16 + 1 +
// 16 = 48. The add step checks no bound, so a new name needs kBuiltinGlslUniformCount raised with
// it, or it writes past both arrays.
void FillBuiltinGlslUniforms()
{
    static const char* const kMatrixNames[] = {"gl_ProjectionMatrix", "_glesNormalMatrix", "gl_ModelViewProjectionMatrix",
                                               "gl_ModelViewMatrixTranspose", "gl_ModelViewMatrixInverseTranspose", "gl_ModelViewMatrix"};
    static const char* const kMatrixParams[] = {"glstate_matrix_projection", "_glesNormalMatrix", "glstate_matrix_mvp",
                                                "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0", "glstate_matrix_modelview0"};
    int row = 0;
    auto add = [&row](std::string glslName, const char* builtinName, int kind) {
        // The string is stored first because the row keeps a pointer into its final place in
        // gGlslNames, not into the argument.
        gGlslNames[row] = std::move(glslName);
        gBuiltinGlslUniforms[row] = {row, gGlslNames[row].c_str(), builtinName, kind, -1};
        ++row;
    };
    auto builtinVector = [](const char* name) {
        int index = 0;
        FindBuiltinVectorParam(name, &index);
        return GetBuiltinVectorName(index);
    };
    // Yields the name looked up by index, not the argument: the texture matrix rows pass a
    // temporary string that is gone once the row is added.
    auto builtinMatrix = [](const char* name) {
        int index = 0;
        FindBuiltinStateMatrixParam(name, &index);
        return GetBuiltinStateMatrixName(index);
    };
    for (int i = 0; i < 6; ++i)
        add(kMatrixNames[i], builtinMatrix(kMatrixParams[i]), i == 1 ? kBuiltinGlslMat3 : kBuiltinGlslMat4);
    for (int i = 0; i < 8; ++i)
        add("gl_TextureMatrix" + std::to_string(i), builtinMatrix(("glstate_matrix_texture" + std::to_string(i)).c_str()), kBuiltinGlslMat4);
    add("_glesAlphaTestReference", builtinVector("_glesAlphaTestReference"), kBuiltinGlslFloat);
    static const char* const kLightFields[] = {"diffuse", "position", "spotDirection", "atten"};
    for (int field = 0; field < 4; ++field)
    {
        // Lights are named by index, so the first 16 built-in vectors must stay grouped by field,
        // four lights to each: spotDirection of light 1 is 2 * 4 + 1 = 9.
        for (int light = 0; light < 4; ++light)
            add("_glesLightSource[" + std::to_string(light) + "]." + kLightFields[field], GetBuiltinVectorName(field * 4 + light), kBuiltinGlslVec4);
    }
    add("_glesLightModel.ambient", builtinVector("glstate_lightmodel_ambient"), kBuiltinGlslVec4);
    static const char* const kSameNames[] = {"_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
                                             "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess", "_glesFogColor", "_glesFogParams",
                                             "_glesFFColor", "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2",
                                             "_glesTextureEnvColor3", "_glesTextureEnvColor4", "_glesTextureEnvColor5",
                                             "_glesTextureEnvColor6", "_glesTextureEnvColor7"};
    for (const char* name : kSameNames)
        add(name, builtinVector(name), strcmp(name, "_glesFrontMaterial.shininess") == 0 ? kBuiltinGlslFloat : kBuiltinGlslVec4);
}
} // namespace

const BuiltinGlslUniform* GetBuiltinGlslUniforms()
{
    // The comma expression runs the fill once, when the static is initialised; later calls skip
    // it.
    static const bool filled = (FillBuiltinGlslUniforms(), true);
    (void)filled;
    return gBuiltinGlslUniforms;
}

const BuiltinGlslUniform* FindBuiltinGlslUniform(const char* name)
{
    const BuiltinGlslUniform* rows = GetBuiltinGlslUniforms();
    for (int i = 0; i < kBuiltinGlslUniformCount; ++i)
    {
        if ((rows[i].glslName && strcmp(rows[i].glslName, name) == 0) || strcmp(rows[i].builtinName, name) == 0)
            return &rows[i];
    }
    return nullptr;
}

bool PrintGlslLog(GLuint object, int logKind, const char* source)
{
    // A longer log is cut to 4095 characters and the terminator. The empty string set below covers
    // a GL call that writes nothing.
    char log[4096];
    GLsizei length = 0;
    log[0] = 0;
    if (logKind == kGlslLogVertexShader || logKind == kGlslLogFragmentShader)
        gGL.GetShaderInfoLog(object, sizeof(log), &length, log);
    else if (logKind == kGlslLogProgram)
        gGL.GetProgramInfoLog(object, sizeof(log), &length, log);
    else
    {
        CORVID_ERROR_AT(kSourceFile, __LINE__, "Unknown error type");
        return false;
    }
    if (length <= 0 || log[0] == 0)
        return false;
    if (source)
    {
        ConsolePrintf("-------- GLSL source: \n");
        PrintLinesToConsole(source);
    }
    ConsolePrintf("-------- GLSL error: %s\n\n", log);
    return true;
}

bool CompileGlslShader(GLuint shader, const char* text)
{
    gGL.ShaderSource(shader, 1, &text, nullptr);
    gGL.CompileShader(shader);
    GLint compiled = 0;
    gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return true;
    // The fragment kind serves vertex shaders as well: PrintGlslLog reads both through
    // GetShaderInfoLog.
    PrintGlslLog(shader, kGlslLogFragmentShader, text);
    return false;
}

void UseGlslProgram(GLuint program)
{
    // Going round the device would leave its record of the current program out of date. With no
    // device at all the cast gives null and GL is called directly.
    if (GfxDeviceGLES20* device = dynamic_cast<GfxDeviceGLES20*>(GetGfxDevicePtr()))
        device->UseGLProgram(program);
    else
        gGL.UseProgram(program);
}

void AddGlslUniformParam(ProgramParameterSet& params, GLenum type, int location, const char* name)
{
    switch (type)
    {
        case GL_FLOAT: params.AddValueParam(location, 1, name); break;
        case GL_FLOAT_VEC2: params.AddValueParam(location, 2, name); break;
        case GL_FLOAT_VEC3: params.AddValueParam(location, 3, name); break;
        case GL_FLOAT_VEC4: params.AddValueParam(location, 4, name); break;
        case GL_FLOAT_MAT3: params.AddMatrixParam(location, name, 3, 3); break;
        case GL_FLOAT_MAT4: params.AddMatrixParam(location, name, 4, 4); break;
        default: break;
    }
}
