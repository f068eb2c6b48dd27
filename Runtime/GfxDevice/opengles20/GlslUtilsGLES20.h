#pragma once
#include <GLES2/gl2.h>
#include <cstdint>

class ProgramParameterSet;

// The fixed attribute layout of every ES 2.0 program and the uniform names the
// device feeds from its built-in parameters, shared by pass and generated programs.
struct GlesAttribute
{
    const char* name;
    uint32_t location;      // ~0: no location on this device
    const char* channelName;
    int targetSlot;
};
enum
{
    kGlesAttributeCount = 12
};
extern const GlesAttribute kGlesAttributeTable[kGlesAttributeCount];

enum BuiltinGlslUniformKind
{
    kBuiltinGlslFloat = 0,
    kBuiltinGlslVec4 = 1,
    kBuiltinGlslMat4 = 2,
    kBuiltinGlslMat3 = 3
};
struct BuiltinGlslUniform
{
    int32_t row;
    const char* glslName;
    const char* builtinName;
    int32_t kind;
    int32_t unused;
};
enum
{
    kBuiltinGlslUniformCount = 48
};
// The 48 rows; filled on first use.
const BuiltinGlslUniform* GetBuiltinGlslUniforms();
// The first row whose GLSL name or built-in name is the name; null when none.
const BuiltinGlslUniform* FindBuiltinGlslUniform(const char* name);

enum GlslLogKind
{
    kGlslLogVertexShader = 0,
    kGlslLogFragmentShader = 1,
    kGlslLogProgram = 2
};
// Prints the object's info log (after the source, when given); false when the log is empty.
bool PrintGlslLog(GLuint object, int logKind, const char* source);
// One source string; false (with the log printed) when it does not compile.
bool CompileGlslShader(GLuint shader, const char* text);
// Through the device's program cache when the ES 2.0 device is current.
void UseGlslProgram(GLuint program);
// float and vec2-4 as value parameters, mat3 and mat4 as matrices; other types are ignored.
void AddGlslUniformParam(ProgramParameterSet& params, GLenum type, int location, const char* name);
