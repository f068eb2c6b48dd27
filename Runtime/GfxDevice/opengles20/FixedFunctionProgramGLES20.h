#pragma once
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/ProgramParameterSet.h"

namespace Hueform { class PropertySheet; }

// A program generated for one fixed-function state. The shaders belong to the
// shader caches (shared between programs); the GL program and parameters are its own.
class FixedFunctionProgramGLES20
{
public:
    // Links the two shaders; the GL program is 0 when that failed.
    FixedFunctionProgramGLES20(GLuint vertexShader, GLuint fragmentShader);
    ~FixedFunctionProgramGLES20();
    FixedFunctionProgramGLES20(const FixedFunctionProgramGLES20&) = delete;
    FixedFunctionProgramGLES20& operator=(const FixedFunctionProgramGLES20&) = delete;

    // Makes the program current and sends its value parameters from the sheet.
    void ApplyUniforms(const Hueform::PropertySheet& properties);

    GLuint GetGLProgram() const { return m_Program; }
    // The program died with its context: destruction then deletes nothing.
    void ForgetGLProgram() { m_Program = 0; }
    ProgramParameterSet& GetParams() { return m_Params; }

private:
    GLuint Link();

    GLuint m_Program;
    GLuint m_VertexShader;
    GLuint m_FragmentShader;
    ProgramParameterSet m_Params;
};
