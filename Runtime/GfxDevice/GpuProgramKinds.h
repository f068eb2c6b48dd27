#pragma once
#include <string>

class CompiledPassProgram;
class GpuProgram;
class ShaderErrors;

// What a program text is written for, told by its first characters.
enum GpuProgramTextKind
{
    kProgramTextARBVertex,
    kProgramTextARBFragment,
    kProgramTextDesktopGLSL,
    kProgramTextGLES,
    kProgramTextATIFragment,
    kProgramTextOtherBackEnd,
    kProgramTextUnrecognized
};

GpuProgramTextKind GetGpuProgramTextKind(const std::string& text);

// Whether the shader front end should keep the text for the running device;
// unrecognised texts are kept so that creating them reports the problem.
bool IsGpuProgramTextSupported(const std::string& text);

// The device's program for the text, or none; unusable texts report into errors.
GpuProgram* CreateGpuProgram(CompiledPassProgram* owner, const std::string& text, ShaderErrors& errors);
