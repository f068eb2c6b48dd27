/*
 * Keeps a mesh's vertex channels in one owned block and lays it out anew when the channels, the
 * count or the streams change. LayoutStreams first sets the stream offsets and strides,
 * UpdateChannelInfos then derives each channel's place from them, and CopyVertexChannels moves
 * values between two such layouts. SetChannelsAndCount runs these steps on live data. Read runs
 * the first two on a stored layout, checks the byte count against it and merges several streams
 * into one.
 */
#include "Runtime/Filters/Mesh/VertexData.h"
#include <cstring>
#include <utility>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
// The stride of 60 is the six channels packed: 12 + 12 + 4 + 8 + 8 + 16 bytes.
const StreamInfo kDefaultStreams[kMaxVertexStreams] = {
    {kAllVertexChannelsMask, 0, 60, kVertexStreamAlign},
    {0, 0, 0, kVertexStreamAlign},
    {0, 0, 0, kVertexStreamAlign},
    {0, 0, 0, kVertexStreamAlign},
};

// The padding is added here alone, so the sizes passed in and m_DataSize leave it out.
uint8_t* AllocateBlock(size_t dataSize)
{
    return static_cast<uint8_t*>(CORVID_MALLOC_ALIGNED(kMemVertexData, dataSize + kVertexDataPadding, kVertexDataAlign));
}

void ResetChannelInfos(VertexChannelInfo infos[kShaderChannelCount])
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        infos[c] = VertexChannelInfo();
}
}

StreamInfo MakeStreamInfo(uint32_t channelMask, uint32_t align)
{
    return StreamInfo{channelMask, 0, uint32_t(GetChannelMaskStride(channelMask)), align};
}

const StreamInfo* GetDefaultStreamLayout()
{
    return kDefaultStreams;
}

// Each channel in the mask must be present in both tables, since an absent one has offset -1. The
// two blocks must not overlap.
void CopyVertexChannels(const uint8_t* source, uint32_t vertexCount, const VertexChannelInfo* sourceInfos, uint8_t* dest, const VertexChannelInfo* destInfos, uint32_t channelMask)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const uint8_t* from = source + sourceInfos[c].offset;
        uint8_t* to = dest + destInfos[c].offset;
        const size_t fromStride = size_t(sourceInfos[c].stride);
        const size_t toStride = size_t(destInfos[c].stride);
        const size_t size = size_t(uint32_t(GetChannelByteSize(c)));
        for (uint32_t v = 0; v < vertexCount; ++v, from += fromStride, to += toStride)
            memcpy(to, from, size);
    }
}

VertexData::VertexData()
{
    // Stream 0 names all six channels from the start, yet none is present: presence is read from
    // m_Channels, whose offsets begin at -1.
    memcpy(m_Streams, kDefaultStreams, sizeof(m_Streams));
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::FreeData()
{
    if (m_Data != nullptr)
        CORVID_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

size_t VertexData::LayoutStreams(const StreamInfo* layout, uint32_t channels, uint32_t vertexCount)
{
    if (layout == nullptr)
        layout = kDefaultStreams;
    if (layout == m_Streams && channels == m_CurrentChannels && vertexCount == m_VertexCount)
    {
        if (m_VertexSize == 0)
        {
            for (const StreamInfo& stream : m_Streams)
                m_VertexSize += stream.channelMask != 0 ? stream.stride : 0;
        }
        return m_DataSize;
    }
    // The caller may pass this object's own table, which is then already in place; memcpy must not
    // be given overlapping ranges.
    if (layout != m_Streams)
        memcpy(m_Streams, layout, sizeof(m_Streams));

    // 64-bit, so that counts and aligns from a file cannot wrap the size.
    uint64_t end = 0;
    uint32_t vertexSize = 0;
    for (StreamInfo& stream : m_Streams)
    {
        // The mask can only remove channels from a stream, so a channel gets space only if the
        // starting table already holds it. The offset is 0 until it is set below.
        stream = MakeStreamInfo(stream.channelMask & channels, stream.align);
        if (stream.channelMask == 0)
            continue;
        // An align of 0 counts as 1, which keeps the division below valid. Three vertices of 24
        // bytes end at 72, so a next stream aligned to 16 starts at 80.
        const uint64_t align = stream.align != 0 ? stream.align : 1;
        const uint64_t offset = (end + align - 1) / align * align;
        stream.offset = uint32_t(offset);
        vertexSize += stream.stride;
        end = offset + uint64_t(stream.stride) * vertexCount;
    }
    m_VertexSize = vertexSize;
    return size_t(end);
}

void VertexData::UpdateChannelInfos(uint32_t channels, VertexChannelInfo infos[kShaderChannelCount]) const
{
    ResetChannelInfos(infos);
    for (const StreamInfo& stream : m_Streams)
    {
        const uint32_t mask = channels & stream.channelMask;
        // Runs through one vertex in channel order. With all six channels in a stream they start
        // at 0, 12, 24, 28, 36 and 44. The channels must be those given to LayoutStreams, or these
        // places no longer add up to the stride.
        uint32_t size = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            infos[c].offset = int32_t(stream.offset + size);
            infos[c].stride = int32_t(stream.stride);
            size += uint32_t(GetChannelByteSize(c));
        }
    }
}

void VertexData::SetChannelsAndCount(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout)
{
    // LayoutStreams overwrites m_Streams, so the old table is saved for the comparison below.
    StreamInfo oldStreams[kMaxVertexStreams];
    memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const size_t size = LayoutStreams(layout, channels, vertexCount);
    m_DataSize = uint32_t(size);
    VertexChannelInfo infos[kShaderChannelCount];
    UpdateChannelInfos(channels, infos);

    // Reallocating keeps every value in place only while the streams keep their offsets.
    const bool sameStreams = memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0;
    // A lone stream stays at offset 0 whatever the count. A second one can move: behind a 24-byte
    // stream and aligned to 16, it goes from 80 to 96 when 3 vertices become 4. On this path
    // m_Channels is still right and needs no update.
    if (m_Data != nullptr && channels == m_CurrentChannels && sameStreams)
    {
        m_Data = static_cast<uint8_t*>(LabeledRealloc(m_Data, size + kVertexDataPadding, kVertexDataAlign, kMemVertexData, 0, __FILE__, __LINE__));
        m_VertexCount = vertexCount;
        return;
    }
    uint8_t* data = AllocateBlock(size);
    if (m_Data != nullptr)
    {
        const uint32_t kept = vertexCount < m_VertexCount ? vertexCount : m_VertexCount;
        // m_Channels must still describe the old block here, so it is replaced only after the
        // copy. Added channels and vertices are not given values.
        CopyVertexChannels(m_Data, kept, m_Channels, data, infos, channels & m_CurrentChannels);
        FreeData();
    }
    memcpy(m_Channels, infos, sizeof(m_Channels));
    m_CurrentChannels = channels;
    m_VertexCount = vertexCount;
    m_Data = data;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    // The flag travels with the data, so Read has to set it again after swapping with an empty
    // object.
    std::swap(m_ReadComplete, other.m_ReadComplete);
}

bool VertexData::HasSeveralStreams() const
{
    int used = 0;
    for (const StreamInfo& stream : m_Streams)
        used += stream.channelMask != 0 ? 1 : 0;
    return used > 1;
}

void VertexData::RelayIntoDefaultStream()
{
    VertexData relaid;
    // The new object has no block yet, so this call only allocates and the values are copied
    // separately. After the swap, the old block is freed with relaid.
    relaid.SetChannelsAndCount(m_VertexCount, m_CurrentChannels, nullptr);
    CopyVertexChannels(m_Data, m_VertexCount, m_Channels, relaid.m_Data, relaid.m_Channels, m_CurrentChannels);
    Swap(relaid);
}

void VertexData::Read(BinaryReadTransfer& transfer)
{
    uint32_t channels;
    transfer.Transfer(channels, "m_CurrentChannels");
    transfer.Transfer(m_VertexCount, "m_VertexCount");
    for (StreamInfo& stream : m_Streams)
        transfer.Transfer(stream, "m_Streams");

    uint32_t streamChannels = 0;
    for (const StreamInfo& stream : m_Streams)
        streamChannels |= stream.channelMask;
    // A stored mask of 0 with vertices present is replaced by the channels the streams name.
    if (m_VertexCount != 0 && channels == 0)
        channels = streamChannels;
    // Only channels some stream holds can be present.
    channels &= streamChannels & kAllVertexChannelsMask;

    // The stored offsets and strides are recomputed from the masks.
    StreamInfo stored[kMaxVertexStreams];
    // A copy is passed because m_Streams itself, with an unchanged channel mask, would take the
    // early return in LayoutStreams and give the size of the data held before the read.
    memcpy(stored, m_Streams, sizeof(stored));
    const uint64_t needed = LayoutStreams(stored, channels, m_VertexCount);
    UpdateChannelInfos(channels, m_Channels);
    m_CurrentChannels = channels;

    uint32_t dataSize = 0;
    transfer.TransferTypelessData(dataSize, "m_DataSize");
    FreeData();
    m_DataSize = dataSize;
    m_Data = AllocateBlock(dataSize);
    transfer.TransferTypelessDataBytes(dataSize, m_Data);

    // Vertices without any channel would be a count no data backs.
    m_ReadComplete = dataSize >= needed && (channels != 0 || m_VertexCount == 0);
    if (!m_ReadComplete)
    {
        // The swap moves the rejected block into empty, whose destructor frees it.
        VertexData empty;
        Swap(empty);
        m_ReadComplete = false;
        return;
    }
    // After a complete read at most one stream holds channels; a single stored stream keeps its
    // own layout.
    if (HasSeveralStreams())
        RelayIntoDefaultStream();
}
