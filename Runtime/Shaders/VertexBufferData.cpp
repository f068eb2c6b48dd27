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

int32_t InterleaveVertexChannels(const VertexBufferData& data, void* destination)
{
    const uint8_t* sources[kShaderChannelCount];
    int32_t steps[kShaderChannelCount];
    int32_t sizes[kShaderChannelCount];
    int present = 0;
    int32_t stride = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (data.channels[channel] == nullptr)
            continue;
        sources[present] = static_cast<const uint8_t*>(data.channels[channel]);
        sizes[present] = kChannelByteSizes[channel];
        steps[present] = data.stride != 0 ? data.stride : kChannelByteSizes[channel];
        stride += sizes[present];
        ++present;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (uint32_t vertex = 0; vertex < data.vertexCount; ++vertex)
    {
        for (int i = 0; i < present; ++i)
        {
            memcpy(out, sources[i], size_t(sizes[i]));
            out += sizes[i];
            sources[i] += steps[i];
        }
    }
    return stride;
}
