/*
 * Checks on a live GLES 1.1 device how the dynamic chunk buffer sizes itself and draws, and how
 * ordinary vertex buffers set up client arrays, map, upload and get recreated. The fixture
 * supplies the device; the tests fill buffers through it and then look at capacities, frame stats,
 * GL state or the calls seen by a scoped GLCallCounter. Chunks follow the order GetChunk,
 * ReleaseChunk, DrawChunk. Buffers from CreateVBO are given back with DeleteVBO by the test that
 * made them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES11DeviceFixture.h"
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include "Runtime/GfxDevice/opengles/DynamicGLESVBO.h"
#include "Runtime/GfxDevice/opengles/GLESVBO.h"

namespace
{
class GLES11VertexBuffers : public GLES11DeviceFixture
{
protected:
    DynamicGLESVBO& Dynamic() { return *static_cast<DynamicGLESVBO*>(Device().GetDynamicVBO()); }
};

struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

TEST_F(GLES11VertexBuffers, ChunksGrowToWhatTheyNeedAndStartAgainAfterInvalidation)
{
    // Position, normal, colour and uv0: 12 + 12 + 4 + 8 bytes.
    const uint32_t mask = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskColor | kChannelMaskTexCoord0;
    // The vertex capacity expected for 1001 vertices rests on this stride, so a changed channel
    // layout stops the test here.
    ASSERT_EQ(GetChannelMaskStride(mask), 36);
    void* vertices = nullptr;
    void* indices = nullptr;
    // A request for no vertices and no indices still succeeds and brings the vertex buffer to its
    // starting capacity.
    ASSERT_TRUE(Dynamic().GetChunk(mask, 0, 0, kDrawTriangleStrip, &vertices, &indices));
    Dynamic().ReleaseChunk(0, 0);
    EXPECT_EQ(Dynamic().GetVertexCapacity(), 32768);
    ASSERT_TRUE(Dynamic().GetChunk(mask, 1001, 5000, kDrawIndexedTriangles, &vertices, &indices));
    Dynamic().ReleaseChunk(0, 0);
    // 1001 vertices of 36 bytes take 36036 bytes; the expected 36040 is the next multiple of 8.
    EXPECT_EQ(Dynamic().GetVertexCapacity(), 36040);
    // 5000 indices of 2 bytes each.
    EXPECT_EQ(Dynamic().GetIndexCapacity(), 10000);
    // 16381 quads are 65524 vertices. A refused request returns false, so no ReleaseChunk follows
    // it.
    EXPECT_FALSE(Dynamic().GetChunk(mask, 4 * 16381, 0, kDrawQuads, &vertices, &indices)) << "more quads than the quad indices hold";

    Device().InvalidateState();
    EXPECT_EQ(Dynamic().GetVertexCapacity(), 32768);
    EXPECT_EQ(Dynamic().GetIndexCapacity(), 8096);
}

TEST_F(GLES11VertexBuffers, ChunkDrawsQuadsFromTheQuadIndicesAndNothingWithoutIndices)
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    void* vertices = nullptr;
    void* indices = nullptr;
    // 8 vertices make 2 quads, which are 4 triangles, the number later given to DrawChunk.
    ASSERT_TRUE(Dynamic().GetChunk(kChannelMaskVertex, 8, 0, kDrawQuads, &vertices, &indices));
    std::memset(vertices, 0, 8 * 12);
    Dynamic().ReleaseChunk(8, 0);
    {
        // The inner scope ends this counter before the second one below is created.
        GLCallCounter counter;
        Dynamic().DrawChunk(channels, 4);
        EXPECT_EQ(counter.Count(GLCallCounter::kDrawElements), 1);
    }
    EXPECT_EQ(Device().GetFrameStats().vertices, 8);

    // Room for 6 indices is requested, but the release reports none used, so the draw must send no
    // state call although 8 vertices were written off as used.
    ASSERT_TRUE(Dynamic().GetChunk(kChannelMaskVertex, 8, 6, kDrawIndexedTriangles, &vertices, &indices));
    Dynamic().ReleaseChunk(8, 0);
    GLCallCounter counter;
    Dynamic().DrawChunk(channels, 2);
    EXPECT_EQ(counter.StateCalls(), 0) << counter.Describe();
}

TEST_F(GLES11VertexBuffers, MissingChannelsGetNoArrayAndTexGenFeedsNormals)
{
    Vertex vertices[3] = {};
    // Channels left null by the memset count as absent; the others point into the first vertex and
    // the stride leads to the next.
    VertexBufferData data;
    std::memset(&data, 0, sizeof(data));
    data.channels[kShaderChannelVertex] = vertices[0].position;
    data.channels[kShaderChannelNormal] = vertices[0].normal;
    data.channels[kShaderChannelTexCoord0] = vertices[0].uv;
    data.stride = sizeof(Vertex);
    data.vertexCount = 3;
    VBO* vbo = Device().CreateVBO();
    vbo->UpdateVertexData(data);
    const uint16_t triangle[3] = {0, 1, 2};
    vbo->UpdateIndexData(IndexBufferData{triangle, 2, 3});

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    // The second uv set is bound although the data has none; the draws below name it in their mask
    // argument.
    channels.Bind(kShaderChannelTexCoord1, VertexComponent(kVertexCompTexCoord0 + 1));
    vbo->DrawVBO(channels, 0, 3, 0, 1, 0, 3, kChannelMaskTexCoord1, 0);
    EXPECT_EQ(ClientArrayMask, uint32_t(kClientArrayVertex | kClientArrayTexCoord0)) << "no array for the absent second uv set";

    // A second draw with the same channels only points the arrays again.
    {
        GLCallCounter counter;
        vbo->DrawVBO(channels, 0, 3, 0, 1, 0, 3, kChannelMaskTexCoord1, 0);
        EXPECT_EQ(counter.Count(GLCallCounter::kEnableClientState) + counter.Count(GLCallCounter::kDisableClientState), 0) << counter.Describe();
        EXPECT_EQ(counter.Count(GLCallCounter::kVertexPointer), 1);
    }

    // Sphere-mapped unit 0 reads the normals as 3 floats, whatever slot 5 says.
    channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    Device().SetTexture(0, 4, kTexDim2D);
    Device().SetTextureTransform(0, kTexDim2D, kTexGenSphereMap, true, nullptr);
    vbo->DrawVBO(channels, 0, 3, 0, 1, 0, 3, 0, 0);
    // Texture coordinate arrays are kept per client unit, so unit 0 must be selected before the
    // queries.
    gGL.ClientActiveTexture(GL_TEXTURE0);
    GLint size = 0;
    void* pointer = nullptr;
    glGetIntegerv(GL_TEXTURE_COORD_ARRAY_SIZE, &size);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    // Three floats show that normals are read; the uv channel would give 2.
    EXPECT_EQ(size, 3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), uintptr_t(12)) << "the normals' offset";
    Device().DeleteVBO(vbo);
}

TEST_F(GLES11VertexBuffers, MapUnmapAndRecreateUploadWithCountedBytes)
{
    Vertex vertices[4] = {};
    VertexBufferData data;
    std::memset(&data, 0, sizeof(data));
    data.channels[kShaderChannelVertex] = vertices[0].position;
    data.channels[kShaderChannelNormal] = vertices[0].normal;
    data.stride = sizeof(Vertex);
    data.vertexCount = 4;
    GLESVBO* vbo = static_cast<GLESVBO*>(Device().CreateVBO());
    Device().ResetFrameStats();
    vbo->UpdateVertexData(data);
    // Only the position and normal channels are given, so 24 bytes a vertex are stored and not the
    // 32 of Vertex: 96 bytes in total.
    EXPECT_EQ(Device().GetFrameStats().vertexBufferUploadBytes, 4 * 24);
    EXPECT_EQ(vbo->GetRuntimeMemorySize(), 4 * 24);

    VertexBufferData mapped;
    ASSERT_TRUE(vbo->MapVertexStream(mapped));
    EXPECT_TRUE(vbo->IsMapped());
    static_cast<float*>(mapped.channels[kShaderChannelNormal])[0] = 7.0F;
    vbo->UnmapVertexStream();
    // Unmapping sends the whole buffer again although one float changed, which brings the total to
    // 192 bytes.
    EXPECT_EQ(Device().GetFrameStats().vertexBufferUploads, 2);
    EXPECT_EQ(Device().GetFrameStats().vertexBufferUploadBytes, 2 * 4 * 24);

    // Read before Recreate, since GetBufferName afterwards answers with the current name.
    const GLuint before = vbo->GetBufferName();
    vbo->Recreate();
    EXPECT_NE(vbo->GetBufferName(), 0u);
    EXPECT_EQ(Device().GetFrameStats().vertexBufferUploads, 3);
    EXPECT_FALSE(vbo->IsVertexBufferLost());
    gGL.DeleteBuffers(1, &before);

    // A buffer streamed often stays in CPU memory and is never lost.
    VBO* streamed = Device().CreateVBO();
    // The mode is set before the first upload, so the data never gets a GL buffer and the name
    // stays 0.
    streamed->SetVertexStreamMode(1);
    streamed->UpdateVertexData(data);
    EXPECT_FALSE(streamed->IsVertexBufferLost());
    EXPECT_EQ(static_cast<GLESVBO*>(streamed)->GetBufferName(), 0u);
    Device().DeleteVBO(streamed);
    Device().DeleteVBO(vbo);
}
}
