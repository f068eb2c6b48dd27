#pragma once
#include <cstdint>
#include "External/hueform/ChannelAssigns.h"

class GfxDeviceGLES20;

// Points the vertex inputs of the assignment at interleaved data: channelAddresses are
// offsets into the bound array buffer, or client addresses when none is bound.
// Inputs fed by a missing channel are left off, as are inputs whose channel the data
// lacks (presentChannels). Only arrays whose enabled state changes are switched; the
// device's enabled mask follows. Texture-coordinate generation of the fixed-function
// emulation gets the position and normal streams on its units' inputs.
void BindVertexAttribsGLES20(GfxDeviceGLES20& device, const ChannelAssigns& channels, const uintptr_t channelAddresses[kShaderChannelCount],
    uint32_t presentChannels, int32_t stride, uint32_t missingChannels);

// Whether the assignment's colour input takes the colour channel of the data.
bool AssignsVertexColor(const ChannelAssigns& channels, uint32_t presentChannels, uint32_t missingChannels);
