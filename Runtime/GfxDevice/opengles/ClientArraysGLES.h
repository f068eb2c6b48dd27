#pragma once
#include <cstdint>
#include "Runtime/Shaders/VertexBufferData.h"

class GfxDevice;

// The client-array targets of a pass's channel assignment this device draws:
// vertex, colour, normal, then the texture coordinates of units 0 to 7.
enum ClientArrayTarget
{
    kClientArrayVertex = 1u << kVertexCompVertex,
    kClientArrayColor = 1u << kVertexCompColor,
    kClientArrayNormal = 1u << kVertexCompNormal,
    kClientArrayTexCoord0 = 1u << kVertexCompTexCoord0
};

// The target bits whose client arrays are enabled now, shared by every buffer and
// the device, so that a draw enables and disables only what changed.
extern uint32_t ClientArrayMask;

// Enables, points and disables the client arrays for a draw: each assigned target
// takes its source channel at channelAddresses[source] with the stride. Targets
// whose source the data lacks (missingChannels, or a source outside
// availableChannels) get no array. Units that generate texture coordinates take
// the positions or normals instead.
void SetupClientArrays(const GfxDevice& device, const ChannelAssigns& channels, const uintptr_t channelAddresses[kShaderChannelCount],
    int32_t stride, uint32_t missingChannels, uint32_t availableChannels);
// Unbinds any vertex array object and disables every client array.
void ResetClientArrays();
// Selects the unit whose texture-coordinate array the next calls address.
void SelectClientTextureUnit(int unit);
