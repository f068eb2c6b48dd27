#pragma once
#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"

// A program of an OpenGL device: its source text and one GL program per fog mode
// (none, linear, exponential, squared exponential). The subclass owns the GL objects.
class GpuProgramGL : public GpuProgram
{
public:
    const std::string& GetSourceText() const { return m_SourceText; }
    unsigned GetGLProgram(int fogMode) const { return m_Programs[fogMode]; }

protected:
    std::string m_SourceText;
    unsigned m_Programs[kFogModeCount] = {0, 0, 0, 0};
};
