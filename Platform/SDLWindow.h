#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Platform/HostApplication.h"
#include "Platform/PlatformGLContext.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// The player's window on a desktop: presented frames are drawn into it through a GL ES
// 2.0 context of SDL's EGL, vsync'd, scaled to fit with letterboxing when the window is
// resized or made fullscreen; the frame itself keeps its size. The window takes the
// first frame's size and shows from then on. Its presents pace the display link.
class SDLWindow : public PlatformFrameSink, public HostFrameTiming
{
public:
    // Null with one line of reason in error: no display, or a display without GL ES.
    static std::unique_ptr<SDLWindow> Open(const std::string& title, int width, int height, std::string& error);
    ~SDLWindow() override;
    SDLWindow(const SDLWindow&) = delete;
    SDLWindow& operator=(const SDLWindow&) = delete;

    void ShowFrame(int width, int height, const uint8_t* pixels) override;
    // Draws the last frame again (the window was uncovered or resized); the engine's
    // context stays current.
    void Redraw();
    void ToggleFullscreen();

    double GetRefreshPeriod() const override;
    uint64_t GetPresentCount() const override { return m_PresentCount; }
    double GetLastPresentTime() const override { return m_LastPresentTime; }

    uint32_t GetWindowID() const;
    // The frame's size in pixels (0 before the first).
    int GetFrameWidth() const { return m_FrameWidth; }
    int GetFrameHeight() const { return m_FrameHeight; }
    // A point of the window, fractions of its size from the top left, in frame pixels
    // (outside the frame in the letterbox).
    void WindowFractionToFrame(float x, float y, float& frameX, float& frameY) const;

private:
    SDLWindow() = default;
    void DrawLastFrame();

    SDL_Window* m_Window = nullptr;
    SDL_Renderer* m_Renderer = nullptr;
    SDL_Texture* m_Texture = nullptr;
    int m_FrameWidth = 0;
    int m_FrameHeight = 0;
    bool m_Shown = false;
    uint64_t m_PresentCount = 0;
    double m_LastPresentTime = 0.0;
};
