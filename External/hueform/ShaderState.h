#pragma once
#include <cstdint>
#include "External/hueform/ShaderValues.h"

class ChannelAssigns;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
namespace Hueform
{
class Program;
class PropertySheet;
}

enum
{
    kPassProgramVertex = 1,
    kPassProgramFragment = 2,
    kPassProgramSlotCount = 3
};

// The render state of a normal pass: device state objects built once, and the
// numbers that may come from material properties at draw time.
class ShaderState
{
public:
    ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;
    // Releases the programs it holds.
    ~ShaderState();

    // A valid program is kept (one more reference) and its channel needs merged;
    // an invalid one makes the state unsupported. Null does nothing.
    void SetProgram(int slot, Hueform::Program* program, ChannelAssigns& channels);
    bool UsesShadowKeywords() const;
    // Whether the device can blend as the state asks.
    bool IsSupported() const;
    // Fog, programs, lighting, material, colour, blend, depth and raster, in that order.
    void Apply(const Hueform::PropertySheet& properties) const;

    const DeviceBlendState* blendState = nullptr;
    const DeviceDepthState* depthState = nullptr;
    const DeviceRasterState* rasterState = nullptr;
    ShaderFloatValue alphaRef;
    ShaderFloatValue shininess;
    bool lighting = false;
    bool alphaToMask = false;
    ShaderVectorValue color{0, 0, 0, 1};
    ShaderVectorValue diffuse{0, 0, 0, 1};
    ShaderVectorValue ambient{0, 0, 0, 1};
    ShaderVectorValue specular{0, 0, 0, 1};
    ShaderVectorValue emission{0, 0, 0, 1};
    bool separateSpecular = false;
    ShaderFloatValue fogStart{0.0F};
    ShaderFloatValue fogEnd{1.0F};
    ShaderFloatValue fogDensity{1.0F};
    ShaderVectorValue fogColor{0, 0, 0, 0};
    int32_t fogMode = 0;         // 0 off, 1 linear, 2 exp, 3 exp2, -1 the global fog mode
    int32_t colorMaterial = 0;   // 0 none, 1 Emission, 2 AmbientAndDiffuse
    Hueform::Program* programs[kPassProgramSlotCount] = {};
    bool unsupported = false;
};

// The fog mode of the render settings; 0 until they exist.
int GetGlobalFogMode();
void SetGlobalFogMode(int mode);
