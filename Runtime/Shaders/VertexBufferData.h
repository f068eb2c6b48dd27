#pragma once
#include <cstdint>
#include "External/hueform/ChannelAssigns.h"

// Vertex channels are the shader channels 0 to 5 (position, normal, colour, uv0, uv1,
// tangent); channel i has mask bit 1 << i. Interleaved vertices hold the present
// channels in that order with no padding.
enum VertexChannelMask
{
    kChannelMaskVertex = 1 << kShaderChannelVertex,
    kChannelMaskNormal = 1 << kShaderChannelNormal,
    kChannelMaskColor = 1 << kShaderChannelColor,
    kChannelMaskTexCoord0 = 1 << kShaderChannelTexCoord0,
    kChannelMaskTexCoord1 = 1 << kShaderChannelTexCoord1,
    kChannelMaskTangent = 1 << kShaderChannelTangent,
    kChannelMaskAll = (1 << kShaderChannelCount) - 1
};

// Where a mesh's vertex channels live.
struct VertexStreamData
{
    // One per channel; null when the channel is absent.
    void* channels[kShaderChannelCount];
    // Shared by every channel; 0 when each channel's array is packed at its own size.
    int32_t stride;
};

// The mesh's stream and channel layout. The buffers keep it with the data they were
// given but never read it.
struct VertexChannelLayout
{
    int32_t channelStrides[kShaderChannelCount];
    // Channel mask, offset, stride and alignment of each of the mesh's four streams.
    uint32_t streams[4][4];
    int32_t channelFormats[kShaderChannelCount];
};

// What a mesh hands to VBO::UpdateVertexData and what VBO::MapVertexStream fills.
struct VertexBufferData : VertexStreamData
{
    VertexChannelLayout layout;
    uint32_t vertexCount;
};

// Indices are 16-bit unsigned.
struct IndexBufferData
{
    const void* indices;
    int32_t bytesPerIndex;
    uint32_t count;
};

// 12, 12, 4, 8, 8, 16 bytes for channels 0 to 5; 0 for any other index.
int32_t GetChannelByteSize(int channel);
// The sum of the sizes of the channels in the mask.
int32_t GetChannelMaskStride(uint32_t channelMask);
// The mask of the channels whose pointer is set.
uint32_t GetVertexChannelMask(const VertexStreamData& data);
// The sum of the sizes of the channels whose pointer is set.
int32_t GetVertexStride(const VertexStreamData& data);
int32_t GetVertexDataSize(const VertexBufferData& data);
// 0 without an index pointer.
int32_t GetIndexDataSize(const IndexBufferData& data);
// Writes the vertices interleaved to destination (GetVertexDataSize bytes) and
// returns the stride.
int32_t InterleaveVertexChannels(const VertexBufferData& data, void* destination);
