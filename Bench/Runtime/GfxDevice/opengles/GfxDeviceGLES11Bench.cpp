/*
 * Measures the ES 1.1 device against hand-written GL in three areas: setting state for a frame of
 * draws, drawing quads through immediate mode, and uploading a mip chain. The benchmarks share one
 * context and one device, created on first use, and skip themselves if that failed. Each runs the
 * device path for the framework's timing, then alternates it with the raw GL path and publishes
 * the ratio of the fastest times. The raw paths change GL without the device knowing, so the state
 * and quad benchmarks reset its records where they would no longer match.
 */
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Platform/PlatformGLContext.h"
#include "Runtime/Camera/DeviceLightRecord.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/opengles/ClientArraysGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/ImmediateModeGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const int kDrawsPerFrame = 500;
const int kUnits = 8;
const int kRatioRounds = 15;

// One ES 1.1 context with a 64x64 framebuffer and its device for the whole program.
GfxDeviceGLES* GetBenchDevice()
{
    // The static keeps the result of the first attempt, a null after a failure included, so
    // creation is not tried again and the callers have to test for null.
    static GfxDeviceGLES* device = [] {
        std::string error;
        PlatformGLContext* context = PlatformGLContext::Create(1, error);
        if (context == nullptr || !context->MakeCurrent())
        {
            std::fprintf(stderr, "no ES 1.1 context: %s\n", error.c_str());
            return static_cast<GfxDeviceGLES*>(nullptr);
        }
        // Points stdout at /dev/null while the device is created, which keeps anything it prints
        // out of the benchmark report. This flush sends text already buffered to the real stdout
        // first.
        std::fflush(stdout);
        const int savedStdout = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        GfxDeviceGLES* made = static_cast<GfxDeviceGLES*>(CreateGLES11Device());
        // Has to come before stdout is restored, or text still in the buffer would reach the
        // report after all.
        std::fflush(stdout);
        // Puts the saved descriptor back; both helper descriptors are then closed so that none
        // leaks.
        dup2(savedStdout, STDOUT_FILENO);
        close(null);
        close(savedStdout);
        GLuint framebuffer = 0;
        GLuint color = 0;
        // The framebuffer stays bound for the rest of the program. It has a colour buffer only,
        // and without a depth buffer GL lets the depth test pass.
        gGLExt.GenFramebuffersOES(1, &framebuffer);
        gGLExt.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gGLExt.GenRenderbuffersOES(1, &color);
        gGLExt.BindRenderbufferOES(GL_RENDERBUFFER_OES, color);
        gGLExt.RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, 64, 64);
        gGLExt.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, color);
        // Matches the 64x64 storage allocated above.
        made->SetViewport(0, 0, 64, 64);
        return made;
    }();
    return device;
}

struct FrameStates
{
    const DeviceBlendState* opaque;
    const DeviceBlendState* transparent;
    const DeviceDepthState* depthWrite;
    const DeviceDepthState* depthTest;
    const DeviceRasterState* back;
    const DeviceRasterState* off;
};

// Called once per benchmark run, before the timing. Fields not set here keep the defaults of their
// description types.
FrameStates MakeFrameStates(GfxDeviceGLES& device)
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

const float kOpaqueMaterial[4] = {0.8F, 0.8F, 0.8F, 1.0F};
const float kTransparentMaterial[4] = {0.8F, 0.2F, 0.2F, 0.5F};
const float kBlack[4] = {0.0F, 0.0F, 0.0F, 1.0F};

DeviceLightRecord MakeLight(float x)
{
    // Fields not named below start at zero. A w of 0 in the position makes the light directional.
    DeviceLightRecord light = {};
    light.position = Vector4f(x, 0.0F, -1.0F, 0.0F);
    light.color = ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F);
    light.spotAngle = -1.0F;
    return light;
}

// A frame's state sets: 90 % repeat the opaque set (changing: every draw alternates).
void FrameThroughDevice(GfxDeviceGLES& device, const FrameStates& states, int period)
{
    // One record serves the whole frame; only its start distance is changed from draw to draw.
    FogParams fog;
    fog.mode = kFogLinear;
    fog.end = 10.0F;
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        // The last draw of each period takes the other set. With a period of 10 these are draws 9,
        // 19 and so on up to 499, 50 of 500.
        const bool other = draw % period == period - 1;
        device.SetBlendState(other ? states.transparent : states.opaque, 0.0F);
        device.SetDepthState(other ? states.depthTest : states.depthWrite);
        device.SetRasterState(other ? states.off : states.back);
        device.SetMaterial(kBlack, other ? kTransparentMaterial : kOpaqueMaterial, kBlack, kBlack, 0.0F);
        device.SetLight(0, MakeLight(other ? 1.0F : 0.0F));
        fog.start = other ? 2.0F : 1.0F;
        device.EnableFog(fog);
        // Units 0 to 7 take texture IDs 1 to 8 in the opaque set and 9 to 16 in the other, so a
        // switch of set changes all eight.
        for (int unit = 0; unit < kUnits; ++unit)
            device.SetTexture(unit, 1 + unit + (other ? kUnits : 0), kTexDim2D);
    }
}

// The same GL calls the device sends for each set in full, without comparing.
void FrameUnconditional(int period)
{
    for (int draw = 0; draw < kDrawsPerFrame; ++draw)
    {
        // The same choice as in FrameThroughDevice; the two must agree, or the frames would no
        // longer describe the same draws.
        const bool other = draw % period == period - 1;
        gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (other)
        {
            gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gGL.Enable(GL_BLEND);
        }
        else
            gGL.Disable(GL_BLEND);
        gGL.Disable(GL_ALPHA_TEST);
        gGL.DepthFunc(GL_LEQUAL);
        gGL.Enable(GL_DEPTH_TEST);
        gGL.DepthMask(other ? GL_FALSE : GL_TRUE);
        if (other)
            gGL.Disable(GL_CULL_FACE);
        else
        {
            gGL.CullFace(GL_BACK);
            gGL.Enable(GL_CULL_FACE);
        }
        gGL.PolygonOffset(0.0F, 0.0F);
        gGL.Disable(GL_POLYGON_OFFSET_FILL);
        // ES 1.1 accepts material changes only for both faces together.
        gGL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kBlack);
        gGL.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kBlack);
        gGL.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlack);
        gGL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, other ? kTransparentMaterial : kOpaqueMaterial);
        gGL.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0F);
        // The negated direction of MakeLight's record: (1, 0, -1) there becomes (-1, 0, 1) here,
        // since GL expects the vector that points towards a directional light.
        const float position[4] = {other ? -1.0F : 0.0F, 0.0F, 1.0F, 0.0F};
        const float white[4] = {1.0F, 1.0F, 1.0F, 1.0F};
        gGL.Enable(GL_LIGHT0);
        gGL.Lightfv(GL_LIGHT0, GL_POSITION, position);
        gGL.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
        gGL.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
        gGL.Lightfv(GL_LIGHT0, GL_AMBIENT, kBlack);
        gGL.Fogx(GL_FOG_MODE, GL_LINEAR);
        gGL.Enable(GL_FOG);
        gGL.Fogf(GL_FOG_START, other ? 2.0F : 1.0F);
        gGL.Fogf(GL_FOG_END, 10.0F);
        gGL.Fogf(GL_FOG_DENSITY, 0.0F);
        gGL.Fogfv(GL_FOG_COLOR, kBlack);
        for (int unit = 0; unit < kUnits; ++unit)
        {
            gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
            // Texturing is switched on per unit in ES 1.1, so this has to follow the ActiveTexture
            // call.
            gGL.Enable(GL_TEXTURE_2D);
            gGL.BindTexture(GL_TEXTURE_2D, GLuint(1 + unit + (other ? kUnits : 0)));
        }
    }
}

// Shared body of the state benchmarks; the period decides which draws take the other set, and both
// timed functions get the same value.
void StateFrame(benchmark::State& state, int period)
{
    GfxDeviceGLES* device = GetBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 1.1 context");
        return;
    }
    const FrameStates states = MakeFrameStates(*device);
    // Set once, ahead of the timing, because FrameUnconditional has no matching call.
    device->SetFFLighting(true, false, 0);
    for (auto _ : state)
        FrameThroughDevice(*device, states, period);
    const std::vector<double> fastest =
        BestAlternating(kRatioRounds, [&] { FrameThroughDevice(*device, states, period); }, [&] { FrameUnconditional(period); });
    state.counters["vs_unconditional_gl"] = fastest[0] / fastest[1];
    // The raw frames changed GL behind the device's back. Dropping its records makes the next user
    // send its state again instead of relying on them.
    device->InvalidateState();
}
}

// A frame of 500 draws whose blend, depth, raster, material, light, fog and 8 texture
// units repeat nine times in ten, through the caches against sending every call.
static void BM_RedundantStateFrameGLES11(benchmark::State& state)
{
    StateFrame(state, 10);
}
BENCHMARK(BM_RedundantStateFrameGLES11)->Unit(benchmark::kMicrosecond);

// The same frame with every draw changing all of its state.
static void BM_ChangingStateFrameGLES11(benchmark::State& state)
{
    StateFrame(state, 1);
}
BENCHMARK(BM_ChangingStateFrameGLES11)->Unit(benchmark::kMicrosecond);

namespace
{
const int kQuads = 10000;
// Whole quads that fit into one immediate-mode batch, at four vertices each.
const int kQuadsPerBatch = kImmediateBatchVerticesGLES / 4;

// Draws a grid of 100 by 100 quads, each 0.01 wide and 0.02 from the next. Quad 250 is column 50
// of row 2, with its corner at (0.0, -0.96).
void QuadsThroughImmediateMode(GfxDeviceGLES& device)
{
    device.ImmediateBegin(kPrimitiveQuads);
    for (int quad = 0; quad < kQuads; ++quad)
    {
        const float x = float(quad % 100) * 0.02F - 1.0F;
        const float y = float(quad / 100) * 0.02F - 1.0F;
        // Set once per quad, ahead of its vertices, and holds for the four that follow.
        device.ImmediateTexCoordAll(0.0F, 0.0F, 0.0F);
        device.ImmediateVertex(x, y, 0.0F);
        device.ImmediateVertex(x + 0.01F, y, 0.0F);
        device.ImmediateVertex(x + 0.01F, y + 0.01F, 0.0F);
        device.ImmediateVertex(x, y + 0.01F, 0.0F);
    }
    device.ImmediateEnd();
    device.FinishRendering();
}

// The same quads written straight into client arrays of the same layout and drawn
// in the same batches through the same indices.
void QuadsThroughClientArrays(const uint16_t* quadIndices)
{
    // Static, so the one buffer is reused by all batches and rounds and never weighs on the stack.
    static ImmediateVertexRecord vertices[kImmediateBatchVerticesGLES];
    const GLsizei stride = GLsizei(sizeof(ImmediateVertexRecord));
    int quad = 0;
    while (quad < kQuads)
    {
        // The last batch takes only what is left, so the array is never overrun and exactly 10,000
        // quads are drawn.
        const int batch = std::min(kQuadsPerBatch, kQuads - quad);
        // The index i restarts with each batch and picks the slot in the array, while quad runs on
        // over the whole grid and picks the position.
        for (int i = 0; i < batch; ++i, ++quad)
        {
            const float x = float(quad % 100) * 0.02F - 1.0F;
            const float y = float(quad / 100) * 0.02F - 1.0F;
            const float corners[4][2] = {{x, y}, {x + 0.01F, y}, {x + 0.01F, y + 0.01F}, {x, y + 0.01F}};
            for (int c = 0; c < 4; ++c)
            {
                ImmediateVertexRecord& v = vertices[i * 4 + c];
                // Clears the record first, so z, the normal and the texture coordinates are zero,
                // as are the coordinates the immediate path passes; the colour is then set to
                // opaque white.
                v = ImmediateVertexRecord{};
                v.position[0] = corners[c][0];
                v.position[1] = corners[c][1];
                v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
            }
        }
        // With a buffer bound, GL would read the pointers below as offsets into it rather than as
        // addresses.
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
        gGL.EnableClientState(GL_VERTEX_ARRAY);
        gGL.VertexPointer(3, GL_FLOAT, stride, vertices[0].position);
        gGL.EnableClientState(GL_NORMAL_ARRAY);
        gGL.NormalPointer(GL_FLOAT, stride, vertices[0].normal);
        gGL.EnableClientState(GL_COLOR_ARRAY);
        gGL.ColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices[0].color);
        for (int unit = 0; unit < kUnits; ++unit)
        {
            // Selects the unit that the next two calls apply to. All eight are fed because the
            // record carries coordinates for each.
            gGL.ClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
            gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            gGL.TexCoordPointer(2, GL_FLOAT, stride, vertices[0].texCoords[unit]);
        }
        // Six indices a quad. Each batch writes its vertices from slot 0, so the same index list
        // serves them all. GL reads client arrays during the call, which lets the next batch
        // overwrite them.
        gGL.DrawElements(GL_TRIANGLES, batch * 6, GL_UNSIGNED_SHORT, quadIndices);
    }
    // Switches the arrays off again, so a later draw does not read from pointers it never set.
    gGL.DisableClientState(GL_VERTEX_ARRAY);
    gGL.DisableClientState(GL_NORMAL_ARRAY);
    gGL.DisableClientState(GL_COLOR_ARRAY);
    for (int unit = 0; unit < kUnits; ++unit)
    {
        gGL.ClientActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Waits for GL to complete, so the time covers the drawing and not just the queueing of
    // commands.
    gGL.Finish();
}
}

// 10,000 quads through immediate mode against hand-built client arrays in the same batches.
static void BM_ImmediateQuadsGLES11(benchmark::State& state)
{
    GfxDeviceGLES* device = GetBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 1.1 context");
        return;
    }
    // Starts from a clean record, whatever the benchmarks run earlier left in GL.
    device->InvalidateState();
    // Needed only for its quad index list, so both paths draw with indices from the same class. It
    // must live as long as the rounds that use the pointer.
    ImmediateModeGLES indices;
    for (auto _ : state)
        QuadsThroughImmediateMode(*device);
    const std::vector<double> fastest =
        BestAlternating(5, [&] { QuadsThroughImmediateMode(*device); }, [&] { QuadsThroughClientArrays(indices.GetQuadIndices()); });
    state.counters["vs_client_arrays"] = fastest[0] / fastest[1];
    // The hand-built path enabled, pointed and disabled client arrays by direct GL calls, so what
    // is recorded about them is reset here.
    ResetClientArrays();
}
BENCHMARK(BM_ImmediateQuadsGLES11)->Unit(benchmark::kMillisecond);

namespace
{
const int kUploadSize = 512;
// The full chain down to a single pixel: 512, 256, 128 and so on to 1 makes ten levels.
const int kUploadMips = 10;

const std::vector<uint8_t>& UploadChain()
{
    // Built on first use and then shared. Ten levels at 4 bytes a pixel add up to 1,398,100 bytes,
    // and since ARGB32 also takes 4 bytes, the same block serves both formats.
    static const std::vector<uint8_t> chain(size_t(CalculateImageSizeWithMips(kUploadSize, kUploadSize, kTexFormatRGBA32)), 0x5A);
    return chain;
}

void UploadThroughDevice(GfxDeviceGLES& device, int textureID, int format)
{
    const std::vector<uint8_t>& chain = UploadChain();
    device.UploadTexture2D(textureID, kTexDim2D, chain.data(), int(chain.size()), kUploadSize, kUploadSize, format, kUploadMips, 0, 0, 0, 0);
    // UploadRaw ends with the same wait, so both times include GL's share of the work.
    gGL.Finish();
}

// The same levels straight to GL, each first converted from ARGB32 when asked.
void UploadRaw(GLuint texture, bool convert)
{
    // Allocated once and reused, so conversion is timed without an allocation. Each level is
    // converted to the start of it, and the largest needs 512 * 512 * 4 = 1,048,576 bytes.
    static std::vector<uint8_t> converted(UploadChain().size());
    const uint8_t* level = UploadChain().data();
    gGL.BindTexture(GL_TEXTURE_2D, texture);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Halves the size at each step, with 1 as the lower limit.
    for (int i = 0, size = kUploadSize; i < kUploadMips; ++i, size = std::max(size / 2, 1))
    {
        const uint8_t* pixels = level;
        if (convert)
        {
            // The first image is the destination and the second the source. The cast only
            // satisfies the parameter type, as the shared chain is the side being read.
            BlitImage(ImageReference(size, size, size * 4, kTexFormatRGBA32, converted.data()),
                ImageReference(size, size, size * 4, kTexFormatARGB32, const_cast<uint8_t*>(level)), 0);
            pixels = converted.data();
        }
        gGL.TexImage2D(GL_TEXTURE_2D, i, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // Levels lie one after another without gaps, so the next begins right behind this one's
        // pixels: 1,048,576 bytes on after the first, 262,144 after the second.
        level += size * size * 4;
    }
    gGL.Finish();
}

// Runs both upload benchmarks. The counter's name is passed in because the raw side does different
// work for each format.
void UploadChainBench(benchmark::State& state, int format, const char* counter)
{
    GfxDeviceGLES* device = GetBenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 1.1 context");
        return;
    }
    // Each path has a texture of its own, so neither redefines the levels of the other. Both are
    // reused in all rounds and deleted at the end.
    const int textureID = device->CreateTextureID();
    GLuint raw = 0;
    gGL.GenTextures(1, &raw);
    // For RGBA32 the raw side uploads the bytes as they are; for ARGB32 it converts each level
    // first, so the ratio does not charge the device for a conversion its counterpart skips.
    const bool convert = format != kTexFormatRGBA32;
    for (auto _ : state)
        UploadThroughDevice(*device, textureID, format);
    const std::vector<double> fastest =
        BestAlternating(kRatioRounds, [&] { UploadThroughDevice(*device, textureID, format); }, [&] { UploadRaw(raw, convert); });
    state.counters[counter] = fastest[0] / fastest[1];
    device->DeleteTexture(textureID);
    gGL.DeleteTextures(1, &raw);
}
}

// A 512 x 512 RGBA32 texture with its full mip chain through the device, against
// the raw glTexImage2D calls of the same levels.
static void BM_UploadTexture2DMipChainGLES11(benchmark::State& state)
{
    UploadChainBench(state, kTexFormatRGBA32, "vs_raw_teximage");
}
BENCHMARK(BM_UploadTexture2DMipChainGLES11)->Unit(benchmark::kMicrosecond);

// The same chain as ARGB32, which the context takes only converted, against BlitImage
// and the raw calls.
static void BM_UploadTexture2DConvertedChainGLES11(benchmark::State& state)
{
    UploadChainBench(state, kTexFormatARGB32, "vs_blit_and_teximage");
}
BENCHMARK(BM_UploadTexture2DConvertedChainGLES11)->Unit(benchmark::kMicrosecond);
