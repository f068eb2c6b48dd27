/*
 * Holds one pass's render state and sends it to the device. SetProgram fills the program slots,
 * taking a reference that the destructor gives back. IsSupported compares the state with the
 * device's capabilities, and Apply hands the values to the device together with the property sheet
 * they may read from. The global fog mode is a file-wide variable, read at each Apply of a state
 * whose own mode is -1.
 */
#include "External/hueform/ShaderState.h"
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/Program.h"
#include "External/hueform/PropertySheet.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
int s_GlobalFogMode = 0;
}

int GetGlobalFogMode()
{
    return s_GlobalFogMode;
}

void SetGlobalFogMode(int mode)
{
    s_GlobalFogMode = mode;
}

ShaderState::ShaderState() = default;

ShaderState::~ShaderState()
{
    for (Hueform::Program*& program : programs)
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
}

void ShaderState::SetProgram(int slot, Hueform::Program* program, ChannelAssigns& channels)
{
    if (program == nullptr)
        return;
    // The slot keeps its former program here, and a later valid program does not clear the flag.
    if (!program->IsValid())
    {
        unsupported = true;
        return;
    }
    // Taking the new reference before releasing the old one keeps the program alive when the slot
    // already holds it.
    program->AddRef();
    if (programs[slot] != nullptr)
        programs[slot]->Release();
    programs[slot] = program;
    program->UpdateShadowKeywordFlag();
    program->MergeChannels(channels);
}

bool ShaderState::UsesShadowKeywords() const
{
    for (const Hueform::Program* program : programs)
        if (program != nullptr && program->UsesShadowKeywords())
            return true;
    return false;
}

bool ShaderState::IsSupported() const
{
    if (unsupported)
        return false;
    if (blendState == nullptr)
        return true;
    const BlendStateDesc& blend = blendState->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Blending by the own colour (source) or the target's colour (destination).
    const bool squared = blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
        blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
    if (squared && !caps.hasBlendSquare)
        return false;
    // Without separate alpha blending, the alpha factors and operation must equal the colour ones.
    if (!caps.hasSeparateAlphaBlend &&
        (blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend || blend.blendOpAlpha != blend.blendOp))
        return false;
    return caps.hasBlendMinMax || (blend.blendOp == kBlendOpAdd && blend.blendOpAlpha == kBlendOpAdd);
}

void ShaderState::Apply(const Hueform::PropertySheet& properties) const
{
    GfxDevice& device = GetGfxDevice();
    // With fogMode -1 and a global mode of 2, fog is enabled as 2; with a global mode of 0 it is
    // disabled.
    const int mode = fogMode == -1 ? GetGlobalFogMode() : fogMode;
    if (mode != 0)
        device.EnableFogFromProperties(mode, fogStart, fogEnd, fogDensity, fogColor, properties);
    else
        device.DisableFog();
    CompiledPassProgram* vertex = programs[kPassProgramVertex] ? programs[kPassProgramVertex]->SelectVariant() : nullptr;
    CompiledPassProgram* fragment = programs[kPassProgramFragment] ? programs[kPassProgramFragment]->SelectVariant() : nullptr;
    device.SetShaders(vertex, fragment, &properties);
    device.SetFFLighting(lighting, separateSpecular, colorMaterial);
    // A vertex program gets the material values even with lighting off.
    if (lighting || programs[kPassProgramVertex] != nullptr)
        device.SetMaterialFromProperties(ambient, diffuse, specular, emission, shininess, properties);
    device.SetColorFromProperty(color, properties);
    device.SetBlendStateFromProperty(blendState, alphaRef, properties);
    device.SetDepthState(depthState);
    device.SetRasterState(rasterState);
}
