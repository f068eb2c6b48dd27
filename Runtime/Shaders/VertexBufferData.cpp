/*
 * Computes vertex and index data sizes and packs separate channel arrays into one interleaved
 * buffer. A channel is present when its pointer is non-null; the mask built from that gives the
 * stride, which the vertex size and the interleaving both rely on. Channels follow each other in
 * index order, with no padding between them.
 */
#include "Runtime/Shaders/VertexBufferData.h"
#include <cstring>

namespace
{
const int32_t kChannelByteSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
}

int32_t GetChannelByteSize(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelByteSizes[channel] : 0;
}

int32_t GetChannelMaskStride(uint32_t channelMask)
{
    int32_t stride = 0;
    // Mask 5 selects channels 0 and 2, giving 12 + 4 = 16 bytes.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if ((channelMask & (1u << channel)) != 0)
            stride += kChannelByteSizes[channel];
    return stride;
}

uint32_t GetVertexChannelMask(const VertexStreamData& data)
{
    uint32_t mask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (data.channels[channel] != nullptr)
            mask |= 1u << channel;
    return mask;
}

int32_t GetVertexStride(const VertexStreamData& data)
{
    return GetChannelMaskStride(GetVertexChannelMask(data));
}

int32_t GetVertexDataSize(const VertexBufferData& data)
{
    return GetVertexStride(data) * int32_t(data.vertexCount);
}

int32_t GetIndexDataSize(const IndexBufferData& data)
{
    return data.indices == nullptr ? 0 : int32_t(data.count) * data.bytesPerIndex;
}

namespace
{
// A fixed-size copy compiles to plain moves.
template<size_t Size>
void CopyChannel(const uint8_t* source, size_t sourceStep, uint8_t* destination, size_t destinationStride, uint32_t count)
{
    for (uint32_t vertex = 0; vertex < count; ++vertex)
    {
        memcpy(destination, source, Size);
        source += sourceStep;
        destination += destinationStride;
    }
}
}

// The destination must hold GetVertexDataSize bytes. With channels 0, 2 and 3 present the stride
// is 24, and they start at offsets 0, 12 and 16 in each vertex.
int32_t InterleaveVertexChannels(const VertexBufferData& data, void* destination)
{
    const int32_t stride = GetVertexStride(data);
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const uint8_t* source = static_cast<const uint8_t*>(data.channels[channel]);
        if (source == nullptr)
            continue;
        // A source stride of 0 means tightly packed arrays, so each channel then steps by its own
        // size.
        const size_t step = size_t(data.stride != 0 ? data.stride : kChannelByteSizes[channel]);
        switch (kChannelByteSizes[channel])
        {
            case 4: CopyChannel<4>(source, step, out, size_t(stride), data.vertexCount); break;
            case 8: CopyChannel<8>(source, step, out, size_t(stride), data.vertexCount); break;
            case 12: CopyChannel<12>(source, step, out, size_t(stride), data.vertexCount); break;
            default: CopyChannel<16>(source, step, out, size_t(stride), data.vertexCount); break;
        }
        // Reached by present channels alone, so an absent one takes no room.
        out += kChannelByteSizes[channel];
    }
    return stride;
}
