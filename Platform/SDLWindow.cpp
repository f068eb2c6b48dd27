/*
 * Shows the engine's finished frames in a desktop window through SDL's own GL ES renderer. Open
 * picks a video driver, then creates the hidden window and its renderer; ShowFrame uploads pixels
 * into a streaming texture, and DrawLastFrame scales and presents it, which Redraw can repeat
 * without new pixels. SDL and the engine each have a GL context on the same thread, so drawing has
 * to begin by releasing the current one. The count and time of each present are kept for the frame
 * timing.
 */
#include "Platform/SDLWindow.h"
#include <SDL2/SDL.h>
#include <cstdlib>

namespace
{
    const char* const kRenderDriver = "opengles2";
    // What a display that reports no rate is taken to refresh at.
    const double kDefaultRefreshRate = 60.0;

    // The engine's context is made current behind SDL's back, so SDL still takes its own
    // for current: releasing it through SDL makes the renderer take it up again.
    void ReleaseEngineContext(SDL_Window* window)
    {
        SDL_GL_MakeCurrent(window, nullptr);
    }
}

std::unique_ptr<SDLWindow> SDLWindow::Open(const std::string& title, int width, int height, std::string& error)
{
    // Only a desktop's display will do, not SDL's drivers without one.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr)
    {
        // A variable that is set but empty counts as not set.
        const auto named = [](const char* name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; };
        std::string drivers;
        if (named("DISPLAY"))
            drivers = "x11";
        if (named("WAYLAND_DISPLAY"))
            drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty())
        {
            error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
            return nullptr;
        }
        // With both displays named the list is "x11,wayland", and SDL tries them in that order. A
        // driver chosen in the environment skips this whole block.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, kRenderDriver);
    // Escape and F11 are the player's own; a desktop's compositor may keep drawing.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    // The constructor is private, so make_unique can't be used. From here on the destructor cleans
    // up on each early return, including the video subsystem started above.
    std::unique_ptr<SDLWindow> window(new SDLWindow());
    // Stays hidden until ShowFrame has pixels for it. Sizes below 1 are raised to 1.
    window->m_Window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width < 1 ? 1 : width, height < 1 ? 1 : height,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (window->m_Window == nullptr)
    {
        error = std::string("the display has no window with GL ES 2.0 (") + SDL_GetError() + ")";
        return nullptr;
    }
    window->m_Renderer = SDL_CreateRenderer(window->m_Window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    SDL_RendererInfo info;
    // The driver hint is only a wish and SDL may settle for another renderer, so the name is
    // compared as well.
    if (window->m_Renderer == nullptr || SDL_GetRendererInfo(window->m_Renderer, &info) != 0 || std::string(info.name) != kRenderDriver)
    {
        error = std::string("the display has no GL ES 2.0 through EGL (") + SDL_GetError() + ")";
        return nullptr;
    }
    return window;
}

// Goes in reverse order of creation, as the texture belongs to the renderer and the renderer to
// the window. Null members are those that Open didn't get to.
SDLWindow::~SDLWindow()
{
    if (m_Texture != nullptr)
        SDL_DestroyTexture(m_Texture);
    if (m_Renderer != nullptr)
        SDL_DestroyRenderer(m_Renderer);
    if (m_Window != nullptr)
        SDL_DestroyWindow(m_Window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SDLWindow::ShowFrame(int width, int height, const uint8_t* pixels)
{
    ReleaseEngineContext(m_Window);
    if (width != m_FrameWidth || height != m_FrameHeight || m_Texture == nullptr)
    {
        if (m_Texture != nullptr)
            SDL_DestroyTexture(m_Texture);
        // Bytes R, G, B, A in memory.
        m_Texture = SDL_CreateTexture(m_Renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (m_Texture == nullptr)
            return;
        SDL_SetTextureBlendMode(m_Texture, SDL_BLENDMODE_NONE);
        // The window follows the frame (the interface turned) until a person sizes it.
        int windowWidth = 0, windowHeight = 0;
        SDL_GetWindowSize(m_Window, &windowWidth, &windowHeight);
        // Compared with the old frame size, so this has to come before the two fields change. A
        // 320x480 window showing a 320x480 frame turns with it to 480x320; one that was dragged to
        // 640x960 keeps its size.
        const bool followsFrame = !m_Shown || (windowWidth == m_FrameWidth && windowHeight == m_FrameHeight);
        m_FrameWidth = width;
        m_FrameHeight = height;
        // Makes SDL scale the frame to fit and add the letterbox; WindowFractionToFrame relies on
        // the same setting.
        SDL_RenderSetLogicalSize(m_Renderer, width, height);
        if (followsFrame && (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0)
        {
            SDL_SetWindowSize(m_Window, width, height);
            SDL_SetWindowPosition(m_Window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    // The row length is in bytes, four to a pixel, with no padding between rows.
    SDL_UpdateTexture(m_Texture, nullptr, pixels, width * 4);
    if (!m_Shown)
    {
        SDL_ShowWindow(m_Window);
        m_Shown = true;
    }
    DrawLastFrame();
}

void SDLWindow::Redraw()
{
    if (m_Texture == nullptr)
        return;
    ReleaseEngineContext(m_Window);
    DrawLastFrame();
    // Drawing left SDL's context current; without this the engine's next GL calls would go to the
    // wrong one.
    if (PlatformGLContext* engine = PlatformGLContext::GetCurrent())
        engine->MakeCurrent();
}

void SDLWindow::DrawLastFrame()
{
    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(m_Renderer, &outputWidth, &outputHeight);
    // Pixel for pixel when the window holds the frame exactly; smoothed when scaled.
    const bool exact = outputWidth == m_FrameWidth && outputHeight == m_FrameHeight;
    SDL_SetTextureScaleMode(m_Texture, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(m_Renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_Renderer);
    // GL reads rows bottom first.
    SDL_RenderCopyEx(m_Renderer, m_Texture, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
    SDL_RenderPresent(m_Renderer);
    // Counted after the present, which may wait for the vsync, so the time is that of its return.
    ++m_PresentCount;
    m_LastPresentTime = HostGetTime();
}

double SDLWindow::GetRefreshPeriod() const
{
    // SDL gives a rate of 0 when it isn't known, which must not be divided by. A rate of 60 gives
    // about 0.0167 seconds.
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(m_Window, &mode) == 0 && mode.refresh_rate > 0)
        return 1.0 / mode.refresh_rate;
    return 1.0 / kDefaultRefreshRate;
}

void SDLWindow::ToggleFullscreen()
{
    // The desktop flag includes the bit of plain fullscreen, so either mode counts as fullscreen
    // here.
    const bool fullscreen = (SDL_GetWindowFlags(m_Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(m_Window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

uint32_t SDLWindow::GetWindowID() const
{
    return SDL_GetWindowID(m_Window);
}

void SDLWindow::WindowFractionToFrame(float x, float y, float& frameX, float& frameY) const
{
    int width = 0, height = 0;
    SDL_GetWindowSize(m_Window, &width, &height);
    // The fractions become window coordinates first, 0.5 of a width of 800 being 400; SDL then
    // takes out the scaling and the letterbox offset.
    SDL_RenderWindowToLogical(m_Renderer, int(x * float(width)), int(y * float(height)), &frameX, &frameY);
}
