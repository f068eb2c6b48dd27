#pragma once
#include <cstddef>
#include <cstdint>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Filters/Mesh/StrideIterator.h"
#include "Runtime/Serialize/SerializeTraits.h"

class BinaryReadTransfer;

enum
{
    kMaxVertexStreams = 4,
    kAllVertexChannelsMask = (1 << kShaderChannelCount) - 1,
    // Bytes allocated past the laid-out data, part of no channel.
    kVertexDataPadding = 16,
    kVertexDataAlign = 32,
    kVertexStreamAlign = 16
};

// One interleaved stream of a vertex block.
struct StreamInfo
{
    uint32_t channelMask;
    uint32_t offset;
    uint32_t stride;
    uint32_t align;

    bool operator==(const StreamInfo& other) const = default;
    DECLARE_SERIALIZED_PLAIN_RECORD(StreamInfo)
};

template<class TransferFunction>
void StreamInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(channelMask, "channelMask");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(stride, "stride");
    transfer.Transfer(align, "align");
}

StreamInfo MakeStreamInfo(uint32_t channelMask, uint32_t align);
// Stream 0 holds all six channels; the others are empty.
const StreamInfo* GetDefaultStreamLayout();

// Where one channel lives: offset of vertex 0's value in the block (-1 when
// absent) and the bytes between vertices (0 when absent).
struct VertexChannelInfo
{
    int32_t offset = -1;
    int32_t stride = 0;
};

// Copies the masked channels of vertexCount vertices between two layouts.
void CopyVertexChannels(const uint8_t* source, uint32_t vertexCount, const VertexChannelInfo* sourceInfos, uint8_t* dest, const VertexChannelInfo* destInfos, uint32_t channelMask);

// A mesh's vertex storage: up to six channels interleaved in up to four streams
// of one owned block. A channel is present exactly when its offset is not -1.
class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Lays the stream table out for the channels and count, starting from the
    // given stream table (null: the default one; this one's own table keeps it).
    // Returns the byte size; the block and the channel table are not touched.
    size_t LayoutStreams(const StreamInfo* layout, uint32_t channels, uint32_t vertexCount);
    void UpdateChannelInfos(uint32_t channels, VertexChannelInfo infos[kShaderChannelCount]) const;
    // Re-lays the block, keeping the values of the channels and vertices that stay.
    void SetChannelsAndCount(uint32_t vertexCount, uint32_t channels, const StreamInfo* layout);
    void Swap(VertexData& other);

    template<class T>
    StrideIterator<T> OpenVertexChannel(int channel) const
    {
        const VertexChannelInfo& info = m_Channels[channel];
        return info.offset < 0 ? StrideIterator<T>() : StrideIterator<T>(m_Data + info.offset, info.stride);
    }
    template<class T>
    StrideIterator<T> EndVertexChannel(int channel) const
    {
        StrideIterator<T> begin = OpenVertexChannel<T>(channel);
        return begin.IsNull() ? begin : begin + m_VertexCount;
    }

    bool HasChannel(int channel) const { return m_Channels[channel].offset >= 0; }
    const VertexChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const VertexChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint8_t* GetDataPtr() const { return m_Data; }
    // True when more than one stream holds channels.
    bool HasSeveralStreams() const;

    // After a read: false when the stored bytes were fewer than the stored
    // layout needs, or vertices were stored without any channel; the vertex
    // data was then emptied.
    bool WasReadComplete() const { return m_ReadComplete; }

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    void Read(BinaryReadTransfer& transfer);
    void FreeData();
    // Re-lays the block into the default single stream, values kept.
    void RelayIntoDefaultStream();

    StreamInfo m_Streams[kMaxVertexStreams];
    VertexChannelInfo m_Channels[kShaderChannelCount];
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_DataSize = 0;
    bool m_ReadComplete = true;
};

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsReading())
        Read(transfer);
    else if constexpr (!TransferFunction::IsRemapping())
    {
        const int32_t kMetaHideInEditor = 1;
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kMetaHideInEditor);
        transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaHideInEditor);
        static const char* const kStreamNames[kMaxVertexStreams] = {"m_Streams[0]", "m_Streams[1]", "m_Streams[2]", "m_Streams[3]"};
        for (int s = 0; s < kMaxVertexStreams; ++s)
            transfer.Transfer(m_Streams[s], kStreamNames[s]);
        uint32_t dataSize = m_DataSize;
        transfer.TransferTypelessData(dataSize, "m_DataSize", kMetaHideInEditor);
        transfer.TransferTypelessDataBytes(dataSize, m_Data);
    }
}
