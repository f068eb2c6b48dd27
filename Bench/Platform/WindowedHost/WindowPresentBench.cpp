#include <benchmark/benchmark.h>
#include <GLES2/gl2.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Platform/HostView.h"
#include "Platform/PlatformGLContext.h"
#include "Platform/SDLWindow.h"

namespace
{
// The first level's portrait frame.
const int kWidth = 640;
const int kHeight = 960;

// The engine's presenting into a window (read-back, hand-over to the window, its texture
// upload and vsync'd draw, the engine's context made current again) against the same work
// done plainly: one read-back into a kept buffer and SDL's own upload and present.
void BM_WindowPresentAgainstPlainUploadAndPresent(benchmark::State& state)
{
    // Without a desktop, SDL's offscreen driver gives the window its EGL surface.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    std::unique_ptr<PlatformGLContext> engine(PlatformGLContext::Create(2, error));
    if (engine == nullptr || !engine->MakeCurrent())
    {
        state.SkipWithError(("no GL ES 2.0 context: " + error).c_str());
        return;
    }
    std::unique_ptr<SDLWindow> window = SDLWindow::Open("WindowPresentBench", kWidth, kHeight, error);
    if (window == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    engine->MakeCurrent();
    GLuint framebuffer = 0, renderbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    HostGLLayer layer;
    layer.bounds = {0.0, 0.0, double(kWidth), double(kHeight)};
    if (!engine->RenderbufferStorageFromLayer(layer))
    {
        state.SkipWithError("the layer has no storage");
        return;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glClearColor(0.2F, 0.4F, 0.8F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    PlatformGLContext::SetFrameSink(window.get());

    auto present = [&] {
        engine->PresentRenderbuffer();
        glFinish();
    };
    // The baseline's window: a renderer of the same driver, its texture made once.
    SDL_Window* plainWindow = SDL_CreateWindow("WindowPresentBaseline", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    SDL_Renderer* renderer = plainWindow != nullptr ? SDL_CreateRenderer(plainWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight) : nullptr;
    if (texture == nullptr)
    {
        state.SkipWithError(SDL_GetError());
        return;
    }
    engine->MakeCurrent();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    auto plain = [&] {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        SDL_GL_MakeCurrent(plainWindow, nullptr);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), kWidth * 4);
        SDL_RenderCopyEx(renderer, texture, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
        SDL_RenderPresent(renderer);
        engine->MakeCurrent();
        glFinish();
    };
    for (auto _ : state)
        present();
    // llvmpipe draws on threads of its own: the process's CPU time counts them.
    const std::vector<double> best = BestAlternatingSelfTimed(9, [&] { return ProcessSecondsOnce(present); }, [&] { return ProcessSecondsOnce(plain); });
    state.counters["x_plain"] = best[0] / best[1];
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));

    PlatformGLContext::SetFrameSink(nullptr);
    engine->ReleaseLayerStorage();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(plainWindow);
    engine->MakeCurrent();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &renderbuffer);
}

BENCHMARK(BM_WindowPresentAgainstPlainUploadAndPresent)->Unit(benchmark::kMillisecond);
} // namespace
