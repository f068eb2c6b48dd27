/*
 * Turns SDL's event queue into touches, tilt and application calls. Pump drains the queue once per
 * call: keys and pad movement set the tilt in m_Input, the mouse and fingers become touches there
 * under separate keys, and the collected touches are handed to the receiver at the end. Positions
 * go from frame pixels to view points through ToView. One pad at most is open at a time, and
 * m_PadInstance tells its events from those of others.
 */
#include "Platform/SDLWindowEvents.h"
#include <SDL2/SDL.h>
#include "Platform/SDLWindow.h"

namespace
{
    // Keys tell touches held at the same time apart: the mouse has one, and its mirrored twin
    // another.
    const uint64_t kPointerKey = 0;
    const uint64_t kMirrorKey = 1;
    // Touch screen fingers come after the pointer's two.
    const uint64_t kFirstFingerKey = 2;
    // The largest positive value of an SDL axis, so a stick pushed fully that way gives 1.
    const float kStickRange = 32767.0F;
}

SDLWindowEvents::SDLWindowEvents(SDLWindow& window, std::function<float()> contentScale)
    : m_Window(window), m_ContentScale(std::move(contentScale))
{
    // A pad is optional: without the subsystem the keys still tilt.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        for (int i = 0; i < SDL_NumJoysticks() && m_Pad == nullptr; ++i)
            OpenPad(i);
}

SDLWindowEvents::~SDLWindowEvents()
{
    ClosePad();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

HostPoint SDLWindowEvents::ToView(float frameX, float frameY) const
{
    // Asked for at each call, so a changed scale takes effect at once. At a scale of 2 the frame
    // pixel 640 is the view point 320; a scale of 0 or less is taken as 1 to avoid a bad division.
    const float scale = m_ContentScale();
    const double perPoint = scale > 0.0F ? double(scale) : 1.0;
    return {double(frameX) / perPoint, double(frameY) / perPoint};
}

HostPoint SDLWindowEvents::Mirrored(HostPoint at) const
{
    // Reflects the point through the middle of the view: in a view of 320 by 480, (100, 50)
    // becomes (220, 430). Two such touches can pinch or turn with one mouse.
    const HostPoint size = ToView(float(m_Window.GetFrameWidth()), float(m_Window.GetFrameHeight()));
    return {size.x - at.x, size.y - at.y};
}

void SDLWindowEvents::OpenPad(int index)
{
    if (!SDL_IsGameController(index))
        return;
    m_Pad = SDL_GameControllerOpen(index);
    if (m_Pad == nullptr)
        return;
    // The index only counts the devices present now, while later axis and removal events carry the
    // instance ID, so that is what is kept.
    m_PadInstance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_Pad));
    m_Input.SetPadConnected(true);
}

void SDLWindowEvents::ClosePad()
{
    // Lets the destructor call this whether or not a pad was opened.
    if (m_Pad == nullptr)
        return;
    SDL_GameControllerClose(m_Pad);
    m_Pad = nullptr;
    m_PadInstance = -1;
    m_Input.SetPadConnected(false);
}

void SDLWindowEvents::HandlePointer(const SDL_Event& event, double now)
{
    switch (event.type)
    {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        // Touch screens report their own fingers; the copies as mouse events are dropped.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
            return;
        const HostPoint at = ToView(float(event.button.x), float(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
        {
            m_Input.Press(kPointerKey, at, now);
            // Ctrl matters only at the moment of the press; letting go of it during a drag doesn't
            // end the second touch.
            if ((SDL_GetModState() & KMOD_CTRL) != 0)
                m_Input.Press(kMirrorKey, Mirrored(at), now);
        }
        else
        {
            m_Input.Release(kPointerKey, at, now);
            // Released without looking at Ctrl, so that the second touch can't stay down after the
            // button is up.
            m_Input.Release(kMirrorKey, Mirrored(at), now);
        }
        return;
    }
    case SDL_MOUSEMOTION:
    {
        if (event.motion.which == SDL_TOUCH_MOUSEID)
            return;
        const HostPoint at = ToView(float(event.motion.x), float(event.motion.y));
        m_Input.Move(kPointerKey, at, now);
        m_Input.Move(kMirrorKey, Mirrored(at), now);
        return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        float frameX = 0.0F, frameY = 0.0F;
        m_Window.WindowFractionToFrame(event.tfinger.x, event.tfinger.y, frameX, frameY);
        const HostPoint at = ToView(frameX, frameY);
        // Finger 0 gets key 2, finger 1 key 3, clear of the mouse's two.
        const uint64_t key = kFirstFingerKey + uint64_t(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN)
            m_Input.Press(key, at, now);
        else if (event.type == SDL_FINGERMOTION)
            m_Input.Move(key, at, now);
        else
            m_Input.Release(key, at, now);
        return;
    }
    }
}

void SDLWindowEvents::HandleKey(const SDL_Event& event, HostApplicationDelegate& delegate)
{
    const bool down = event.type == SDL_KEYDOWN;
    // Scancodes name places on the keyboard, so the W, A, S and D keys keep their layout on
    // keyboards with other letters there.
    switch (event.key.keysym.scancode)
    {
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_A: m_Input.SetTiltKey(kWindowTiltLeft, down); return;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_D: m_Input.SetTiltKey(kWindowTiltRight, down); return;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_W: m_Input.SetTiltKey(kWindowTiltUp, down); return;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_S: m_Input.SetTiltKey(kWindowTiltDown, down); return;
    case SDL_SCANCODE_ESCAPE:
        // Acts on the first press alone; the repeats of a held key would otherwise switch between
        // paused and active over and over.
        if (!down || event.key.repeat != 0)
            return;
        m_Resigned = !m_Resigned;
        if (m_Resigned)
            delegate.WillResignActive();
        else
            delegate.DidBecomeActive();
        return;
    case SDL_SCANCODE_F11:
        if (down && event.key.repeat == 0)
            m_Window.ToggleFullscreen();
        return;
    default: return;
    }
}

void SDLWindowEvents::Pump(double now, HostInputReceiver& receiver, HostApplicationDelegate& delegate)
{
    SDL_Event event;
    // Collected over the whole queue, so a burst of resize events costs one redraw.
    bool redraw = false;
    while (SDL_PollEvent(&event) != 0)
    {
        switch (event.type)
        {
        case SDL_QUIT: HostRequestTermination(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                HostRequestTermination();
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                m_Input.CancelAll(now);
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                redraw = true;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: HandleKey(event, delegate); break;
        case SDL_CONTROLLERDEVICEADDED:
            // SDL also announces pads that were there from the start, and the constructor may have
            // opened one already.
            if (m_Pad == nullptr)
                OpenPad(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Another pad's removal leaves the open one alone. After this a pad has to be
            // announced anew to be opened, even if a second one is still plugged in.
            if (event.cdevice.which == m_PadInstance)
                ClosePad();
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Both axes are read on a change of either, since SetStick takes the pair. SDL's
            // vertical axis grows downwards, hence the minus sign: pushing up gives a positive
            // value.
            if (event.caxis.which == m_PadInstance && m_Pad != nullptr)
                m_Input.SetStick(float(SDL_GameControllerGetAxis(m_Pad, SDL_CONTROLLER_AXIS_LEFTX)) / kStickRange,
                    -float(SDL_GameControllerGetAxis(m_Pad, SDL_CONTROLLER_AXIS_LEFTY)) / kStickRange);
            break;
        default: HandlePointer(event, now); break;
        }
    }
    // Comes after the loop, so the receiver gets the touches of all the events drained in this
    // call, including those cancelled by a lost focus.
    m_Input.FlushTouches(receiver);
    if (redraw)
        m_Window.Redraw();
}
