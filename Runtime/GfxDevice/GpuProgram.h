#pragma once
#include <string>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/GfxDevice/ProgramParameterSet.h"

class ShaderErrors;
namespace Hueform { class PropertySheet; }

enum GpuProgramKind
{
    kGpuProgramKindNone = -1,
    kGpuProgramKindGLSLES20 = 2
};

// A program a device built from one program text.
class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;
    virtual void Apply(const Hueform::PropertySheet& properties) = 0;

    int GetKind() const { return m_Kind; }
    // False when it failed to build or cannot run on this device.
    bool IsSupported() const { return !m_NotSupported; }
    // For programs that need more than the device offers.
    void MarkNotSupported() { m_NotSupported = true; }

protected:
    int32_t m_Kind = kGpuProgramKindNone;
    bool m_NotSupported = false;
    bool m_SecondFlag = false;
};

enum { kFogModeCount = 4 };

// One program slot of a pass: the program's parameter sets (one, or one per fog
// mode none, linear, exp, exp2), its vertex channel bindings and the program.
class CompiledPassProgram
{
public:
    CompiledPassProgram();
    CompiledPassProgram(const CompiledPassProgram&) = delete;
    CompiledPassProgram& operator=(const CompiledPassProgram&) = delete;
    ~CompiledPassProgram();

    // Four sets for programs with fog variants, else one shared by every fog mode.
    void ResizeParameterSets(bool perFogMode);

    std::vector<ProgramParameterSet> parameterSets;
    ProgramParameterSet* paramsByFogMode[kFogModeCount];
    ChannelAssigns channels;
    GpuProgram* program;
};

// The device builds the program from the text; an unusable text reports into errors.
CompiledPassProgram* CreateCompiledPassProgram(const std::string& text, ShaderErrors& errors);
// The program, then the parameter sets, then the record.
void DestroyCompiledPassProgram(CompiledPassProgram* compiled);
