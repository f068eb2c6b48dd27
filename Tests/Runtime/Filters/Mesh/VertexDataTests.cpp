/*
 * Exercises the layout, resizing and serialization of a vertex block whose channels are
 * interleaved in up to four streams. Tests set channels and a vertex count, fill values through
 * strided iterators, change the layout and look for the same values at their new offsets. For
 * reading, StoredVertexData builds records by hand, so that stored masks, offsets and sizes can
 * disagree with each other or with the data.
 */
#include <gtest/gtest.h>
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Serialize/SerializeTestSupport.h"

namespace
{
// Channel bits. From the sizes checked below, position and normal take 12 bytes each, color 4, a
// uv set 8 and a tangent 16.
const uint32_t kPosition = 1, kNormal = 2, kColor = 4, kUV0 = 8, kUV1 = 16, kTangent = 32;

// Values depend on the vertex index, so one that ends up at the wrong vertex is noticed. Both
// channels must already be laid out.
void FillPositionsAndUVs(VertexData& data)
{
    StrideIterator<Vector3f> p = data.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> uv = data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0);
    for (uint32_t i = 0; i < data.GetVertexCount(); ++i)
    {
        p[i] = Vector3f(float(i), float(i) + 0.5F, -float(i));
        uv[i] = Vector2f(float(i) * 0.25F, 1.0F - float(i));
    }
}

// The count is passed in because after growing only the old vertices have known values.
void ExpectPositionsAndUVs(const VertexData& data, uint32_t count)
{
    StrideIterator<Vector3f> p = data.OpenVertexChannel<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> uv = data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0);
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(float(i) + 0.5F, p[i].y) << i;
        EXPECT_EQ(-float(i), p[i].z) << i;
        EXPECT_EQ(1.0F - float(i), uv[i].y) << i;
    }
}

// The stored form of a vertex data record.
Bytes StoredVertexData(uint32_t channels, uint32_t count, const StreamInfo (&streams)[4], const Bytes& data)
{
    // Record order: channel mask, vertex count, four stream entries of 16 bytes, data size in
    // bytes, then the data.
    Bytes bytes = Concat({LittleEndian(channels), LittleEndian(count)});
    for (const StreamInfo& s : streams)
        bytes = Concat({bytes, LittleEndian(s.channelMask), LittleEndian(s.offset), LittleEndian(s.stride), LittleEndian(s.align)});
    bytes = Concat({bytes, LittleEndian(int32_t(data.size())), data});
    // The stored size is that of the data before padding, so 47 bytes are recorded as 47 and
    // followed by one zero.
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

// Copies bytes, so the offset needs no alignment, but the value must fit inside the already sized
// buffer.
template<class T>
void Put(Bytes& bytes, size_t offset, const T& value)
{
    memcpy(bytes.data() + offset, &value, sizeof(T));
}
}

TEST(VertexData, StartsEmptyAndLaysOutPositionAndUVInOneStream)
{
    VertexData data;
    EXPECT_EQ(0u, data.GetVertexSize());
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_EQ(nullptr, data.GetDataPtr());
    for (int c = 0; c < kShaderChannelCount; ++c)
        EXPECT_EQ(-1, data.GetChannel(c).offset);

    // Without a stream layout the channels share one stream: 12 + 8 = 20 bytes per vertex, 80 for
    // four. Channels not asked for keep offset -1.
    data.SetChannelsAndCount(4, kPosition | kUV0, nullptr);
    EXPECT_EQ(80u, data.GetDataSize());
    EXPECT_EQ(20u, data.GetVertexSize());
    EXPECT_EQ(0, data.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12, data.GetChannel(kShaderChannelTexCoord0).offset);
    EXPECT_EQ(20, data.GetChannel(kShaderChannelTexCoord0).stride);
    EXPECT_EQ(-1, data.GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32);
    // The block is the data and 16 spare bytes.
    memset(data.GetDataPtr(), 0xab, 96);
}

TEST(VertexData, ReLayingKeepsTheValuesThatStay)
{
    VertexData data;
    data.SetChannelsAndCount(4, kPosition | kUV0, nullptr);
    FillPositionsAndUVs(data);

    data.SetChannelsAndCount(8, kPosition | kUV0, nullptr);
    ExpectPositionsAndUVs(data, 4);

    // The normal goes between position and uv, so every uv moves from offset 12 to 24 and the
    // stride grows from 20 to 32.
    data.SetChannelsAndCount(8, kPosition | kNormal | kUV0, nullptr);
    EXPECT_EQ(32u, data.GetVertexSize());
    EXPECT_EQ(24, data.GetChannel(kShaderChannelTexCoord0).offset);
    ExpectPositionsAndUVs(data, 4);

    // With positions and normals gone, the uv moves to the front: 8 vertices of 8 bytes make 64.
    data.SetChannelsAndCount(8, kUV0, nullptr);
    EXPECT_FALSE(data.HasChannel(kShaderChannelVertex));
    EXPECT_EQ(kUV0, data.GetChannelMask());
    EXPECT_EQ(64u, data.GetDataSize());
    StrideIterator<Vector2f> uv = data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0);
    EXPECT_EQ(1.0F - 3.0F, uv[3].y);
}

TEST(VertexData, TwoStreamsStartOnTheirAlignment)
{
    const StreamInfo layout[4] = {{kPosition | kNormal | kTangent, 0, 0, 16}, {kColor | kUV0 | kUV1, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
    VertexData data;
    // Three vertices of 12 + 12 + 16 = 40 bytes end at 120, and the 16-byte alignment moves the
    // second stream to 128. Its 3 * 20 bytes bring the total to 188.
    EXPECT_EQ(188u, data.LayoutStreams(layout, kAllVertexChannelsMask, 3));
    EXPECT_EQ(40u, data.GetStream(0).stride);
    EXPECT_EQ(128u, data.GetStream(1).offset);
    EXPECT_EQ(20u, data.GetStream(1).stride);
    EXPECT_EQ(60u, data.GetVertexSize());
}

TEST(VertexData, GrowingInItsOwnTwoStreamLayoutMovesTheSecondStream)
{
    const StreamInfo layout[4] = {{kPosition, 0, 0, 16}, {kUV0, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
    VertexData data;
    data.SetChannelsAndCount(4, kPosition | kUV0, layout);
    FillPositionsAndUVs(data);
    // The layout handed in is the object's own. Four positions end at 48 and eight at 96, so the
    // uvs must be moved without being overwritten by the longer position stream.
    data.SetChannelsAndCount(8, kPosition | kUV0, data.GetStreams());
    EXPECT_EQ(96u, data.GetStream(1).offset);
    ExpectPositionsAndUVs(data, 4);
}

TEST(VertexData, ReadRecomputesTheLayoutFromTheStreamMasks)
{
    struct Case
    {
        const char* name;
        uint32_t storedChannels;
        StreamInfo stream0;
    };
    // The first record stores no channel mask, so it has to come from the stream. The second
    // stores offset 36 and stride 99, which must give way to the computed layout.
    const Case cases[] = {
        {"mask from the streams", 0, {kPosition | kUV0, 0, 20, 16}},
        {"stored offsets replaced", kPosition | kUV0, {kPosition | kUV0, 36, 99, 16}},
    };
    for (const Case& c : cases)
    {
        const StreamInfo streams[4] = {c.stream0, {0, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
        Bytes vertices(60, 0);
        // Vertex 2 starts at 2 * 20 = 40 and its uv 12 bytes further on. Reading it back proves
        // that the computed stride is used.
        Put(vertices, 40 + 12, Vector2f(7.0F, 8.0F));
        VertexData data;
        ReadRecord(StoredVertexData(c.storedChannels, 3, streams, vertices), data);
        EXPECT_TRUE(data.WasReadComplete()) << c.name;
        EXPECT_EQ(kPosition | kUV0, data.GetChannelMask()) << c.name;
        EXPECT_EQ(12, data.GetChannel(kShaderChannelTexCoord0).offset) << c.name;
        EXPECT_EQ(20u, data.GetStream(0).stride) << c.name;
        EXPECT_EQ(8.0F, data.OpenVertexChannel<Vector2f>(kShaderChannelTexCoord0)[2].y) << c.name;
    }
}

TEST(VertexData, ReadOfDataThatCannotHoldItsVerticesEmptiesIt)
{
    const StreamInfo positions[4] = {{kPosition, 0, 12, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
    const StreamInfo none[4] = {{0, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
    // Four positions need 48 bytes and the first record has 47. The second has no channels, so its
    // huge count needs no data at all and must be refused for another reason than missing bytes.
    const Bytes cases[] = {
        StoredVertexData(kPosition, 4, positions, Bytes(47, 1)),
        StoredVertexData(0, 3000000000u, none, Bytes()),
    };
    for (const Bytes& stored : cases)
    {
        VertexData data;
        ReadRecord(stored, data);
        EXPECT_FALSE(data.WasReadComplete());
        EXPECT_EQ(0u, data.GetVertexCount());
        EXPECT_EQ(0u, data.GetChannelMask());
        EXPECT_FALSE(data.HasChannel(kShaderChannelVertex));
    }
}

TEST(VertexData, TwoStreamRecordIsReLaidIntoOneStreamAndResizesWithItsValues)
{
    // Four positions fill bytes 0 to 47. The second stream starts at 48 with 12 bytes per vertex,
    // color first and uv 4 bytes later.
    const StreamInfo streams[4] = {{kPosition, 0, 12, 16}, {kUV0 | kColor, 48, 12, 16}, {0, 0, 0, 16}, {0, 0, 0, 16}};
    Bytes vertices(48 + 48, 0);
    for (uint32_t i = 0; i < 4; ++i)
    {
        Put(vertices, i * 12, Vector3f(float(i), float(i) + 0.5F, -float(i)));
        Put(vertices, 48 + i * 12, uint32_t(0x01020304u * (i + 1)));
        Put(vertices, 48 + i * 12 + 4, Vector2f(float(i) * 0.25F, 1.0F - float(i)));
    }
    VertexData data;
    ReadRecord(StoredVertexData(kPosition | kColor | kUV0, 4, streams, vertices), data);
    ASSERT_TRUE(data.WasReadComplete());
    EXPECT_FALSE(data.HasSeveralStreams());
    // 12 + 4 + 8: all three channels now share one stride.
    EXPECT_EQ(24u, data.GetVertexSize());

    // Resizing after the read shows that the merged layout and the moved data agree, colors
    // included.
    data.SetChannelsAndCount(6, kPosition | kColor | kUV0, nullptr);
    ExpectPositionsAndUVs(data, 4);
    StrideIterator<uint32_t> colors = data.OpenVertexChannel<uint32_t>(kShaderChannelColor);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(0x01020304u * (i + 1), colors[i]);
}

TEST(VertexData, WriteThenReadGivesTheSameBlock)
{
    VertexData data;
    data.SetChannelsAndCount(3, kPosition | kUV0, nullptr);
    FillPositionsAndUVs(data);
    const Bytes written = WriteRecord(data);
    // Mask, count, four stream entries, data size and 3 * 20 bytes of data. 60 is a multiple of 4,
    // so no padding follows.
    EXPECT_EQ(4u + 4 + 64 + 4 + 60, written.size());
    VertexData read;
    ReadRecord(written, read);
    // Compares the 60 data bytes only, not the spare bytes behind them.
    EXPECT_EQ(0, memcmp(data.GetDataPtr(), read.GetDataPtr(), 60));
    EXPECT_EQ(data.GetChannelMask(), read.GetChannelMask());
}
