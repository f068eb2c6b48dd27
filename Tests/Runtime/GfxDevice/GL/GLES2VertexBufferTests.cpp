/*
 * Checks the vertex buffers of the GLES 2.0 device from two sides: by pixels read back from the
 * target, and by the GL calls counted or logged on the way. A typical test makes a buffer, fills
 * it with a red rectangle, draws it and reads a pixel in the middle or in each half. The fixture
 * keeps the buffers it makes in a list and deletes them before the base teardown. Some tests
 * change the global graphics caps, and do so before making the buffer that is to follow them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DrawFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include "Runtime/GfxDevice/opengles20/GLES2VBO.h"

namespace
{
// Records every glBufferData while it lives.
class BufferDataLog
{
public:
    // The data pointer is kept only to be compared with null; the memory behind it may be gone by
    // the time the log is read.
    struct Call
    {
        GLenum target;
        GLsizeiptr size;
        const void* data;
    };
    // Saves the GL entry before replacing it, because Record forwards through the saved one. The
    // state is static since a GL entry is a plain function pointer that carries no object. One log
    // may live at a time: a second would save Record as the original, and Record would then call
    // itself.
    BufferDataLog()
    {
        s_Original = gGL.BufferData;
        s_Calls.clear();
        gGL.BufferData = &Record;
    }
    ~BufferDataLog() { gGL.BufferData = s_Original; }
    const std::vector<Call>& Calls() const { return s_Calls; }
    int CountOfSize(GLsizeiptr size) const
    {
        int count = 0;
        for (const Call& call : s_Calls)
            count += call.size == size ? 1 : 0;
        return count;
    }

private:
    static void GL_APIENTRY Record(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
    {
        s_Calls.push_back(Call{target, size, data});
        s_Original(target, size, data, usage);
    }
    static decltype(&glBufferData) s_Original;
    static std::vector<Call> s_Calls;
};
decltype(&glBufferData) BufferDataLog::s_Original = nullptr;
std::vector<BufferDataLog::Call> BufferDataLog::s_Calls;

class GLES2VertexBuffers : public GLES20DrawFixture
{
protected:
    void TearDown() override
    {
        // The buffers are deleted through the device, so this comes before the base teardown.
        for (VBO* vbo : m_Buffers)
            Device().DeleteVBO(vbo);
        GLES20DrawFixture::TearDown();
    }

    // The cast relies on the device creating GLES2VBO objects. The list deletes the buffer in
    // TearDown, so a test that deletes one itself must also take it off m_Buffers.
    GLES2VBO& MakeVBO()
    {
        m_Buffers.push_back(Device().CreateVBO());
        return static_cast<GLES2VBO&>(*m_Buffers.back());
    }

    static std::vector<ColoredVertex> Rectangle(float x0, float x1, const uint8_t color[4])
    {
        std::vector<ColoredVertex> vertices(4);
        WriteRectangle(vertices.data(), x0, x1, color);
        return vertices;
    }

    // The result points into the caller's vector, which must not be empty and must stay alive and
    // unresized while the description is used. The memset leaves the other channels null, meaning
    // not present. Position and colour are interleaved: 12 + 4 bytes give a stride of 16.
    static VertexBufferData Describe(std::vector<ColoredVertex>& vertices)
    {
        VertexBufferData data;
        memset(&data, 0, sizeof(data));
        data.channels[kShaderChannelVertex] = vertices[0].position;
        data.channels[kShaderChannelColor] = vertices[0].color;
        data.stride = sizeof(ColoredVertex);
        data.vertexCount = uint32_t(vertices.size());
        return data;
    }

    void Fill(GLES2VBO& vbo, std::vector<ColoredVertex>& vertices)
    {
        vbo.UpdateVertexData(Describe(vertices));
        vbo.UpdateIndexData(IndexBufferData{m_QuadIndices, 2, 6});
    }

    void Draw(GLES2VBO& vbo)
    {
        vbo.DrawVBO(m_Channels, 0, 6, 0, 2, 0, 4, 0, kChannelMaskVertex | kChannelMaskColor);
    }

    std::vector<VBO*> m_Buffers;
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t m_QuadIndices[6] = {0, 1, 2, 0, 2, 3};
};

const uint8_t kRed[4] = {255, 0, 0, 255};

TEST_F(GLES2VertexBuffers, IndexedMeshReadsBack)
{
    GLES2VBO& vbo = MakeVBO();
    std::vector<ColoredVertex> vertices = Rectangle(-1, 0, kRed);
    Fill(vbo, vertices);
    Draw(vbo);
    // The rectangle spans clip x from -1 to 0, the left half of the target, so x 3 is red and x 12
    // keeps the cleared black.
    EXPECT_EQ(ReadPixel(3, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(12, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(vbo.GetVertexStride(), 16);
    // Four vertices of 16 bytes, 32 bytes on top, and six indices of 2 bytes: 64 + 32 + 12 = 108.
    EXPECT_EQ(vbo.GetRuntimeMemorySize(), 4 * 16 + 32 + 12);
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 1);
    EXPECT_EQ(Device().GetFrameStats().triangles, 2);
}

TEST_F(GLES2VertexBuffers, RepeatedDirectlyWiredDrawReusesOneVertexArrayObject)
{
    ASSERT_TRUE(GetGraphicsCaps().gles20.hasVertexArrayObject);
    GLES2VBO& vbo = MakeVBO();
    std::vector<ColoredVertex> vertices = Rectangle(-1, 1, kRed);
    Fill(vbo, vertices);
    GLCallCounter counter;
    Draw(vbo);
    EXPECT_EQ(counter.Count(GLCallCounter::kGenVertexArraysOES), 1);
    // One pointer for position and one for colour. The vertex array object records them, which is
    // why the second draw needs none.
    EXPECT_EQ(counter.Count(GLCallCounter::kVertexAttribPointer), 2);
    counter.Reset();
    Draw(vbo);
    EXPECT_EQ(counter.Count(GLCallCounter::kGenVertexArraysOES), 0);
    EXPECT_EQ(counter.Count(GLCallCounter::kVertexAttribPointer), 0) << counter.Describe();
    EXPECT_EQ(counter.Count(GLCallCounter::kBindVertexArrayOES), 2);
    EXPECT_EQ(counter.Count(GLCallCounter::kDrawElements), 1);
    EXPECT_EQ(vbo.GetVertexArrayObjectCount(), 1);
    EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));

    // A binding that is not directly wired sets its attributes on every draw.
    ChannelAssigns crossed;
    // The colour channel feeds a texture coordinate here, so source and target differ. The vertex
    // array object made above must not be used for it, and no new one may be made.
    crossed.Bind(kShaderChannelVertex, kVertexCompVertex);
    crossed.Bind(kShaderChannelColor, kVertexCompTexCoord0);
    counter.Reset();
    vbo.DrawVBO(crossed, 0, 6, 0, 2, 0, 4, 0, kChannelMaskVertex | kChannelMaskColor);
    EXPECT_EQ(counter.Count(GLCallCounter::kGenVertexArraysOES), 0);
    EXPECT_EQ(counter.Count(GLCallCounter::kVertexAttribPointer), 2);
}

TEST_F(GLES2VertexBuffers, MappedStreamWritesReachTheNextDraw)
{
    for (bool mapBuffer : {true, false})
    {
        SCOPED_TRACE(mapBuffer ? "mapped in GL" : "written to the CPU copy");
        // Set before the buffer is made, so that its whole life follows one of the two paths.
        GetGraphicsCaps().gles20.hasMapBuffer = mapBuffer;
        GLES2VBO& vbo = MakeVBO();
        vbo.SetVertexStreamMode(1);
        std::vector<ColoredVertex> vertices = Rectangle(-1, 1, kRed);
        Fill(vbo, vertices);

        VertexBufferData mapped;
        ASSERT_TRUE(vbo.MapVertexStream(mapped));
        EXPECT_TRUE(vbo.IsMapped());
        EXPECT_EQ(mapped.stride, 16);
        EXPECT_EQ(mapped.vertexCount, 4u);
        ASSERT_NE(mapped.channels[kShaderChannelColor], nullptr);
        // Colour follows the three floats of the position, hence 12 bytes.
        EXPECT_EQ(static_cast<uint8_t*>(mapped.channels[kShaderChannelColor]) - static_cast<uint8_t*>(mapped.channels[kShaderChannelVertex]), 12);
        EXPECT_EQ(mapped.channels[kShaderChannelNormal], nullptr);
        const uint8_t green[4] = {0, 255, 0, 255};
        // Only the colour bytes of each 16-byte vertex are overwritten. The green pixel below
        // therefore also shows that the positions from Fill survived the mapping.
        for (uint32_t i = 0; i < mapped.vertexCount; ++i)
            memcpy(static_cast<uint8_t*>(mapped.channels[kShaderChannelColor]) + i * 16, green, 4);
        vbo.UnmapVertexStream();
        EXPECT_FALSE(vbo.IsMapped());
        EXPECT_FALSE(vbo.IsVertexBufferLost());
        // Writes made in GL memory leave no CPU copy behind; on the other path the copy is what
        // was written to.
        EXPECT_EQ(vbo.HasCPUCopy(), !mapBuffer);

        Draw(vbo);
        EXPECT_EQ(ReadPixel(8, 8), (std::array<uint8_t, 4>{0, 255, 0, 255}));
        // Mapping gives up the vertex array objects for good.
        EXPECT_EQ(vbo.GetVertexArrayObjectCount(), 0);
        // Without this the second round could pass on the green pixels of the first.
        ClearBlack();
    }
}

TEST_F(GLES2VertexBuffers, RecreateAfterMappingSizesTheBufferWithoutData)
{
    GLES2VBO& vbo = MakeVBO();
    vbo.SetVertexStreamMode(1);
    std::vector<ColoredVertex> vertices = Rectangle(-1, 1, kRed);
    Fill(vbo, vertices);
    VertexBufferData mapped;
    ASSERT_TRUE(vbo.MapVertexStream(mapped));
    vbo.UnmapVertexStream();
    // The case under test: with no CPU copy there is nothing to upload again, only a size to
    // restore.
    ASSERT_FALSE(vbo.HasCPUCopy());

    // Started after Fill, so the log holds just the uploads made by the recreation.
    BufferDataLog log;
    Device().RecreateAfterContextLoss();
    int vertexUploads = 0;
    for (const BufferDataLog::Call& call : log.Calls())
    {
        // Keeps the vertex uploads by their size, 64 + 32 = 96 bytes, and so passes over index
        // data and other buffers.
        if (call.target != GL_ARRAY_BUFFER || call.size != 4 * 16 + 32)
            continue;
        ++vertexUploads;
        EXPECT_EQ(call.data, nullptr);
    }
    // The single VBO sizes three buffers. Null data makes glBufferData allocate the storage and
    // leave its contents undefined.
    EXPECT_EQ(vertexUploads, 3);
    EXPECT_FALSE(vbo.IsVertexBufferLost());
}

TEST_F(GLES2VertexBuffers, RecreateRebuildsBuffersFromTheKeptData)
{
    GLES2VBO& vbo = MakeVBO();
    std::vector<ColoredVertex> vertices = Rectangle(-1, 0, kRed);
    Fill(vbo, vertices);
    Draw(vbo);
    Device().RecreateAfterContextLoss();
    // Wipes the first draw, so the red pixel must come from the rebuilt buffers. The vertices are
    // not handed over again.
    ClearBlack();
    Draw(vbo);
    EXPECT_EQ(ReadPixel(3, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(12, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST_F(GLES2VertexBuffers, MappingNeedsData)
{
    GLES2VBO& vbo = MakeVBO();
    VertexBufferData mapped;
    // No vertex data was ever given, so there is no size or layout to map.
    EXPECT_FALSE(vbo.MapVertexStream(mapped));
    EXPECT_FALSE(vbo.IsMapped());
    EXPECT_TRUE(vbo.IsVertexBufferLost());
    EXPECT_EQ(Device().GetVBOList().GetNext(), &vbo);
}
TEST_F(GLES2VertexBuffers, StaticBatchDrawsGatheredIndicesInEveryStrategy)
{
    const struct
    {
        bool clientMemory;
        const char* name;
    } strategies[] = {{false, "indices in a ring buffer"}, {true, "indices from client memory"}};
    for (const auto& strategy : strategies)
    {
        SCOPED_TRACE(strategy.name);
        // Destroys the old device before the next is created; the second reset alone would create
        // the new one while the old still lived. No buffer may be left in m_Buffers here, as it
        // would belong to the old device.
        m_Device.reset();
        m_Device.reset(static_cast<GfxDeviceGLES20*>(CreateGLES20Device()));
        SetGfxDevice(&Device());
        GetGraphicsCaps().gles20.useClientArraysForDynamicData = strategy.clientMemory;
        ClearBlack();

        // Two rectangles in one buffer, batched as two meshes of one rectangle each.
        std::vector<ColoredVertex> vertices = Rectangle(-1, 0, kRed);
        std::vector<ColoredVertex> right = Rectangle(0, 1, kRed);
        vertices.insert(vertices.end(), right.begin(), right.end());
        GLES2VBO& vbo = MakeVBO();
        vbo.UpdateVertexData(Describe(vertices));
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        vbo.UpdateIndexData(IndexBufferData{indices, 2, 12});
        for (int round = 0; round < 2; ++round)
        {
            Device().BeginStaticBatching(m_Channels, false);
            Device().StaticBatchMesh(0, 4, indices, 0, 6);
            // The second mesh starts at vertex 4, and its 12 is an offset in bytes: it skips the
            // first mesh's six indices of 2 bytes each.
            Device().StaticBatchMesh(4, 4, indices, 12, 6);
            Device().EndStaticBatching(vbo, Matrix4x4f::identity, 1, 4, 0, kChannelMaskVertex | kChannelMaskColor);
        }
        EXPECT_EQ(ReadPixel(3, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        EXPECT_EQ(ReadPixel(12, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        // Each round merges two meshes into one draw call, so two rounds give 2 draw calls that
        // stand for 4 batched ones.
        EXPECT_EQ(Device().GetFrameStats().drawCalls, 2);
        EXPECT_EQ(Device().GetFrameStats().batchedDrawCalls, 4);
        EXPECT_EQ(vbo.GetVertexArrayObjectCount(), strategy.clientMemory ? 0 : 1);
        // Deleted while its own device is still there, and taken off the list so that TearDown
        // does not delete it a second time.
        Device().DeleteVBO(&vbo);
        m_Buffers.pop_back();
    }
}
} // namespace
