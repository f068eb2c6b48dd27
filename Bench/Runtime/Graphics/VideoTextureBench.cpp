/*
 * Times sending a video texture's pixel buffer to GL through the engine's texture class and
 * device, against a single glTexSubImage2D of equal size. A minimal texture subclass supplies the
 * format, and the same frame is given to both sides. The raw calls change GL state directly, so
 * the device is told to forget its cached state before it is used again.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/GLES20BenchDevice.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
const int kRatioRounds = 15;

// Update does nothing because the benchmark fills the pixel buffer once and calls the upload
// itself.
class BenchVideoTexture : public BaseVideoTexture
{
public:
    explicit BenchVideoTexture(int format) : BaseVideoTexture(kMemTexture, kCreationModeNormal), m_Format(format) {}
    void Update() override {}
    int GetDataFormat() const override { return m_Format; }

private:
    int m_Format;
};

void UploadThroughTexture(BenchVideoTexture& texture)
{
    texture.UploadPixelBuffer();
    gGL.Finish();
}

// The same padded bytes in one call, taken as they are.
void UploadRaw(GLuint name, const std::vector<uint32_t>& pixels, int width, int height, GLenum format)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    glFinish();
}

// A 640 x 480 frame's padded buffer through the texture and the device, against one
// glTexSubImage2D of the same bytes into a texture of the same size. The base's own
// format, ARGB32, is converted on the way: no ES context takes it.
void UploadPixelBufferBench(benchmark::State& state, int format, GLenum rawFormat)
{
    GfxDeviceGLES20* device = GetGLES20BenchDevice();
    if (device == nullptr)
    {
        state.SkipWithError("no ES 2.0 context");
        return;
    }
    // Set before the texture exists and cleared after the inner block has destroyed it, so the
    // texture has a current device for its whole life.
    SetGfxDevice(device);
    {
        BenchVideoTexture texture(format);
        texture.InitVideoMemory(640, 480);
        const int width = texture.GetPaddedWidth(), height = texture.GetPaddedHeight();
        std::vector<uint32_t> frame(size_t(width) * size_t(height), 0x80402010u);
        std::copy(frame.begin(), frame.end(), texture.GetPixelBuffer());
        GLuint raw = 0;
        glGenTextures(1, &raw);
        glBindTexture(GL_TEXTURE_2D, raw);
        // Allocates storage without data, as glTexSubImage2D needs a defined level to write into.
        // ES 2.0 wants the internal format to match the pixel format, hence the choice for BGRA.
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(rawFormat == GL_BGRA_EXT ? GL_BGRA_EXT : GL_RGBA), texture.GetTextureWidth(), texture.GetTextureHeight(), 0,
            rawFormat, GL_UNSIGNED_BYTE, nullptr);
        device->InvalidateState();
        for (auto _ : state)
            UploadThroughTexture(texture);
        const std::vector<double> fastest = BestAlternating(kRatioRounds, [&] { UploadThroughTexture(texture); }, [&] {
            UploadRaw(raw, frame, width, height, rawFormat);
            // Runs inside the raw side's lambda, so its cost counts towards the raw time.
            device->InvalidateState();
        });
        state.counters["vs_texsubimage"] = fastest[0] / fastest[1];
        glDeleteTextures(1, &raw);
    }
    SetGfxDevice(nullptr);
}
}

// The raw side passes the bytes as GL_RGBA without reordering channels, so the ratio includes the
// device path's ARGB32 conversion.
static void BM_VideoTextureUploadPixelBuffer(benchmark::State& state)
{
    UploadPixelBufferBench(state, kTexFormatARGB32, GL_RGBA);
}
BENCHMARK(BM_VideoTextureUploadPixelBuffer)->Unit(benchmark::kMicrosecond);

