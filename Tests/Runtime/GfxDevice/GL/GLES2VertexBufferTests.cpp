#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/GL/GLCallCounter.h"
#include "Runtime/GfxDevice/GL/GLES20DeviceFixture.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/DynamicGLES2VBO.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include "Runtime/GfxDevice/opengles20/GLES2VBO.h"

namespace
{
struct ColoredVertex
{
    float position[3];
    uint8_t color[4];
};

const float kBlack[4] = {0, 0, 0, 1};

// Draws through the device's own fixed-function emulation; positions are clip space.
class GLES2VertexBuffers : public GLES20DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES20DeviceFixture::SetUp();
        SetGfxDevice(&Device());
        InitShaderRuntime();
        m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
        Device().Clear(kGfxClearColor, kBlack, 1.0F, 0);
    }
    void TearDown() override
    {
        for (VBO* vbo : m_Buffers)
            Device().DeleteVBO(vbo);
        ClearFixedFunctionProgramCaches();
        CleanupShaderRuntime();
        SetGfxDevice(nullptr);
        GLES20DeviceFixture::TearDown();
    }

    GLES2VBO& MakeVBO()
    {
        m_Buffers.push_back(Device().CreateVBO());
        return static_cast<GLES2VBO&>(*m_Buffers.back());
    }

    // A rectangle of two triangles from x0 to x1 over the whole height.
    static std::vector<ColoredVertex> Rectangle(float x0, float x1, const uint8_t color[4])
    {
        std::vector<ColoredVertex> vertices(4);
        const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
        for (int i = 0; i < 4; ++i)
        {
            vertices[i] = ColoredVertex{{corners[i][0], corners[i][1], 0.0F}, {color[0], color[1], color[2], color[3]}};
        }
        return vertices;
    }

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

    ChannelAssigns m_Channels;
    std::vector<VBO*> m_Buffers;
    const uint16_t m_QuadIndices[6] = {0, 1, 2, 0, 2, 3};
};

const uint8_t kRed[4] = {255, 0, 0, 255};

TEST_F(GLES2VertexBuffers, IndexedMeshReadsBack)
{
    GLES2VBO& vbo = MakeVBO();
    std::vector<ColoredVertex> vertices = Rectangle(-1, 0, kRed);
    Fill(vbo, vertices);
    Draw(vbo);
    EXPECT_EQ(ReadPixel(3, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(12, 8), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(vbo.GetVertexStride(), 16);
    EXPECT_EQ(vbo.GetRuntimeMemorySize(), 4 * 16 + 32 + 12);
    EXPECT_EQ(Device().GetFrameStats().drawCalls, 1);
    EXPECT_EQ(Device().GetFrameStats().triangles, 2);
}
} // namespace
