/*
 * Replays scripted touch and accelerometer events into the input code, frame by frame, and checks
 * what is visible after each frame. A timeline text is parsed and pumped into the fixture, which
 * forwards the events to UpdateTouches and AddAccelerationSample; AgeTouches then settles the
 * frame, and a FrameSeen snapshot is taken before the input manager resets. The touch state is
 * global and is reached through free functions, so it is initialised before use and shut down
 * after each test. Screen height, content scale and GUI events pass through file-level variables
 * that the service callbacks use.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Platform/InputTimelineSource.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GUI/NativeGUIEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What scripts and the GUI could see after one frame's ageing.
struct FrameSeen
{
    std::vector<Touch> touches;
    // Index b stands for the key code kMouseButtonKeyCode + b, the mouse buttons that touches
    // imitate.
    bool buttonHeld[3];
    bool button1Released;
    // Counts y from the bottom of the screen, as touch positions do; the positions inside
    // guiEvents count from the top.
    Vector2f mousePosition;
    std::vector<NativeGUIEvent> guiEvents;
    std::vector<AccelerationEvent> accelerations;
    Vector3f acceleration;
};

// The service callbacks capture nothing, so the running case hands them its scale, height and
// event list through these variables.
float s_ContentScale = 1.0F;
int s_ScreenHeight = 480;
std::vector<NativeGUIEvent> s_GUIEvents;

struct TouchCase
{
    const char* name;
    float contentScale;
    int screenHeight;
    // One event per line, starting with its time in seconds. A touch line goes on with finger id,
    // phase, x, y and tap count, in unscaled units with y from the top; an accel line carries
    // three axes.
    std::string timeline;
    int frames;
    // Run does not call this, so a test that inspects the frames itself can leave it null.
    std::function<void(const std::vector<FrameSeen>&)> check;
    // The screen's height from the second frame on, as after a turn of the screen; 0 keeps it.
    int turnedHeight = 0;
};

// The host as the shell runs it: before frame k (at k / 10 s) the due timeline
// events arrive, then the frame ages the touches and ends with the input manager's reset.
class TouchTimelineTest : public ::testing::Test, public HostInputReceiver
{
protected:
    void SetUp() override
    {
        SetManagerByIndex(kManagerInputManager, &m_Input);
        const TouchInputServices services = {[] { return s_ContentScale; }, [] { return s_ScreenHeight; }, nullptr,
            [](const NativeGUIEvent& event) { s_GUIEvents.push_back(event); }};
        SetTouchInputServices(&services);
    }

    void TearDown() override
    {
        // Input is shut down while its services and input manager are still installed; afterwards
        // both pointers are cleared, since m_Input dies with the fixture.
        ShutdownInput();
        SetTouchInputServices(nullptr);
        SetManagerByIndex(kManagerInputManager, nullptr);
    }

    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override { UpdateTouches(changed, all); }
    void HandleAcceleration(float x, float y, float z, double timestamp) override { AddAccelerationSample(x, y, z, timestamp); }
    // Orientation events are ignored here; a turn of the screen is imitated through turnedHeight.
    void HandleDeviceOrientation(int) override {}

    // Plays one case from a fresh input state and returns a snapshot per frame, so that checks can
    // compare frames after the whole timeline has run.
    std::vector<FrameSeen> Run(const TouchCase& c)
    {
        s_ContentScale = c.contentScale;
        s_ScreenHeight = c.screenHeight;
        s_GUIEvents.clear();
        // m_Input and the touch state outlive a single case within a test, so buttons and touches
        // of the previous case are cleared first.
        m_Input.ResetInputAxes();
        InitInput();
        InputTimeline timeline;
        std::string error;
        EXPECT_TRUE(timeline.Parse(c.timeline, c.name, error)) << error;
        InputTimelineSource source(timeline);
        std::vector<FrameSeen> frames;
        for (int k = 1; k <= c.frames; ++k)
        {
            // The height changes before the events of frame 2 arrive, so the whole of that frame
            // runs on the turned screen.
            if (k == 2 && c.turnedHeight != 0)
                s_ScreenHeight = c.turnedHeight;
            // Delivers what is due by the end of the frame's tenth of a second: an event at 0.12
            // arrives with frame 2. It has to precede AgeTouches, which works on the touches
            // received.
            source.Pump(k / 10.0, *this);
            AgeTouches();
            FrameSeen seen;
            Touch touch;
            // GetTouch returns false past the last touch, which ends the loop; the number found
            // must agree with GetTouchCount.
            for (int i = 0; GetTouch(i, touch); ++i)
                seen.touches.push_back(touch);
            EXPECT_EQ(int(seen.touches.size()), GetTouchCount());
            for (int b = 0; b < 3; ++b)
                seen.buttonHeld[b] = m_Input.GetKeyHeldOrDown(kMouseButtonKeyCode + b);
            // Has to be read before InputEndFrame, whose reset ends the frame's key-up state.
            seen.button1Released = m_Input.GetKeyUp(kMouseButtonKeyCode + 1);
            seen.mousePosition = m_Input.GetMousePosition();
            // The swap also leaves the shared list empty, so the next frame collects only its own
            // events.
            seen.guiEvents.swap(s_GUIEvents);
            seen.accelerations = GetAccelerationEvents();
            seen.acceleration = GetAcceleration();
            frames.push_back(seen);
            m_Input.InputEndFrame();
        }
        return frames;
    }

    InputManager m_Input{kMemBaseObject, kCreationModeNormal};
};

// Expects positions in pixels with y from the bottom, so a host y of 20 on a screen 480 high is
// 460 here.
void ExpectTouch(const Touch& touch, int fingerId, int phase, Vector2f position, Vector2f delta, int tapCount)
{
    EXPECT_EQ(touch.fingerId, fingerId);
    EXPECT_EQ(touch.phase, phase);
    EXPECT_FLOAT_EQ(touch.position.x, position.x);
    EXPECT_FLOAT_EQ(touch.position.y, position.y);
    EXPECT_FLOAT_EQ(touch.deltaPosition.x, delta.x);
    EXPECT_FLOAT_EQ(touch.deltaPosition.y, delta.y);
    EXPECT_EQ(touch.tapCount, tapCount);
}

// Puts down 17 fingers a millisecond apart, all within frame 1: id 7 begins at 0.007 with x 70.
// Finger 3 lifts in frame 2. In frame 3 a new finger 40 arrives, and finger 16, which came when
// all slots were taken, moves.
std::string Seventeen()
{
    std::string text;
    for (int id = 0; id < 17; ++id)
        text += "0.0" + std::to_string(id / 10) + std::to_string(id % 10) + " touch " + std::to_string(id) + " began " + std::to_string(10 * id) + " 5 1\n";
    return text + "0.15 touch 3 ended 30 5 1\n0.25 touch 40 began 1 1 1\n0.26 touch 16 moved 160 6 1\n";
}
}

TEST_F(TouchTimelineTest, TimelineCases)
{
    const Vector2f none(0.0F, 0.0F);
    const TouchCase cases[] = {
        {"tap between frames", 1.0F, 480, "0.01 touch 1 began 10 20 1\n0.02 touch 1 ended 10 20 1\n", 3,
            [&](const std::vector<FrameSeen>& f) {
                ASSERT_EQ(f[0].touches.size(), 1u);
                ExpectTouch(f[0].touches[0], 0, kHostTouchBegan, Vector2f(10, 460), none, 1);
                ASSERT_EQ(f[1].touches.size(), 1u);
                // Both events arrived in frame 1. The end is held back a frame, so that a quick
                // tap is seen as begun and then as ended.
                ExpectTouch(f[1].touches[0], 0, kHostTouchEnded, Vector2f(10, 460), none, 1);
                EXPECT_TRUE(f[2].touches.empty());
            }},
        {"silent finger is stationary with its last delta time", 1.0F, 480, "0.05 touch 1 began 10 10 1\n0.15 touch 1 moved 15 10 1\n", 3,
            [&](const std::vector<FrameSeen>& f) {
                ExpectTouch(f[1].touches.at(0), 0, kHostTouchMoved, Vector2f(15, 470), Vector2f(5, 0), 1);
                // The time between the finger's events, 0.15 - 0.05, not the length of the frame.
                // It is kept in frame 3, where the finger sends nothing.
                EXPECT_NEAR(f[1].touches[0].deltaTime, 0.1F, 1e-6);
                ExpectTouch(f[2].touches.at(0), 0, kHostTouchStationary, Vector2f(15, 470), none, 1);
                EXPECT_NEAR(f[2].touches[0].deltaTime, 0.1F, 1e-6);
            }},
        {"two moves in a frame are summed", 1.0F, 480, "0.05 touch 1 began 10 10 1\n0.12 touch 1 moved 13 10 1\n0.17 touch 1 moved 20 14 1\n", 2,
            [&](const std::vector<FrameSeen>& f) {
                // The steps are 3 and 7 in x, together 10. In y the host moves from 10 to 14,
                // which is downwards and so gives -4. The time is the sum as well: 0.17 - 0.05 =
                // 0.12.
                ExpectTouch(f[1].touches.at(0), 0, kHostTouchMoved, Vector2f(20, 466), Vector2f(10, -4), 1);
                EXPECT_NEAR(f[1].touches[0].deltaTime, 0.12F, 1e-6);
            }},
        {"moved after stationary is moved, stationary after moved stays moved", 1.0F, 480,
            "0.05 touch 1 began 10 10 1\n0.12 touch 1 stationary 10 10 1\n0.14 touch 1 moved 12 10 1\n"
            "0.22 touch 1 moved 14 10 1\n0.24 touch 1 stationary 14 10 1\n",
            3,
            [&](const std::vector<FrameSeen>& f) {
                EXPECT_EQ(f[1].touches.at(0).phase, kHostTouchMoved);
                EXPECT_EQ(f[2].touches.at(0).phase, kHostTouchMoved);
                // Only this frame's movement counts, 14 - 12; the stationary event after it resets
                // neither phase nor delta.
                EXPECT_FLOAT_EQ(f[2].touches[0].deltaPosition.x, 2.0F);
            }},
        {"content scale 2 on a screen 960 high", 2.0F, 960, "0.01 touch 1 began 10 0 1\n", 1,
            [&](const std::vector<FrameSeen>& f) { ExpectTouch(f[0].touches.at(0), 0, kHostTouchBegan, Vector2f(20, 960), none, 1); }},
        {"17 fingers: the 17th is ignored and the lowest free slot is reused", 1.0F, 480, Seventeen(), 3,
            [&](const std::vector<FrameSeen>& f) {
                ASSERT_EQ(f[0].touches.size(), 16u);
                for (int i = 0; i < 16; ++i)
                {
                    EXPECT_EQ(f[0].touches[i].fingerId, i);
                    EXPECT_FLOAT_EQ(f[0].touches[i].position.x, 10.0F * i);
                }
                // The slot is still occupied in the frame that reports the end, and becomes free
                // for the frame after.
                EXPECT_EQ(f[1].touches.at(3).phase, kHostTouchEnded);
                ASSERT_EQ(f[2].touches.size(), 16u);
                // Finger 40 takes slot 3, and fingerId names the slot, not the host's id.
                ExpectTouch(f[2].touches[3], 3, kHostTouchBegan, Vector2f(1, 479), none, 1);
                EXPECT_FLOAT_EQ(f[2].touches[15].position.x, 150.0F) << "the 17th finger's move finds no slot";
            }},
        {"two fingers, one lifts", 1.0F, 480, "0.01 touch 1 began 100 100 1\n0.02 touch 2 began 200 300 2\n0.12 touch 2 ended 200 300 2\n", 3,
            [&](const std::vector<FrameSeen>& f) {
                // The number of fingers down decides the buttons: two fingers hold buttons 0 and
                // 1, whichever finger came first.
                EXPECT_TRUE(f[0].buttonHeld[0]);
                EXPECT_TRUE(f[0].buttonHeld[1]);
                EXPECT_FALSE(f[0].buttonHeld[2]);
                // The mouse is the mean of the touches: x (100 + 200) / 2 = 150, y (380 + 180) / 2
                // = 280.
                EXPECT_EQ(f[0].mousePosition, Vector2f(150, 280));
                EXPECT_TRUE(f[1].buttonHeld[0]);
                EXPECT_FALSE(f[1].buttonHeld[1]);
                EXPECT_TRUE(f[1].button1Released);
                EXPECT_EQ(f[1].mousePosition, Vector2f(150, 280)) << "the ended touch still counts in its frame";
                EXPECT_EQ(f[2].mousePosition, Vector2f(100, 380));
                // Frame 1: a drag with button 1 (both held), then both buttons go down; GUI y counts from the top.
                ASSERT_EQ(f[0].guiEvents.size(), 3u);
                EXPECT_EQ(f[0].guiEvents[0].type, NativeGUIEvent::kMouseDrag);
                EXPECT_EQ(f[0].guiEvents[0].button, 1);
                // The same point counted from the top: 480 - 280 = 200.
                EXPECT_EQ(f[0].guiEvents[0].mousePosition, Vector2f(150, 200));
                EXPECT_EQ(f[0].guiEvents[0].clickCount, 2);
                EXPECT_EQ(f[0].guiEvents[0].pressure, 1.0F);
                EXPECT_EQ(f[0].guiEvents[1].type, NativeGUIEvent::kMouseDown);
                EXPECT_EQ(f[0].guiEvents[1].button, 0);
                EXPECT_EQ(f[0].guiEvents[2].type, NativeGUIEvent::kMouseDown);
                EXPECT_EQ(f[0].guiEvents[2].button, 1);
                ASSERT_EQ(f[1].guiEvents.size(), 1u);
                EXPECT_EQ(f[1].guiEvents[0].type, NativeGUIEvent::kMouseUp);
                EXPECT_EQ(f[1].guiEvents[0].button, 1);
                ASSERT_EQ(f[2].guiEvents.size(), 1u);
                // The remaining finger did not move, but the mean jumps from (150, 280) to (100,
                // 380) once the ended touch is gone, and that counts as a drag.
                EXPECT_EQ(f[2].guiEvents[0].type, NativeGUIEvent::kMouseDrag);
                EXPECT_EQ(f[2].guiEvents[0].button, 0);
            }},
        {"no touches: the mouse stays and nothing moves", 1.0F, 480, "0.01 touch 1 began 30 40 1\n0.12 touch 1 ended 30 40 1\n", 4,
            [&](const std::vector<FrameSeen>& f) {
                // The lift happens where the finger went down, so the button's release comes
                // without a drag.
                ASSERT_EQ(f[1].guiEvents.size(), 1u);
                EXPECT_EQ(f[1].guiEvents[0].type, NativeGUIEvent::kMouseUp);
                EXPECT_FALSE(f[1].buttonHeld[0]);
                for (int k = 2; k < 4; ++k)
                {
                    EXPECT_TRUE(f[k].touches.empty());
                    EXPECT_TRUE(f[k].guiEvents.empty()) << k;
                    EXPECT_EQ(f[k].mousePosition, Vector2f(30, 440));
                }
            }},
        {"a first touch at the bottom left finds the mouse already there", 1.0F, 480, "0.01 touch 1 began 0 480 1\n", 1,
            [&](const std::vector<FrameSeen>& f) {
                // The touch maps to (0, 0), where the mouse starts. With no movement there is no
                // drag before the button press, unlike in the cases that begin elsewhere.
                ASSERT_EQ(f[0].guiEvents.size(), 1u);
                EXPECT_EQ(f[0].guiEvents[0].type, NativeGUIEvent::kMouseDown);
                EXPECT_EQ(f[0].guiEvents[0].mousePosition, Vector2f(0, 480));
            }},
        // Portrait 640 x 960 turning to landscape 960 x 640 after the first frame.
        {"a tap whose end waits for the next frame stays in place when the screen turns", 2.0F, 960, "0.01 touch 1 began 100 100 1\n0.02 touch 1 ended 100 100 1\n", 2,
            [&](const std::vector<FrameSeen>& f) {
                ASSERT_EQ(f[0].guiEvents.size(), 2u);
                EXPECT_EQ(f[0].guiEvents[1].type, NativeGUIEvent::kMouseDown);
                EXPECT_EQ(f[0].guiEvents[1].mousePosition, Vector2f(200, 200));
                // The host point scales to 200 from the top, so on the turned screen y is 640 -
                // 200 = 440; the old height would have given 760.
                ExpectTouch(f[1].touches.at(0), 0, kHostTouchEnded, Vector2f(200, 440), none, 1);
                ASSERT_EQ(f[1].guiEvents.size(), 1u) << "the turn alone moves nothing";
                EXPECT_EQ(f[1].guiEvents[0].type, NativeGUIEvent::kMouseUp);
                // 640 - 440 is again 200 from the top, so press and release share one GUI position
                // and no drag comes between them.
                EXPECT_EQ(f[1].guiEvents[0].mousePosition, Vector2f(200, 200));
            },
            640},
        {"a finger held still while the screen turns is read on the turned screen", 2.0F, 960, "0.01 touch 1 began 100 100 1\n", 2,
            [&](const std::vector<FrameSeen>& f) {
                // No event arrives in frame 2, yet y moves from 760 to 440 with the new height,
                // while the delta stays zero.
                ExpectTouch(f[1].touches.at(0), 0, kHostTouchStationary, Vector2f(200, 440), none, 1);
                EXPECT_EQ(f[1].mousePosition, Vector2f(200, 440));
                EXPECT_TRUE(f[1].guiEvents.empty()) << "the turn alone moves nothing";
            },
            640},
        {"accelerometer samples by input frame", 1.0F, 480, "0.01 accel 0 0 -1\n0.03 accel 0.1 0 -1\n0.13 accel 0.2 0 -1\n", 3,
            [&](const std::vector<FrameSeen>& f) {
                ASSERT_EQ(f[0].accelerations.size(), 2u);
                EXPECT_EQ(f[0].accelerations[0].deltaTime, 0.0F) << "the first sample has no interval";
                // The interval comes from the sample times, 0.03 - 0.01.
                EXPECT_NEAR(f[0].accelerations[1].deltaTime, 0.02F, 1e-6);
                // With several samples in a frame, the latest one is the current acceleration.
                EXPECT_EQ(f[0].acceleration, Vector3f(0.1F, 0.0F, -1.0F));
                ASSERT_EQ(f[1].accelerations.size(), 1u) << "a new input frame starts a new list";
                // Intervals run on across frames: 0.13 - 0.03, although the earlier sample belongs
                // to the previous list.
                EXPECT_NEAR(f[1].accelerations[0].deltaTime, 0.1F, 1e-6);
                EXPECT_EQ(f[1].acceleration, Vector3f(0.2F, 0.0F, -1.0F));
                EXPECT_EQ(f[2].accelerations.size(), 1u) << "the list waits for the next sample";
            }},
    };
    for (const TouchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.check(Run(c));
    }
}

TEST_F(TouchTimelineTest, StaleTouchIsCancelledForOneFrameAndReportedOnce)
{
    // Has to exist before Run, so that it catches what is logged while the timeline plays.
    LogCapture log;
    // Finger 1 vanishes at 0.12 without an ended event. Two moves of finger 2 follow in the same
    // frame, so a report repeated for each update would show up as a second log entry.
    const TouchCase c = {"stale", 1.0F, 480, "0.01 touch 1 began 10 10 1\n0.02 touch 2 began 20 20 1\n0.12 drop 1\n0.13 touch 2 moved 25 20 1\n"
        "0.14 touch 2 moved 26 20 1\n", 4, nullptr};
    const std::vector<FrameSeen> f = Run(c);
    ASSERT_EQ(f[1].touches.size(), 2u);
    ExpectTouch(f[1].touches[0], 0, kHostTouchCancelled, Vector2f(10, 470), Vector2f(0, 0), 1);
    EXPECT_EQ(f[1].touches[1].phase, kHostTouchMoved);
    EXPECT_FALSE(f[1].buttonHeld[1]) << "a cancelled touch is no longer down";
    ASSERT_EQ(f[2].touches.size(), 1u);
    // The list closes up while slots do not: finger 2 is now at index 0 but keeps fingerId 1.
    EXPECT_EQ(f[2].touches[0].fingerId, 1);

    const std::vector<LoggedEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Stale touch detected!");
    EXPECT_EQ(entries[0].file, "PlatformDependent/iPhonePlayer/iPhoneInputImpl");
    EXPECT_EQ(entries[0].line, 238);
    EXPECT_EQ(entries[0].mode, 1);
}

TEST_F(TouchTimelineTest, TouchWithoutBeginTakesASlotAndOutOfRangeIndexFails)
{
    // Calls the input functions directly, without a timeline, to hand over a touch that never
    // began.
    InitInput();
    const HostTouch touch = {7, kHostTouchMoved, {5, 5}, {4, 5}, 1.0, 1};
    UpdateTouches(std::span<const HostTouch>(&touch, 1), std::span<const HostTouch>(&touch, 1));
    AgeTouches();
    Touch seen;
    ASSERT_TRUE(GetTouch(0, seen));
    EXPECT_EQ(seen.phase, kHostTouchMoved);
    // With no earlier event to compare against, the movement comes from the two positions in the
    // host touch itself: 5 - 4 = 1 in x and 0 in y.
    EXPECT_EQ(seen.deltaPosition, Vector2f(1, 0));
    // An index just past the end and a negative one both return false.
    EXPECT_FALSE(GetTouch(1, seen));
    EXPECT_FALSE(GetTouch(-1, seen));
    EXPECT_EQ(GetActiveTouchCount(), 1);
}
