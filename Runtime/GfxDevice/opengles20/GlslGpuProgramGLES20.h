#pragma once
#include <GLES2/gl2.h>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramGL.h"

class ChannelAssigns;
class ProgramParameterSet;

// A pass's GLSL program on ES 2.0: one text holding both stages, linked with the
// fixed attribute layout; its uniforms become the owner's parameters. Fog variants
// (linear, exponential, squared exponential) are patched and linked on first use.
class GlslGpuProgramGLES20 : public GpuProgramGL
{
public:
    // text is what follows the "!!GLES" prefix.
    GlslGpuProgramGLES20(CompiledPassProgram* owner, const std::string& text);
    ~GlslGpuProgramGLES20() override;

    // The generic apply does nothing: the device calls ApplyGpuProgram.
    void Apply(const Hueform::PropertySheet&) override {}

    // The fog mode actually usable: the one asked for when its variant links, else 0.
    int GetFogVariant(int fogMode);
    // Makes the variant for the fog current and sends the parameters, textures and
    // fog values; the fog mode used, 0 when nothing was linked.
    int ApplyGpuProgram(const Hueform::PropertySheet& properties, const FogParams& fog);

    const std::string& GetVertexText() const { return m_VertexText; }
    ProgramParameterSet& GetParams(int fogMode) const { return *m_Owner->paramsByFogMode[fogMode]; }
    bool HasFogVariantFailed(int fogMode) const { return m_FogFailed[fogMode]; }

private:
    bool Build(const std::string& text);
    void DeleteVariant(int fogMode);

    CompiledPassProgram* m_Owner;
    std::string m_VertexText;
    GLuint m_VertexShaders[kFogModeCount] = {0, 0, 0, 0};
    GLuint m_FragmentShaders[kFogModeCount] = {0, 0, 0, 0};
    GLint m_FogColorLocations[kFogModeCount] = {-1, -1, -1, -1};
    GLint m_FogParamsLocations[kFogModeCount] = {-1, -1, -1, -1};
    bool m_FogFailed[kFogModeCount] = {false, false, false, false};
};

// The section between "#ifdef <name>" and its matching "#endif"; the remainder loses
// the block and the line end after it. Empty (remainder unchanged) when absent.
std::string ExtractGlslSection(const char* sectionName, const std::string& text, std::string& remainder);
bool CompileGlslVertexShader(const std::string& text, ChannelAssigns& channels, GLuint program, GLuint& shader);
bool CompileGlslFragmentShader(const std::string& text, GLuint& shader);
// Records the program's uniforms as parameters of the set.
void FillParamsFromGlslUniforms(GLuint program, ProgramParameterSet& params);
// Sends the value parameters from the sheet (step shared with generated programs).
void ApplyGlslValueParameters(ProgramParameterSet& params, const Hueform::PropertySheet& properties);
// x = density * 1.2011224, y = density * 1.442695, z and w the linear factors.
void ComputeFogParams(const FogParams& fog, float out[4]);
