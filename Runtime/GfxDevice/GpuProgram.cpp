/*
 * Builds and destroys the program record of one pass slot, keeping its parameter sets reachable by
 * fog mode.
 */
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxDevice.h"

CompiledPassProgram::CompiledPassProgram() : paramsByFogMode(), program(nullptr)
{
}

CompiledPassProgram::~CompiledPassProgram()
{
    // Runs before the members are destroyed, so the parameter sets still exist while the program
    // is deleted.
    delete program;
}

void CompiledPassProgram::ResizeParameterSets(bool perFogMode)
{
    parameterSets.resize(perFogMode ? kFogModeCount : 1);
    // Resizing can move the sets, so all four pointers are refilled; without fog variants each
    // points at set 0.
    for (int mode = 0; mode < kFogModeCount; ++mode)
        paramsByFogMode[mode] = &parameterSets[perFogMode ? mode : 0];
}

CompiledPassProgram* CreateCompiledPassProgram(const std::string& text, ShaderErrors& errors)
{
    CompiledPassProgram* compiled = new CompiledPassProgram;
    // Must precede CreateGpuProgram, which receives this record while its fog pointers would
    // otherwise still be null.
    compiled->ResizeParameterSets(false);
    compiled->program = GetGfxDevice().CreateGpuProgram(compiled, text, errors);
    return compiled;
}

void DestroyCompiledPassProgram(CompiledPassProgram* compiled)
{
    delete compiled;
}
