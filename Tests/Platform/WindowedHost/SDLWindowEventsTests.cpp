/*
 * Checks how SDL events turn into touches, delegate calls and tilt. The fixture opens a real
 * window on a virtual X server of its own for each test, and the Push helpers put hand-made events
 * into SDL's queue. Nothing reaches the recorders until Pump drains that queue, so what is pushed
 * between two Pump calls is handled as one batch. The tests then compare the recorded lists, or
 * sample the acceleration, with values worked out from the window's size and the content scale.
 */
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <cstdlib>
#include <vector>
#include "Platform/HostApplication.h"
#include "Platform/SDLWindow.h"
#include "Platform/SDLWindowEvents.h"
#include "Tests/Platform/WindowedHost/WindowedHostSupport.h"

// The window's event translation in process, on a virtual X server: events are pushed
// into SDL's queue and a virtual pad is plugged in and out.
namespace
{
// At 2 pixels to the point, the 960 x 640 window is a view of 480 x 320 points.
const float kContentScale = 2.0F;
const int kWidth = 960, kHeight = 640;

class RecordingReceiver : public HostInputReceiver
{
public:
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
    {
        // The spans are views of memory owned elsewhere, so the touches are copied to outlast the
        // call. One entry is one delivered event, which lets a test count events as well as
        // touches.
        events.push_back({changed.begin(), changed.end()});
    }
    void HandleAcceleration(float, float, float, double) override {}
    void HandleDeviceOrientation(int) override {}

    std::vector<std::vector<HostTouch>> events;
};

class RecordingDelegate : public HostApplicationDelegate
{
public:
    void DidFinishLaunching() override {}
    void DidBecomeActive() override { calls.push_back("active"); }
    void WillResignActive() override { calls.push_back("resign"); }

    std::vector<std::string> calls;
};

class SDLWindowEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Display.Start(1280, 1024, error)) << error;
        // SDL's X11 driver finds its server through DISPLAY, so this has to come before the window
        // is opened.
        setenv("DISPLAY", m_Display.GetName().c_str(), 1);
        m_Window = SDLWindow::Open("Corvid", kWidth, kHeight, error);
        ASSERT_NE(m_Window, nullptr) << error;
        const std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 128);
        m_Window->ShowFrame(kWidth, kHeight, frame.data());
        m_Events = std::make_unique<SDLWindowEvents>(*m_Window, [] { return kContentScale; });
        HostResetForTests();
    }

    void TearDown() override
    {
        // The translator was built on a reference to the window, so it goes first. The X server is
        // still running here, as m_Display stops it only when the fixture itself is destroyed.
        m_Events.reset();
        m_Window.reset();
        unsetenv("DISPLAY");
        HostResetForTests();
    }

    void Pump() { m_Events->Pump(1.0, m_Receiver, m_Delegate); }

    void PushButton(Uint32 type, int x, int y)
    {
        SDL_Event event;
        // The union starts zeroed, so the fields not set below have a known value. SDL_PushEvent
        // copies the event, so a local is enough.
        SDL_zero(event);
        event.type = type;
        event.button.windowID = m_Window->GetWindowID();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    void PushMotion(int x, int y)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = m_Window->GetWindowID();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = m_Window->GetWindowID();
        // Only the scancode is filled in; keysym.sym stays 0, so a test built on this helper
        // reaches only code that goes by scancode.
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }

    VirtualDisplay m_Display;
    std::unique_ptr<SDLWindow> m_Window;
    std::unique_ptr<SDLWindowEvents> m_Events;
    RecordingReceiver m_Receiver;
    RecordingDelegate m_Delegate;
};
}

// With Ctrl held the press is two fingers, the second mirrored about the window's centre;
// many moves in one pump are one moved event; positions are in points of the view.
TEST_F(SDLWindowEventsTest, CtrlPressMirrorsASecondFingerAndMovesCoalesce)
{
    // Moves what the X server has already sent into SDL's queue, ahead of the events pushed below.
    SDL_PumpEvents();
    m_Receiver.events.clear();
    // Set by hand because a pushed event doesn't change SDL's modifier state. It must still hold
    // during Pump, which is when the press is translated.
    SDL_SetModState(KMOD_LCTRL);
    PushButton(SDL_MOUSEBUTTONDOWN, 100, 60);
    PushMotion(110, 70);
    PushMotion(120, 80);
    PushMotion(140, 90);
    Pump();
    // Ctrl is up before the button is, yet the end is still expected for two touches: the second
    // finger lasts as long as the press, not the key.
    SDL_SetModState(KMOD_NONE);
    PushButton(SDL_MOUSEBUTTONUP, 140, 90);
    Pump();
    ASSERT_EQ(m_Receiver.events.size(), 3u);
    ASSERT_EQ(m_Receiver.events[0].size(), 2u);
    const HostTouch& finger = m_Receiver.events[0][0];
    const HostTouch& mirror = m_Receiver.events[0][1];
    EXPECT_EQ(finger.phase, kHostTouchBegan);
    EXPECT_DOUBLE_EQ(finger.location.x, 50);
    EXPECT_DOUBLE_EQ(finger.location.y, 30);
    // The mirror of (50, 30) in the 480 x 320 view is (480 - 50, 320 - 30) = (430, 290).
    EXPECT_DOUBLE_EQ(mirror.location.x, kWidth / kContentScale - 50);
    EXPECT_DOUBLE_EQ(mirror.location.y, kHeight / kContentScale - 30);
    ASSERT_EQ(m_Receiver.events[1].size(), 2u);
    EXPECT_EQ(m_Receiver.events[1][0].phase, kHostTouchMoved);
    // The merged move runs from the press at 100 / 2 = 50 to the last motion at 140 / 2 = 70; the
    // stops at 110 and 120 leave no event of their own.
    EXPECT_DOUBLE_EQ(m_Receiver.events[1][0].previousLocation.x, 50);
    EXPECT_DOUBLE_EQ(m_Receiver.events[1][0].location.x, 70);
    EXPECT_DOUBLE_EQ(m_Receiver.events[1][1].location.x, kWidth / kContentScale - 70);
    ASSERT_EQ(m_Receiver.events[2].size(), 2u);
    EXPECT_EQ(m_Receiver.events[2][0].phase, kHostTouchEnded);
}

// Escape resigns active and, pressed again, becomes active; closing asks to terminate.
TEST_F(SDLWindowEventsTest, EscapeTogglesActivityAndQuitTerminates)
{
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Pump();
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Pump();
    // Three key events give two calls: each press toggles, and the release between them adds
    // nothing.
    EXPECT_EQ(m_Delegate.calls, (std::vector<std::string>{"resign", "active"}));
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Pump();
    // The run loop ends at once: no frame runs after the request.
    struct NoFrames : HostApplicationDelegate
    {
        void DidFinishLaunching() override {}
    } delegate;
    HostRunOptions run;
    run.framesToRun = 5;
    run.events = m_Events.get();
    // Queued again for the run loop to find, as the Pump above has dealt with the first one. With
    // framesToRun at 5, a count of 0 shows that the quit ended the run and not the frame limit.
    SDL_PushEvent(&quit);
    EXPECT_EQ(HostApplicationMain(delegate, run), 0);
    EXPECT_EQ(HostGetFrameCount(), 0);
}

// A pad's stick tilts the device straight; pulled out mid-race, the device is level.
TEST_F(SDLWindowEventsTest, APadUnpluggedMidRaceLeavesTheDeviceLevel)
{
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    // Lets the translator see that the pad was added before its stick moves.
    Pump();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768 / 2);
    // Virtual axis values take effect at the next joystick update, which also queues the axis
    // events that Pump reads.
    SDL_JoystickUpdate();
    Pump();
    float a[3] = {};
    m_Events->SampleAcceleration(1.0 / 60.0, a);
    // Full right is 1 x 0.6. SDL's y axis is negative upwards, so half way up, -16384, comes out
    // as +0.5 x 0.6 = 0.3. The tolerance covers the uneven axis range of -32768 to 32767.
    EXPECT_NEAR(a[0], 0.6F, 1e-4F);
    EXPECT_NEAR(a[1], 0.3F, 1e-4F);
    SDL_JoystickClose(stick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    Pump();
    m_Events->SampleAcceleration(1.0 / 60.0, a);
    EXPECT_EQ(a[0], 0.0F);
    EXPECT_EQ(a[1], 0.0F);
    EXPECT_FLOAT_EQ(a[2], -1.0F);
}
