#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Platform/PlayerOptions.h"
#include "Platform/WindowInput.h"

namespace
{
struct Delivered
{
    std::vector<HostTouch> changed;
    std::vector<HostTouch> all;
};

class RecordingReceiver : public HostInputReceiver
{
public:
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
    {
        events.push_back({{changed.begin(), changed.end()}, {all.begin(), all.end()}});
    }
    void HandleAcceleration(float, float, float, double) override {}
    void HandleDeviceOrientation(int) override {}

    std::vector<Delivered> events;
};

const uint64_t kPointer = 0;
const uint64_t kMirror = 1;
const double kSample = 1.0 / 60.0;

// The easing law the keys follow: after n samples held from level, the tilt has come
// 1 - e^(-rate * n * interval) of the way to its target.
float EasedTilt(float target, float rate, int samples)
{
    return target * float(1.0 - std::exp(-double(rate) * kSample * samples));
}
}

// Moves faster than frames merge into one event from where the first began; the begin
// and the end around them are kept, so no phase is lost.
TEST(WindowInput, MovesBetweenFlushesMergeWhilePhasesSurvive)
{
    WindowInput input;
    RecordingReceiver receiver;
    input.Press(kPointer, {10, 20}, 1.0);
    input.Move(kPointer, {12, 25}, 1.001);
    input.Move(kPointer, {15, 30}, 1.002);
    input.Release(kPointer, {15, 30}, 1.003);
    input.FlushTouches(receiver);
    ASSERT_EQ(receiver.events.size(), 3u);
    const HostTouchPhase phases[3] = {kHostTouchBegan, kHostTouchMoved, kHostTouchEnded};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(receiver.events[i].changed.size(), 1u);
        EXPECT_EQ(receiver.events[i].changed[0].phase, phases[i]);
        EXPECT_EQ(receiver.events[i].changed[0].identity, receiver.events[0].changed[0].identity);
    }
    const HostTouch& moved = receiver.events[1].changed[0];
    EXPECT_EQ(moved.previousLocation.x, 10);
    EXPECT_EQ(moved.previousLocation.y, 20);
    EXPECT_EQ(moved.location.x, 15);
    EXPECT_EQ(moved.location.y, 30);
    // The full set holds the touch until its end was delivered.
    EXPECT_EQ(receiver.events[2].all.size(), 1u);
    receiver.events.clear();
    input.FlushTouches(receiver);
    EXPECT_TRUE(receiver.events.empty());
}

// Two touches pressed together begin in one event and move in one; a new press after an
// end is a new finger.
TEST(WindowInput, TouchesOfOneGestureShareEventsAndFullSets)
{
    WindowInput input;
    RecordingReceiver receiver;
    input.Press(kPointer, {100, 100}, 0.0);
    input.Press(kMirror, {380, 220}, 0.0);
    input.FlushTouches(receiver);
    input.Move(kPointer, {110, 100}, 0.1);
    input.Move(kMirror, {370, 220}, 0.1);
    input.FlushTouches(receiver);
    ASSERT_EQ(receiver.events.size(), 2u);
    for (const Delivered& event : receiver.events)
    {
        EXPECT_EQ(event.changed.size(), 2u);
        EXPECT_EQ(event.all.size(), 2u);
    }
    const uint64_t first = receiver.events[0].changed[0].identity;
    input.Release(kPointer, {110, 100}, 0.2);
    input.Release(kMirror, {370, 220}, 0.2);
    input.Press(kPointer, {5, 5}, 0.3);
    receiver.events.clear();
    input.FlushTouches(receiver);
    ASSERT_EQ(receiver.events.size(), 2u);
    EXPECT_EQ(receiver.events[0].changed[0].phase, kHostTouchEnded);
    EXPECT_EQ(receiver.events[1].changed[0].phase, kHostTouchBegan);
    EXPECT_NE(receiver.events[1].changed[0].identity, first);
    EXPECT_NE(receiver.events[1].changed[0].identity, 0u);
    ASSERT_EQ(receiver.events[1].all.size(), 1u);
}

// Losing the focus mid-touch cancels every touch down; later moves of the pointer are
// no touch's.
TEST(WindowInput, FocusLostCancelsTheTouchesDown)
{
    WindowInput input;
    RecordingReceiver receiver;
    input.Press(kPointer, {50, 60}, 0.0);
    input.Press(kMirror, {430, 260}, 0.0);
    input.FlushTouches(receiver);
    input.CancelAll(0.5);
    input.Move(kPointer, {70, 60}, 0.6);
    input.Release(kPointer, {70, 60}, 0.7);
    receiver.events.clear();
    input.FlushTouches(receiver);
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].changed.size(), 2u);
    for (const HostTouch& touch : receiver.events[0].changed)
        EXPECT_EQ(touch.phase, kHostTouchCancelled);
    EXPECT_FALSE(input.IsDown(kPointer));
}

// A key held for n samples gives the eased tilt of n samples; let go, it eases back.
TEST(WindowInput, HeldTiltKeysEaseTowardsTheirTarget)
{
    struct Case
    {
        WindowTiltKey key;
        int samples;
        float rate;
        float wantX, wantY;
    };
    const float full = WindowInput::kMaxTilt;
    const Case cases[] = {
        {kWindowTiltRight, 1, 8.0F, EasedTilt(full, 8.0F, 1), 0.0F},
        {kWindowTiltRight, 10, 8.0F, EasedTilt(full, 8.0F, 10), 0.0F},
        {kWindowTiltLeft, 30, 8.0F, EasedTilt(-full, 8.0F, 30), 0.0F},
        {kWindowTiltUp, 5, 2.0F, 0.0F, EasedTilt(full, 2.0F, 5)},
        {kWindowTiltDown, 600, 8.0F, 0.0F, -full},
    };
    for (const Case& c : cases)
    {
        WindowInput input;
        input.SetTiltRate(c.rate);
        input.SetTiltKey(c.key, true);
        float a[3] = {};
        for (int i = 0; i < c.samples; ++i)
            input.SampleAcceleration(kSample, a);
        EXPECT_NEAR(a[0], c.wantX, 1e-5F) << c.key << " held " << c.samples;
        EXPECT_NEAR(a[1], c.wantY, 1e-5F) << c.key << " held " << c.samples;
        // The rest of 1 g stays on z, away from the screen.
        EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0F, 1e-5F);
        EXPECT_LT(a[2], 0.0F);
        input.SetTiltKey(c.key, false);
        const float held[2] = {a[0], a[1]};
        input.SampleAcceleration(kSample, a);
        const float keep = float(std::exp(-double(c.rate) * kSample));
        EXPECT_NEAR(a[0], held[0] * keep, 1e-5F);
        EXPECT_NEAR(a[1], held[1] * keep, 1e-5F);
    }
}

// The stick sets the tilt straight; the pad pulled out leaves the device level.
TEST(WindowInput, PadStickTiltsStraightAndUnpluggingLevels)
{
    WindowInput input;
    float a[3] = {};
    input.SetPadConnected(true);
    input.SetStick(0.5F, -1.0F);
    input.SampleAcceleration(kSample, a);
    EXPECT_FLOAT_EQ(a[0], 0.5F * WindowInput::kMaxTilt);
    EXPECT_FLOAT_EQ(a[1], -WindowInput::kMaxTilt);
    input.SetStick(3.0F, 0.0F);
    input.SampleAcceleration(kSample, a);
    EXPECT_FLOAT_EQ(a[0], WindowInput::kMaxTilt);
    input.SetPadConnected(false);
    input.SampleAcceleration(kSample, a);
    EXPECT_EQ(a[0], 0.0F);
    EXPECT_EQ(a[1], 0.0F);
    EXPECT_FLOAT_EQ(a[2], -1.0F);
}

// The window's options: a rate per second within reason, the speakers by default.
TEST(WindowInput, TheTiltRateOptionTakesOnlyARateWithinReason)
{
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions({"--window", "--tilt-rate", "2.5"}, options, error)) << error;
    EXPECT_TRUE(options.window);
    EXPECT_FLOAT_EQ(options.tiltRate, 2.5F);
    EXPECT_EQ(options.audioOutput, "sdl");
    for (const char* bad : {"0", "-3", "abc", "4x", "1e9", "nan", "inf"})
    {
        PlayerOptions refused;
        EXPECT_FALSE(ParsePlayerOptions({"--tilt-rate", bad}, refused, error)) << bad;
        EXPECT_EQ(error, std::string("option --tilt-rate takes a rate per second from 0.1 to 1000, not '") + bad + "'");
        EXPECT_FLOAT_EQ(refused.tiltRate, WindowInput::kDefaultTiltRate);
    }
}
