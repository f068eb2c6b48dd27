/*
 * Drives single animation states through time without an Animation component and checks their
 * sampling time, weight, fading, dirty bits and fired events. The fixture installs a firing hook
 * that notes each event's name and may then run a handler supplied by the test, which lets a test
 * seek, reverse or destroy the clip in the middle of an advance. Most tests follow one path: make
 * a clip with a known range, Init a state at global time 0, seek if needed, then call
 * AdvanceAnimationState with increasing global times. Each step therefore moves the state by the
 * difference from the previous global time.
 */
#include "AnimationTestSupport.h"
#include "Runtime/Animation/AnimationState.h"
#include "Support/LogCapture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// Records each firing as the event's function name; a test may act as the handler.
struct FiringRecorder
{
    std::vector<std::string> fired;
    // Optional; when it is empty the event is only recorded.
    std::function<void(AnimationEvent&, AnimationState&)> handler;
};
// The hook is a plain function with no argument for the fixture, so it finds the running test's
// recorder through this pointer.
FiringRecorder* s_Recorder = nullptr;

// The name is copied before the handler runs, because a handler may destroy the clip that the
// event belongs to.
bool Record(AnimationEvent& event, AnimationState& state, Corvid::Component*)
{
    s_Recorder->fired.push_back(event.functionName);
    if (s_Recorder->handler)
        s_Recorder->handler(event, state);
    return true;
}

class AnimationStates : public testing::Test
{
protected:
    // The recorder pointer is set before the hook, since Record uses it without a check.
    void SetUp() override
    {
        s_Recorder = &m_Recorder;
        SetAnimationEventFiring(&Record);
        AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
    }
    // The hook is removed before the pointer it relies on is cleared.
    void TearDown() override
    {
        SetAnimationEventFiring(nullptr);
        AnimationClip::SetClipChangedCallback(nullptr);
        s_Recorder = nullptr;
    }

    // A clip over [start, end] with events named by their times.
    ClipHandle Clip(float start, float end, std::vector<float> eventTimes)
    {
        ClipHandle clip = MakeClip();
        clip->GetPositionCurves().push_back(VectorTrack("a", {{start, Vector3f(0, 0, 0)}, {end, Vector3f(1, 1, 1)}}));
        for (float time : eventTimes)
        {
            AnimationEvent event;
            event.time = time;
            // Six decimals are printed and four characters kept, so 0.95 becomes "0.95" and 0
            // becomes "0.00". This holds for times below 10.
            event.functionName = std::to_string(time).substr(0, 4);
            clip->GetEvents().push_back(event);
        }
        // Comes after the curves and events are in, because the range is computed from the tracks
        // at this point.
        clip->WakeUp(kWakeUpCreatedByCode);
        return clip;
    }

    // Hands the names over and leaves the recorder empty, so the next check sees only later
    // firings.
    std::vector<std::string> TakeFired()
    {
        std::vector<std::string> fired;
        fired.swap(m_Recorder.fired);
        return fired;
    }

    FiringRecorder m_Recorder;
};

typedef std::vector<std::string> Names;
}

TEST_F(AnimationStates, AdvancesWrapAndFireTheEventsTheyCross)
{
    struct Case
    {
        const char* name;
        int wrapMode;
        std::vector<float> events;
        double from;
        std::vector<double> steps;  // global times of successive advances from 0
        Names fired;
        // Expected after the last step. The rows that stop expect 0, because a stopped state is
        // rewound to its start.
        float sampling;
        bool stopped;
    };
    const Case cases[] = {
        {"loop over the end", AnimationState::kWrapLoop, {0.05F, 0.95F}, 0.9, {0.2}, {"0.95", "0.05"}, 0.1F, false},
        {"default passes an event", AnimationState::kWrapDefault, {0.5F}, 0.4, {0.2}, {"0.50"}, 0.6F, false},
        {"ping-pong turn at the end", AnimationState::kWrapPingPong, {1.0F}, 0.9, {0.2}, {"1.00"}, 0.9F, false},
        {"ping-pong turn at the start", AnimationState::kWrapPingPong, {0.0F}, 1.9, {0.2}, {"0.00"}, 0.1F, false},
        {"ping-pong on across both turns", AnimationState::kWrapPingPong, {0.0F, 1.0F}, 0.9, {0.2, 1.2}, {"1.00", "0.00"}, 0.1F, false},
        {"clamp forever holds the end", AnimationState::kWrapClampForever, {0.5F}, 0.4, {5.0, 6.0}, {"0.50"}, 1.0F, false},
        {"once clamps and stops at the end", AnimationState::kWrapOnce, {}, 0.9, {0.2}, {}, 0.0F, true},
        {"default stops past the end", AnimationState::kWrapDefault, {}, 0.9, {0.2}, {}, 0.0F, true},
        {"nothing ahead after a seek until the wrap", AnimationState::kWrapLoop, {0.05F}, 0.5, {0.2, 0.6}, {"0.05"}, 0.1F, false},
    };
    for (const Case& c : cases)
    {
        ClipHandle clip = Clip(0.0F, 1.0F, c.events);
        AnimationState state;
        state.Init("s", clip.get(), 0.0, c.wrapMode, false);
        state.SetWeight(1.0F);
        state.SetTime(c.from);
        bool stopped = false;
        // Only the result of the last step is kept, so a row's stop flag speaks for its final
        // advance.
        for (double step : c.steps)
            stopped = AdvanceAnimationState(state, step, nullptr);
        EXPECT_EQ(c.fired, TakeFired()) << c.name;
        EXPECT_NEAR(c.sampling, state.GetSamplingTime(), 1e-6F) << c.name;
        EXPECT_EQ(c.stopped, stopped) << c.name;
    }
}

// The comparison is exact on purpose. The double 1.1 less 1 rounds to 0.1F, whereas subtracting in
// float would give about 0.10000002 and fail. The state's own time stays unwrapped at 1.1.
TEST_F(AnimationStates, ALoopWrapsFromTheDoubleTime)
{
    ClipHandle clip = Clip(0.0F, 1.0F, {});
    AnimationState state;
    state.Init("s", clip.get(), 0.0, AnimationState::kWrapLoop, false);
    state.SetTime(0.9);
    AdvanceAnimationState(state, 0.2, nullptr);
    EXPECT_EQ(0.1F, state.GetSamplingTime());
    EXPECT_NEAR(1.1, state.GetTime(), 1e-6);
}

// Stopping clears the weight and rewinds the state, so the time it reached is saved beforehand for
// one last pose. It is 1.1 and not 1, as the default mode does not clamp.
TEST_F(AnimationStates, AStopAtTheEndSavesTheSamplingTimeForTheFinalPose)
{
    ClipHandle clip = Clip(0.0F, 1.0F, {});
    AnimationState state;
    state.Init("s", clip.get(), 0.0, AnimationState::kWrapDefault, false);
    state.SetWeight(1.0F);
    state.SetTime(0.9);
    EXPECT_TRUE(AdvanceAnimationState(state, 0.2, nullptr));
    EXPECT_NEAR(1.1F, state.GetSavedSamplingTime(), 1e-6F);
    EXPECT_EQ(0.0F, state.GetWeight());
    // Prepare and restore form a pair around the final sampling: the first enables the state at
    // the saved time, the second disables it and returns it to its start.
    state.PrepareFinalSample();
    EXPECT_NEAR(1.1F, state.GetSamplingTime(), 1e-6F);
    EXPECT_TRUE(state.IsEnabled());
    state.RestoreAfterFinalSample();
    EXPECT_EQ(0.0F, state.GetSamplingTime());
    EXPECT_FALSE(state.IsEnabled());

    // With an end fade the weight runs out over the last half second: the first step into it
    // takes the overshoot and the frame, as the fading rule has it.
    AnimationState fading;
    fading.Init("f", clip.get(), 0.0, AnimationState::kWrapDefault, false);
    fading.SetWeight(1.0F);
    fading.SetEndFadeLength(0.5F);
    EXPECT_FALSE(AdvanceAnimationState(fading, 0.45, nullptr));
    EXPECT_FALSE(fading.IsFading());
    // The fade starts at 1 - 0.5 = 0.5 and has a speed of 1 / 0.5 = 2. This step overshoots by
    // 0.05 and lasts 0.1, so the weight drops by 0.15 * 2 = 0.3 to 0.7.
    EXPECT_FALSE(AdvanceAnimationState(fading, 0.55, nullptr));
    EXPECT_TRUE(fading.IsFading());
    EXPECT_NEAR(0.7F, fading.GetWeight(), 1e-5F);
    EXPECT_TRUE(AdvanceAnimationState(fading, 1.5, nullptr));
}

// Fade speed is the distance to the target divided by the length, so 1 over 0.1 gives 10. A second
// fade to the same target at 0.5 would be slower and is ignored, while a new target replaces the
// speed with 0.5 / 2 = 0.25.
TEST_F(AnimationStates, FadesKeepTheFasterSpeedAndShortOnesCompleteAtOnce)
{
    AnimationState state;
    state.Init("s", nullptr, 0.0, AnimationState::kWrapLoop, false);
    state.Fade(1.0F, 0.1F, false);
    EXPECT_FLOAT_EQ(10.0F, state.GetFadeSpeed());
    state.Fade(1.0F, 2.0F, false);
    EXPECT_FLOAT_EQ(10.0F, state.GetFadeSpeed()) << "the running fade is faster";
    state.Fade(0.5F, 2.0F, false);
    EXPECT_FLOAT_EQ(0.25F, state.GetFadeSpeed()) << "another target takes the new speed";

    struct Case
    {
        const char* name;
        float from, target, length;
    };
    // These would give a very high speed, a division by zero and a speed of zero. All three must
    // end within one small step, with the weight exactly on the target.
    const Case cases[] = {{"length 0.001", 0.0F, 1.0F, 0.001F}, {"length 0", 0.2F, 0.0F, 0.0F}, {"to the current weight", 0.5F, 0.5F, 1.0F}};
    for (const Case& c : cases)
    {
        AnimationState faded;
        faded.Init("s", nullptr, 0.0, AnimationState::kWrapLoop, false);
        faded.SetWeight(c.from);
        faded.Fade(c.target, c.length, false);
        AdvanceAnimationState(faded, 0.01, nullptr);
        EXPECT_FALSE(faded.IsFading()) << c.name;
        EXPECT_EQ(c.target, faded.GetWeight()) << c.name;
    }
}

TEST_F(AnimationStates, HandlersThatSeekOrReverseStopTheAdvancesFiring)
{
    ClipHandle clip = Clip(0.0F, 1.0F, {0.2F, 0.3F, 0.5F});
    AnimationState seeking;
    seeking.Init("s", clip.get(), 0.0, AnimationState::kWrapLoop, false);
    m_Recorder.handler = [](AnimationEvent&, AnimationState& state) { state.SetTime(0.8); };
    AdvanceAnimationState(seeking, 0.6, nullptr);
    EXPECT_EQ(Names{"0.20"}, TakeFired());
    EXPECT_FLOAT_EQ(0.8F, seeking.GetSamplingTime()) << "the advance keeps the handler's time";

    AnimationState reversing;
    reversing.Init("r", clip.get(), 0.0, AnimationState::kWrapLoop, false);
    reversing.SetTime(0.4);
    m_Recorder.handler = [](AnimationEvent&, AnimationState& state) { state.SetAdvanceSpeed(-1.0F); };
    AdvanceAnimationState(reversing, 0.3, nullptr);
    EXPECT_EQ(Names{"0.50"}, TakeFired());
    EXPECT_FLOAT_EQ(0.5F, reversing.GetSamplingTime()) << "turned at the event";
    EXPECT_NEAR(0.5, reversing.GetTime(), 1e-6);
    m_Recorder.handler = nullptr;
    AdvanceAnimationState(reversing, 0.55, nullptr);
    EXPECT_EQ(Names{"0.30"}, TakeFired());
    EXPECT_FLOAT_EQ(0.25F, reversing.GetSamplingTime());
}

// The report is not limited to the first time, so two advances leave two entries. The time still
// moves on, unwrapped, to 1.5.
TEST_F(AnimationStates, AnUnknownWrapModeIsReportedOnEveryAdvanceAndFiresNothing)
{
    ClipHandle clip = Clip(0.0F, 1.0F, {0.1F});
    AnimationState state;
    state.Init("s", clip.get(), 0.0, 3, false);
    // Starts after Init, so only messages from the advances are counted.
    LogCapture log;
    AdvanceAnimationState(state, 0.5, nullptr);
    AdvanceAnimationState(state, 1.5, nullptr);
    EXPECT_TRUE(TakeFired().empty());
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Unknown wrapMode", log.Entries()[1].message);
    EXPECT_FLOAT_EQ(1.5F, state.GetSamplingTime());
}

// A single key at 0.5 makes start and end equal, which leaves no length to wrap by. The start is
// expected after Init, after an advance and after a seek far outside the range.
TEST_F(AnimationStates, AZeroLengthRangeHoldsItsStartUnderLoopAndPingPong)
{
    ClipHandle clip = MakeClip();
    clip->GetPositionCurves().push_back(VectorTrack("a", {{0.5F, Vector3f(0, 0, 0)}}));
    clip->WakeUp(kWakeUpCreatedByCode);
    for (int mode : {int(AnimationState::kWrapLoop), int(AnimationState::kWrapPingPong)})
    {
        AnimationState state;
        state.Init("s", clip.get(), 0.0, mode, false);
        EXPECT_EQ(0.5F, state.GetSamplingTime()) << mode;
        AdvanceAnimationState(state, 0.3, nullptr);
        EXPECT_EQ(0.5F, state.GetSamplingTime()) << mode;
        state.SetTime(7.0);
        EXPECT_EQ(0.5F, state.GetSamplingTime()) << mode;
    }
}

// A state does not own its clip, so it has to drop the pointer and the events flag when the clip
// goes away, and ask for new bindings.
TEST_F(AnimationStates, ADestroyedClipLeavesItsStatesWithoutAClip)
{
    ClipHandle clip = Clip(0.0F, 2.0F, {0.5F});
    AnimationState state;
    state.Init("walk", clip.get(), 0.0, AnimationState::kWrapLoop, false);
    // Cleared first, so the bit found below was set by the destruction and not left over from
    // Init. The states need no new sorting for it.
    state.ClearDirtyBits(AnimationState::kRebuildBindings | AnimationState::kResortStates);
    EXPECT_EQ(std::make_pair(0.0F, 2.0F), state.GetClipRange());
    EXPECT_TRUE(state.HasFlag(AnimationState::kHasEvents));
    clip.reset();
    EXPECT_EQ(nullptr, state.GetClip());
    EXPECT_FALSE(state.HasFlag(AnimationState::kHasEvents));
    EXPECT_EQ(int(AnimationState::kRebuildBindings), state.GetDirtyBits());
    AdvanceAnimationState(state, 1.0, nullptr);
    EXPECT_TRUE(TakeFired().empty());

    // A clip a handler destroys stops the firing there.
    ClipHandle doomed = Clip(0.0F, 1.0F, {0.1F, 0.2F});
    AnimationState playing;
    playing.Init("s", doomed.get(), 0.0, AnimationState::kWrapLoop, false);
    // Destroys the clip while its events are being fired, so the advance must not go on to the
    // event at 0.2.
    m_Recorder.handler = [&doomed](AnimationEvent&, AnimationState&) { doomed.reset(); };
    AdvanceAnimationState(playing, 0.5, nullptr);
    EXPECT_EQ(Names{"0.10"}, TakeFired());
    EXPECT_EQ(nullptr, playing.GetClip());
}

// A forward state stops at the end of its range and a backward one at the start. A looping one has
// no stop, which is given as infinity in the direction of play.
TEST_F(AnimationStates, StopTimesFollowTheWrapModeAndTheSpeed)
{
    ClipHandle clip = Clip(0.25F, 1.0F, {});
    AnimationState state;
    state.Init("s", clip.get(), 0.0, AnimationState::kWrapOnce, false);
    EXPECT_EQ(1.0F, state.GetStopTime());
    state.SetSpeed(-1.0F);
    state.SetWrapMode(AnimationState::kWrapDefault);
    EXPECT_EQ(0.25F, state.GetStopTime());
    state.SetWrapMode(AnimationState::kWrapLoop);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), state.GetStopTime());
    struct Case
    {
        int mode;
        double time;
        float wrapped;
    };
    // The range is 0.75 long and starts at 0.25, so 1.5 lies 1.25 into it. The loop leaves 0.5
    // past the start, which is 0.75; ping-pong goes 0.75 out and 0.5 back from 1, which is 0.5.
    const Case cases[] = {{AnimationState::kWrapLoop, 1.5, 0.75F}, {AnimationState::kWrapOnce, 1.5, 1.0F}, {AnimationState::kWrapOnce, 0.0, 0.25F},
                          {AnimationState::kWrapPingPong, 1.5, 0.5F}, {AnimationState::kWrapDefault, 1.5, 1.5F}, {AnimationState::kWrapClampForever, 9.0, 1.0F}};
    for (const Case& c : cases)
    {
        state.SetWrapMode(c.mode);
        EXPECT_FLOAT_EQ(c.wrapped, state.WrapTime(c.time)) << c.mode << " " << c.time;
    }
}
