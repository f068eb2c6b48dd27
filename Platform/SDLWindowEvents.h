#pragma once
#include <functional>
#include "Platform/HostApplication.h"
#include "Platform/WindowInput.h"

class SDLWindow;
struct _SDL_GameController;

// The window's events as the device's: the left button is a finger (Ctrl adds one
// mirrored about the centre), touch screens give theirs, arrows or WASD and a pad's
// left stick tilt the device, Escape resigns and resumes being active, F11 toggles
// fullscreen and closing the window terminates the application.
class SDLWindowEvents : public HostEventSource
{
public:
    // Pixels of the frame per point of the view.
    SDLWindowEvents(SDLWindow& window, std::function<float()> contentScale);
    ~SDLWindowEvents() override;
    SDLWindowEvents(const SDLWindowEvents&) = delete;
    SDLWindowEvents& operator=(const SDLWindowEvents&) = delete;

    void Pump(double now, HostInputReceiver& receiver, HostApplicationDelegate& delegate) override;
    void SampleAcceleration(double interval, float acceleration[3]) override { m_Input.SampleAcceleration(interval, acceleration); }
    WindowInput& GetInput() { return m_Input; }

private:
    // A point of the frame in pixels, in points of the view.
    HostPoint ToView(float frameX, float frameY) const;
    HostPoint Mirrored(HostPoint at) const;
    void HandlePointer(const union SDL_Event& event, double now);
    void HandleKey(const union SDL_Event& event, HostApplicationDelegate& delegate);
    void OpenPad(int index);
    void ClosePad();

    SDLWindow& m_Window;
    std::function<float()> m_ContentScale;
    WindowInput m_Input;
    _SDL_GameController* m_Pad = nullptr;
    int m_PadInstance = -1;
    bool m_Resigned = false;
};
