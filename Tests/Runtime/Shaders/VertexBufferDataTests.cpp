/*
 * Checks how separate vertex channels are packed into one interleaved buffer, and the sizes that
 * go with it. A test points the channels it wants at its arrays; a null channel takes no room. A
 * zero stride means each source array is tightly packed, while any other value steps all sources
 * by that many bytes.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Shaders/VertexBufferData.h"

namespace
{
// Zeroing leaves every channel null and the stride 0, so a test sets just what it uses.
VertexBufferData EmptyData(uint32_t vertexCount)
{
    VertexBufferData data;
    memset(&data, 0, sizeof(data));
    data.vertexCount = vertexCount;
    return data;
}
}

TEST(VertexBufferDataTests, PositionsAndFirstUVInterleaveAsXYZUV)
{
    float positions[] = {1, 2, 3, 4, 5, 6};
    float uvs[] = {0.25F, 0.5F, 0.75F, 1.0F};
    VertexBufferData data = EmptyData(2);
    data.channels[kShaderChannelVertex] = positions;
    data.channels[kShaderChannelTexCoord0] = uvs;

    // 12 bytes of position and 8 of uv make 20, and two vertices make 40.
    EXPECT_EQ(GetVertexStride(data), 20);
    EXPECT_EQ(GetVertexDataSize(data), 40);
    float out[10] = {};
    // The result is the stride of one packed vertex, not the 40 bytes written.
    EXPECT_EQ(InterleaveVertexChannels(data, out), 20);
    const float expected[10] = {1, 2, 3, 0.25F, 0.5F, 4, 5, 6, 0.75F, 1.0F};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(VertexBufferDataTests, EveryChannelGivesSixtyBytesInChannelOrder)
{
    // Each channel's floats (or colour bytes) carry the channel's number.
    float position[3] = {0, 0, 0}, normal[3] = {1, 1, 1}, uv0[2] = {3, 3}, uv1[2] = {4, 4}, tangent[4] = {5, 5, 5, 5};
    uint8_t color[4] = {2, 2, 2, 2};
    VertexBufferData data = EmptyData(1);
    // The order must follow the channel numbers, since the loop assigns by index.
    void* channels[] = {position, normal, color, uv0, uv1, tangent};
    for (int c = 0; c < kShaderChannelCount; ++c)
        data.channels[c] = channels[c];

    uint8_t out[60] = {};
    ASSERT_EQ(InterleaveVertexChannels(data, out), 60);
    float value;
    // Pairs of byte offset and expected value. Colour fills bytes 24 to 27, so uv0 starts at 28;
    // 56 is the tangent's last float.
    const int floatOffsets[][2] = {{0, 0}, {12, 1}, {28, 3}, {36, 4}, {44, 5}, {56, 5}};
    for (const auto& entry : floatOffsets)
    {
        memcpy(&value, out + entry[0], 4);
        EXPECT_EQ(value, float(entry[1])) << "offset " << entry[0];
    }
    EXPECT_EQ(out[24], 2);
    EXPECT_EQ(out[27], 2);
}

TEST(VertexBufferDataTests, SharedSourceStrideStepsEveryChannel)
{
    // Source vertices of 24 bytes: position, then uv0, then 4 bytes the buffer does not take.
    struct SourceVertex
    {
        float position[3];
        float uv[2];
        float unused;
    };
    SourceVertex source[2] = {{{1, 2, 3}, {7, 8}, -1}, {{4, 5, 6}, {9, 10}, -1}};
    VertexBufferData data = EmptyData(2);
    data.channels[kShaderChannelVertex] = source[0].position;
    data.channels[kShaderChannelTexCoord0] = source[0].uv;
    // 24 bytes in the source but 20 in the result, as no channel points at the last float.
    data.stride = sizeof(SourceVertex);

    float out[10] = {};
    ASSERT_EQ(InterleaveVertexChannels(data, out), 20);
    const float expected[10] = {1, 2, 3, 7, 8, 4, 5, 6, 9, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(VertexBufferDataTests, SizesOfChannelsMasksAndIndices)
{
    const int32_t sizes[] = {12, 12, 4, 8, 8, 16};
    for (int c = 0; c < kShaderChannelCount; ++c)
        EXPECT_EQ(GetChannelByteSize(c), sizes[c]);
    EXPECT_EQ(GetChannelByteSize(6), 0);
    EXPECT_EQ(GetChannelMaskStride(kChannelMaskAll), 60);
    // 12 for position, 4 for colour and 8 for uv0.
    EXPECT_EQ(GetChannelMaskStride(kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0), 24);

    uint16_t indices[6] = {};
    IndexBufferData index = {indices, 2, 6};
    EXPECT_EQ(GetIndexDataSize(index), 12);
    // Without an index array the size is 0, whatever the count says.
    index.indices = nullptr;
    EXPECT_EQ(GetIndexDataSize(index), 0);
}
