/*
 * Measures three parts of the ES 2.0 device: setting state that mostly repeats, preparing draws
 * with a cached program, and merging small meshes into one batch. Each benchmark takes the shared
 * device, or skips without a context, lets the framework time the device path, and then runs it in
 * turn with a plain counterpart to publish the ratio of the fastest times. The two that draw or
 * prepare draws also install the device as the current one and start the shader runtime first,
 * then undo both at the end.
 */
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include "Bench/BenchTiming.h"
#include "Bench/GLES20BenchDevice.h"
#include "Platform/PlatformGLContext.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "External/hueform/ShaderRuntime.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Shaders/VBO.h"
#include "External/hueform/ChannelAssigns.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
const int kDrawsPerFrame = 500;
const int kUnits = 8;
const int kRatioRounds = 15;

// The states of a frame: most draws share the opaque set, every tenth is transparent.
struct FrameStates
{
    const DeviceBlendState* opaque;
    const DeviceBlendState* transparent;
    const DeviceDepthState* depthWrite;
    const DeviceDepthState* depthTest;
    const DeviceRasterState* back;
    const DeviceRasterState* off;
};

// Creates the state objects once, ahead of the timing. Fields not set here keep the defaults of
// their description types, and the caller gets pointers that it does not free.
FrameStates MakeFrameStates(GfxDeviceGLES20& device)
{
    BlendStateDesc alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    DepthStateDesc write;
    write.depthWrite = true;
    write.depthFunc = kFuncLEqual;
    DepthStateDesc test;
    test.depthFunc = kFuncLEqual;
    RasterStateDesc back;
    back.cullMode = kCullBack;
    return FrameStates{device.CreateBlendState(BlendStateDesc()), device.CreateBlendState(alpha), device.CreateDepthState(write),
                       device.CreateDepthState(test), device.CreateRasterState(back), device.CreateRasterState(RasterStateDesc())};
}

// Draws 9, 19 and so on up to 499 are transparent, 50 in all. When frames follow each other, the
// blend, depth and raster sets therefore change 100 times in 500 draws, and the other 400 repeat
// the previous draw.
void FrameThroughDevice(GfxDeviceGLES20& device, const FrameStates& states)
{
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        const bool transparent = draw % 10 == 9;
        device.SetBlendState(transparent ? states.transparent : states.opaque, 0.0F);
        device.SetDepthState(transparent ? states.depthTest : states.depthWrite);
        device.SetRasterState(transparent ? states.off : states.back);
        // Each unit gets the same texture ID in each draw, 1 to 8, so after the first draw these
        // calls only repeat.
        for (int unit = 0; unit < kUnits; ++unit)
            device.SetTexture(unit, 1 + unit, kTexDim2D);
    }
}

// The same GL calls the device sends for each set in full, without comparing.
void FrameUnconditional()
{
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        // Must pick the same draws as FrameThroughDevice. Draw 499 is transparent in both, so this
        // frame ends on the same blend, depth and raster sets, which matters because the device
        // keeps its own record of them.
        const bool transparent = draw % 10 == 9;
        gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (transparent)
        {
            gGL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
            gGL.Enable(GL_BLEND);
        }
        else
            gGL.Disable(GL_BLEND);
        gGL.DepthFunc(GL_LEQUAL);
        gGL.Enable(GL_DEPTH_TEST);
        gGL.DepthMask(transparent ? GL_FALSE : GL_TRUE);
        if (transparent)
            gGL.Disable(GL_CULL_FACE);
        else
        {
            gGL.CullFace(GL_BACK);
            gGL.Enable(GL_CULL_FACE);
        }
        gGL.PolygonOffset(0.0F, 0.0F);
        gGL.Disable(GL_POLYGON_OFFSET_FILL);
        for (int unit = 0; unit < kUnits; ++unit)
        {
            gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
            gGL.BindTexture(GL_TEXTURE_2D, GLuint(1 + unit));
        }
    }
}
}

// A frame of 500 draws whose blend, depth, raster and 8 texture units mostly repeat,
// through the device's caches against sending the same GL calls every time.
static void BM_RedundantStateFrameGLES20(benchmark::State& state)
{
    GfxDeviceGLES20* device = GetGLES20BenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 2.0 context");
        return;
    }
    // Made outside the loop so that creating states is not timed.
    const FrameStates states = MakeFrameStates(*device);
    for (auto _ : state)
        FrameThroughDevice(*device, states);
    // Timed apart from the loop above: the two frames take turns, so a drift in machine speed
    // touches both alike.
    const std::vector<double> fastest = BestAlternating(kRatioRounds, [&] { FrameThroughDevice(*device, states); }, [] { FrameUnconditional(); });
    // Below 1, skipping repeated sets saves more than the comparisons cost.
    state.counters["vs_unconditional_gl"] = fastest[0] / fastest[1];
}
BENCHMARK(BM_RedundantStateFrameGLES20)->Unit(benchmark::kMicrosecond);

namespace
{
const int kPreparedDraws = 500;

// What the preparation of a draw with one cached fixed-function program must send at
// least: the projection product and the unit's texture matrix.
void BareMatrixUploads(GfxDeviceGLES20& device, GLint mvpLocation, GLint textureLocation)
{
    Matrix4x4f worldView;
    Matrix4x4f mvp;
    for (int draw = 0; draw < kPreparedDraws; ++draw)
    {
        device.GetWorldViewMatrix(worldView);
        MultiplyMatrices4x4(device.GetProjectionMatrix().m_Data, worldView.m_Data, mvp.m_Data);
        // Goes to whichever program is current, so the one bound by the BeforeDrawCall in the
        // benchmark must still be bound. ES 2.0 requires GL_FALSE for the transpose argument.
        gGL.UniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp.m_Data);
        gGL.UniformMatrix4fv(textureLocation, 1, GL_FALSE, Matrix4x4f::identity.m_Data);
    }
}

// Nothing changes between the calls, so each one finds the program that the first preparation
// made.
void PreparedDraws(GfxDeviceGLES20& device)
{
    for (int draw = 0; draw < kPreparedDraws; ++draw)
        device.BeforeDrawCall(false);
}
}

// 500 draw preparations that find their fixed-function program (one textured unit)
// in the cache, against the bare matrix uploads each makes.
static void BM_BeforeDrawCallCachedGLES20(benchmark::State& state)
{
    GfxDeviceGLES20* device = GetGLES20BenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 2.0 context");
        return;
    }
    SetGfxDevice(device);
    InitShaderRuntime();
    // With no shaders set, the device falls back on a fixed-function program, and the texture on
    // unit 0 makes it the variant with one textured unit.
    device->SetShaders(nullptr, nullptr, nullptr);
    device->SetTexture(0, 1, kTexDim2D);
    // Builds and binds the program before any timing, so the loop meets a filled cache and the
    // query below can read the program's name.
    device->BeforeDrawCall(false);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The names must match the uniforms of the program. For an unknown name GL returns -1 and then
    // silently ignores uploads to that location.
    const GLint mvpLocation = glGetUniformLocation(GLuint(program), "glstate_matrix_mvp");
    const GLint textureLocation = glGetUniformLocation(GLuint(program), "glstate_matrix_texture0");
    for (auto _ : state)
        PreparedDraws(*device);
    const std::vector<double> fastest =
        BestAlternating(kRatioRounds, [&] { PreparedDraws(*device); }, [&] { BareMatrixUploads(*device, mvpLocation, textureLocation); });
    state.counters["vs_bare_uploads"] = fastest[0] / fastest[1];
    // Undoes the set-up in reverse order, while the device is still installed.
    CleanupShaderRuntime();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_BeforeDrawCallCachedGLES20)->Unit(benchmark::kMicrosecond);

namespace
{
// The whole batch comes to 2400 vertices and 3600 indices, well within the reach of 16-bit
// indices.
const int kBatchMeshes = 100;
const int kMeshVertices = 24;
const int kMeshIndices = 36;

// 100 small meshes of 24 vertices (position, normal, uv0) and 36 indices, each in its
// own buffer and placed by its own matrix.
struct SmallMeshes
{
    // Interleaved layout of eight floats, so the stride is 32 bytes.
    struct Vertex
    {
        float position[3];
        float normal[3];
        float uv[2];
    };

    explicit SmallMeshes(GfxDeviceGLES20& device) : device(device)
    {
        // Lays the vertices out in rows of four, 0.01 apart: vertex 23 sits at (0.03, 0.05, 0.5).
        for (int i = 0; i < kMeshVertices; ++i)
            vertices[i] = Vertex{{0.01F * float(i % 4), 0.01F * float(i / 4), 0.5F}, {0, 0, 1}, {0.5F, 0.5F}};
        // Each group of four vertices forms two triangles, 0 1 2 and 0 2 3. Index 10 is in group 1
        // at place 4, so it becomes 4 + 2 = 6; the last one, index 35, becomes 20 + 3 = 23.
        for (int i = 0; i < kMeshIndices; ++i)
            indices[i] = uint16_t((i / 6) * 4 + (i % 6 < 3 ? i % 6 : (i % 6 == 3 ? 0 : i % 6 - 2)));
        // Clears the channels that are not filled in below, leaving their pointers null.
        memset(&streams, 0, sizeof(streams));
        // The pointers lead into this object's own vertex array, so a copied or moved SmallMeshes
        // would still refer to the first one's memory.
        streams.channels[kShaderChannelVertex] = vertices[0].position;
        streams.channels[kShaderChannelNormal] = vertices[0].normal;
        streams.channels[kShaderChannelTexCoord0] = vertices[0].uv;
        streams.stride = sizeof(Vertex);
        VertexBufferData data;
        memset(&data, 0, sizeof(data));
        static_cast<VertexStreamData&>(data) = streams;
        data.vertexCount = kMeshVertices;
        for (int mesh = 0; mesh < kBatchMeshes; ++mesh)
        {
            VBO* vbo = device.CreateVBO();
            vbo->UpdateVertexData(data);
            vbo->UpdateIndexData(IndexBufferData{indices, 2, kMeshIndices});
            buffers.push_back(vbo);
            Matrix4x4f matrix = Matrix4x4f::identity;
            // Element 12 is the x translation of a column-major matrix. The meshes spread from
            // -0.9 for the first to 0.882 for the last.
            matrix.m_Data[12] = -0.9F + 0.018F * float(mesh);
            matrices.push_back(matrix);
        }
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    }
    // Gives the buffers back to the device, which therefore has to outlive this object.
    ~SmallMeshes()
    {
        for (VBO* vbo : buffers)
            device.DeleteVBO(vbo);
    }

    void DrawBatched()
    {
        device.BeginDynamicBatching(channels, kMask, kBatchMeshes * kMeshVertices, kBatchMeshes * kMeshIndices, false);
        for (int mesh = 0; mesh < kBatchMeshes; ++mesh)
            device.DynamicBatchMesh(matrices[size_t(mesh)], streams, 0, kMeshVertices, indices, 0, kMeshIndices);
        // 100 * 36 / 3 = 1200 triangles in one draw.
        device.EndDynamicBatching(4, kBatchMeshes * kMeshIndices / 3);
        // DrawOneByOne ends with the same call, so its cost falls on both sides of the ratio.
        device.FinishRendering();
    }

    void DrawOneByOne()
    {
        for (int mesh = 0; mesh < kBatchMeshes; ++mesh)
        {
            // Set before each draw, since the buffers hold untransformed vertices; this and a
            // separate draw call per mesh are what batching saves.
            device.SetWorldMatrix(matrices[size_t(mesh)].m_Data);
            buffers[size_t(mesh)]->DrawVBO(channels, 0, kMeshIndices, 0, kMeshIndices / 3, 0, kMeshVertices, 0, kMask);
        }
        device.FinishRendering();
    }

    // Has to name the same channels that the constructor binds.
    static const uint32_t kMask = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskTexCoord0;
    GfxDeviceGLES20& device;
    Vertex vertices[kMeshVertices];
    uint16_t indices[kMeshIndices];
    VertexStreamData streams;
    std::vector<VBO*> buffers;
    std::vector<Matrix4x4f> matrices;
    ChannelAssigns channels;
};
}

// A dynamic batch of 100 small meshes (begin, 100 meshes, end: one draw) against the
// same meshes drawn one by one from their own buffers.
static void BM_DynamicBatchOf100MeshesGLES20(benchmark::State& state)
{
    GfxDeviceGLES20* device = GetGLES20BenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 2.0 context");
        return;
    }
    SetGfxDevice(device);
    InitShaderRuntime();
    device->SetShaders(nullptr, nullptr, nullptr);
    {
        // The scope destroys the meshes, and with them their buffers, before the shader runtime is
        // cleaned up and the device is taken out.
        SmallMeshes meshes(*device);
        for (auto _ : state)
            meshes.DrawBatched();
        const std::vector<double> fastest = BestAlternating(kRatioRounds, [&] { meshes.DrawBatched(); }, [&] { meshes.DrawOneByOne(); });
        state.counters["vs_one_by_one"] = fastest[0] / fastest[1];
    }
    CleanupShaderRuntime();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DynamicBatchOf100MeshesGLES20)->Unit(benchmark::kMicrosecond);
