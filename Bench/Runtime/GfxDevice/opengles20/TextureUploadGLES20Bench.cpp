/*
 * Times uploading a 512 x 512 RGBA32 texture with its mip levels through the GLES 2.0 device, then
 * sets that against plain glTexImage2D calls. Both paths read the same static byte chain and end
 * by waiting for GL, so they are charged for the same finished work. The timed loop covers the
 * device path alone; the alternating rounds after it give the ratio.
 */
#include <benchmark/benchmark.h>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/GLES20BenchDevice.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const int kSize = 512;
// Halving 512 down to 1 takes ten levels, so this changes with kSize: 1024 would need eleven.
const int kMipCount = 10;
const int kRatioRounds = 15;

const std::vector<uint8_t>& MipChain()
{
    static const std::vector<uint8_t> chain(size_t(CalculateImageSizeWithMips(kSize, kSize, kTexFormatRGBA32)), 0x5A);
    return chain;
}

void UploadThroughDevice(GfxDeviceGLES20& device, int textureID)
{
    const std::vector<uint8_t>& chain = MipChain();
    device.UploadTexture2D(textureID, 2, chain.data(), int(chain.size()), kSize, kSize, kTexFormatRGBA32, kMipCount, 0, 0, 0, 0);
    // GL may return from an upload before doing it; waiting here brings the whole transfer into
    // the measured time.
    gGL.Finish();
}

// The same levels straight to GL.
void UploadRaw(GLuint texture)
{
    const uint8_t* level = MipChain().data();
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int size = kSize;
    for (int i = 0; i < kMipCount; ++i)
    {
        glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
        // Levels lie back to back at four bytes a pixel: level 0 advances 1,048,576 bytes, level 1
        // advances 262,144.
        level += size * size * 4;
        size = size > 1 ? size / 2 : 1;
    }
    glFinish();
}
}

// A 512 x 512 RGBA32 texture with its full mip chain through the device, against
// the raw glTexImage2D calls of the same levels.
static void BM_UploadTexture2DMipChainGLES20(benchmark::State& state)
{
    GfxDeviceGLES20* device = GetGLES20BenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 2.0 context");
        return;
    }
    const int textureID = device->CreateTextureID();
    GLuint raw = 0;
    glGenTextures(1, &raw);
    for (auto _ : state)
        UploadThroughDevice(*device, textureID);
    const std::vector<double> fastest = BestAlternating(kRatioRounds, [&] { UploadThroughDevice(*device, textureID); }, [&] { UploadRaw(raw); });
    state.counters["vs_raw_teximage"] = fastest[0] / fastest[1];
    device->DeleteTexture(textureID);
    glDeleteTextures(1, &raw);
}
BENCHMARK(BM_UploadTexture2DMipChainGLES20)->Unit(benchmark::kMicrosecond);
