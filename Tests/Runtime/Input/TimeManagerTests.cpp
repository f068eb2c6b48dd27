/*
 * Checks how TimeManager turns real time into frame time and fixed steps, how it corrects and
 * serializes its settings, and how the frame limiter paces frames. The fixtures switch on a
 * virtual clock, which Frame and LimitedFrame advance before they call the manager, so results
 * depend on the seconds passed in and not on the machine. FrameLimiterTest also replaces the sleep
 * service with one that logs each request and can move that same clock. The clock mode, the
 * services and the target rate are global state, so the fixtures and the frame rate test put them
 * back at the end.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Platform/PlatformClock.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// One nanosecond, the unit in which the virtual clock is advanced. Checks whose value passes
// through float arithmetic use wider tolerances.
const double kClockTolerance = 1e-9;
// Far more fixed steps than any frame here takes: a clock that never catches up fails instead of hanging.
const int kRunawayFixedSteps = 100000;

void AdvanceClock(double seconds)
{
    // Rounds to the nearest nanosecond, so 0.016 gives 16000000 even if the product lands just
    // below it. The cast is to an unsigned type, so seconds must not be negative.
    PlatformAdvanceVirtualClock(uint64_t(std::llround(seconds * 1e9)));
}

// A time manager on the virtual clock, driven frame by frame as the player loop does.
class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { PlatformUseVirtualClock(true); }
    void TearDown() override { PlatformUseVirtualClock(false); }

    // Lets the given real time pass, updates and runs the fixed steps; returns their count.
    int Frame(double seconds)
    {
        AdvanceClock(seconds);
        // Update has to run before the loop: it moves the frame time that the fixed steps then
        // catch up with.
        m_Time.Update();
        int steps = 0;
        while (steps < kRunawayFixedSteps && m_Time.StepFixedTime())
        {
            // During a step the manager reports the fixed clock as the current time, and the delta
            // is the fixed timestep whatever the frame took.
            EXPECT_TRUE(m_Time.IsUsingFixedTimeStep());
            EXPECT_EQ(m_Time.GetCurTime(), m_Time.GetFixedTime().m_CurrentTime);
            EXPECT_EQ(m_Time.GetDeltaTime(), m_Time.GetFixedDeltaTime());
            ++steps;
        }
        // The call that returns false also switches back to the frame clock. A loop stopped by
        // kRunawayFixedSteps is still inside a step, so it fails here.
        EXPECT_FALSE(m_Time.IsUsingFixedTimeStep());
        EXPECT_EQ(m_Time.GetCurTime(), m_Time.GetDynamicTime().m_CurrentTime);
        return steps;
    }

    // The first frame after a reset only counts; the second takes the step after a pause.
    void StartPlaying()
    {
        // Neither frame measures real time, so zero seconds are enough. The first one also uses up
        // the single fixed step that follows a reset, which keeps it out of the step counts tests
        // check later.
        Frame(0.0);
        Frame(0.0);
    }

    TimeManager m_Time{kMemBaseObject, kCreationModeNormal};
};

TEST_F(TimeManagerTest, FramesAfterResetCountThenTakeTheDefaultStepThenMeasureRealTime)
{
    EXPECT_EQ(Frame(0.5), 1) << "the one fixed step after a reset runs at the old fixed time";
    EXPECT_EQ(m_Time.GetFrameCount(), 1);
    EXPECT_EQ(m_Time.GetRenderFrameCount(), 1);
    EXPECT_EQ(m_Time.GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Time.GetDeltaTime(), 0.02F);

    // The half second is ignored again: the frame takes the 0.02 default. Only the third frame
    // measures, which gives 0.02 + 0.016 = 0.036.
    Frame(0.5);
    EXPECT_DOUBLE_EQ(m_Time.GetCurTime(), double(0.02F));

    Frame(0.016);
    EXPECT_NEAR(m_Time.GetCurTime(), double(0.02F) + 0.016, kClockTolerance);
    EXPECT_NEAR(m_Time.GetDeltaTime(), 0.016F, 1e-6F);
    EXPECT_NEAR(m_Time.GetInvDeltaTime(), 1.0F / 0.016F, 1e-2F);
    EXPECT_EQ(m_Time.GetFrameCount(), 3);
}

TEST_F(TimeManagerTest, StallAdvancesByTheMaximumTimestepAndDropsTheExcess)
{
    StartPlaying();
    const double start = m_Time.GetCurTime();
    Frame(0.5);
    // Of the 0.5 s only a third of a second, the default maximum timestep, is added. The other
    // 0.167 s must not turn up in a later frame.
    EXPECT_DOUBLE_EQ(m_Time.GetCurTime(), start + double(1.0F / 3.0F));
    EXPECT_NEAR(m_Time.GetDeltaTime(), 1.0F / 3.0F, 1e-6F);

    // The next frame measures only its own real time.
    Frame(0.016);
    EXPECT_NEAR(m_Time.GetCurTime(), start + double(1.0F / 3.0F) + 0.016, kClockTolerance);
}

TEST_F(TimeManagerTest, TimeScaleTwoDoublesEachFrameAndMovesTheZeroTime)
{
    StartPlaying();
    m_Time.SetTimeScale(2.0F);
    const double start = m_Time.GetCurTime();
    Frame(0.016);
    EXPECT_NEAR(m_Time.GetCurTime(), start + 0.032, 1e-7);
    EXPECT_NEAR(m_Time.GetDeltaTime(), 0.032F, 1e-6F);
    // The zero time is the real time at which game time would have been 0. At scale 2 game time
    // outruns real time, so it has to be worked out again each frame.
    EXPECT_NEAR(m_Time.GetZeroTime(), GetTimeSinceStartup() - m_Time.GetCurTime(), kClockTolerance);

    Frame(0.016);
    EXPECT_NEAR(m_Time.GetCurTime(), start + 0.064, 1e-7);
}

TEST_F(TimeManagerTest, FixedStepsFitBelowTheFrameClockAndTheRemainderCarries)
{
    StartPlaying();
    ASSERT_DOUBLE_EQ(m_Time.GetFixedTime().m_CurrentTime, double(0.02F));

    // The frame clock goes from 0.02 to 0.07. Steps end at 0.04 and 0.06; a third would end at
    // 0.08, past the frame, so 0.01 is left over.
    EXPECT_EQ(Frame(0.05), 2);
    EXPECT_DOUBLE_EQ(m_Time.GetFixedTime().m_CurrentTime, 3 * double(0.02F));
    EXPECT_NEAR(m_Time.GetCurTime() - m_Time.GetFixedTime().m_CurrentTime, 0.01, 1e-7);

    // 0.015 alone would not reach a step; with the carried 0.01 it does.
    EXPECT_EQ(Frame(0.015), 1);
    EXPECT_DOUBLE_EQ(m_Time.GetFixedTime().m_CurrentTime, 4 * double(0.02F));
    EXPECT_DOUBLE_EQ(m_Time.GetFixedTime().m_LastTime, 3 * double(0.02F));
}

TEST_F(TimeManagerTest, FixedStepEndingExactlyAtTheFrameTimeRuns)
{
    StartPlaying();
    // Both clocks stand at 0.02 after the start; one more default step lines them up again.
    m_Time.ResetAfterPause();
    EXPECT_EQ(Frame(0.0), 1);
    // Both clocks reach 0.04 by adding the same double twice, so exact equality holds and the step
    // runs only if the limit is inclusive.
    EXPECT_EQ(m_Time.GetFixedTime().m_CurrentTime, m_Time.GetCurTime());
}

TEST_F(TimeManagerTest, TimeScaleZeroFromTheStartHoldsTimeAtZeroWithTheDefaultDelta)
{
    m_Time.SetTimeScale(0.0F);
    // The one step is the one a reset always grants; with time held at 0 no later frame has room
    // for another.
    EXPECT_EQ(Frame(0.0), 1);
    EXPECT_EQ(Frame(0.1), 0);
    EXPECT_EQ(Frame(0.1), 0);
    EXPECT_EQ(m_Time.GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Time.GetDeltaTime(), 0.02F);
}

TEST_F(TimeManagerTest, TimeScaleZeroLaterFreezesTimeExceptForTheMinimumStep)
{
    StartPlaying();
    m_Time.SetTimeScale(0.0F);
    const double frozen = m_Time.GetCurTime();
    EXPECT_EQ(Frame(0.1), 0);
    EXPECT_EQ(m_Time.GetCurTime(), frozen);
    EXPECT_EQ(m_Time.GetDeltaTime(), 0.0F);
    // With a delta of 0 the inverse falls back to 1 instead of dividing by zero.
    EXPECT_EQ(m_Time.GetInvDeltaTime(), 1.0F);

    // Frames shorter than 1e-5 s are not scaled.
    Frame(0.0);
    // The number is the float 1e-5 widened to double. The minimum step is added in full although
    // the time scale is 0.
    EXPECT_DOUBLE_EQ(m_Time.GetCurTime(), frozen + 9.999999747378752e-06);
}

TEST_F(TimeManagerTest, ResumeAfterPauseAdvancesOneScaledDefaultStep)
{
    StartPlaying();
    m_Time.SetTimeScale(0.5F);
    Frame(0.1);
    const double before = m_Time.GetCurTime();
    // Without this call the 5 s frame would be measured as a stall and clipped to the maximum
    // timestep. With it, the frame adds the default step times the scale, 0.5 * 0.02 = 0.01.
    m_Time.ResetAfterPause();
    Frame(5.0);
    EXPECT_DOUBLE_EQ(m_Time.GetCurTime(), before + double(0.5F * 0.02F));
    Frame(0.02);
    EXPECT_NEAR(m_Time.GetCurTime(), before + 0.01 + 0.01, 1e-7);
}

TEST_F(TimeManagerTest, SmoothDeltaStartsAtTheFirstDeltaThenFilters)
{
    StartPlaying();
    EXPECT_FLOAT_EQ(m_Time.GetSmoothDeltaTime(), 0.02F);
    Frame(0.07);
    // The new delta weighs one fifth and the old smooth value four fifths: 0.014 + 0.016 = 0.03.
    EXPECT_NEAR(m_Time.GetSmoothDeltaTime(), 0.2F * 0.07F + 0.8F * 0.02F, 1e-6F);
}

TEST_F(TimeManagerTest, LevelLoadOffsetCountsFromTheLoad)
{
    StartPlaying();
    Frame(0.1);
    // The 0.12 s played before this point must not count, so only the 0.05 s frame remains.
    m_Time.ResetTimeSinceLevelLoad();
    Frame(0.05);
    EXPECT_NEAR(m_Time.GetTimeSinceLevelLoad(), 0.05, 1e-7);
}

// Covers the rules of CheckConsistency. The fixed timestep is held within 0.0001 to 10, and the
// maximum is then raised to at least that corrected value: 20 becomes 10 and lifts a maximum of 1
// to 10. A negative scale becomes 0, while NaN and both infinities give way to the defaults 0.02,
// 1/3 and 1.
TEST(TimeManagerConsistency, ClampsFixedTimestepRaisesTheMaximumAndReplacesValuesThatAreNotFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float fixed, maximum, scale, expectedFixed, expectedMaximum, expectedScale; };
    const Case cases[] = {
        {0.5F, 1.0F / 3.0F, 1.0F, 0.5F, 0.5F, 1.0F},
        {0.00001F, 1.0F / 3.0F, 2.0F, 0.0001F, 1.0F / 3.0F, 2.0F},
        {20.0F, 1.0F, 0.0F, 10.0F, 10.0F, 0.0F},
        {0.02F, 1.0F / 3.0F, 1.0F, 0.02F, 1.0F / 3.0F, 1.0F},
        {nan, nan, nan, 0.02F, 1.0F / 3.0F, 1.0F},
        {inf, -inf, inf, 0.02F, 1.0F / 3.0F, 1.0F},
        {-inf, inf, -inf, 0.02F, 1.0F / 3.0F, 1.0F},
        {0.02F, 1.0F / 3.0F, -1.0F, 0.02F, 1.0F / 3.0F, 0.0F},
    };
    for (const Case& c : cases)
    {
        TimeManager time(kMemBaseObject, kCreationModeNormal);
        time.SetFixedDeltaTime(c.fixed);
        time.SetMaximumTimestep(c.maximum);
        time.SetTimeScale(c.scale);
        time.CheckConsistency();
        // Exact comparison works because the expected values are the same float constants. The
        // inputs are streamed out to tell the rows apart.
        EXPECT_EQ(time.GetFixedDeltaTime(), c.expectedFixed) << c.fixed;
        EXPECT_EQ(time.GetMaximumTimestep(), c.expectedMaximum) << c.maximum;
        EXPECT_EQ(time.GetTimeScale(), c.expectedScale) << c.scale;
    }
}

TEST_F(TimeManagerTest, CheckedValuesThatAreNotFiniteKeepTheFixedStepsBounded)
{
    m_Time.SetFixedDeltaTime(std::numeric_limits<float>::quiet_NaN());
    m_Time.SetMaximumTimestep(std::numeric_limits<float>::infinity());
    m_Time.SetTimeScale(std::numeric_limits<float>::infinity());
    m_Time.CheckConsistency();
    m_Time.WakeUp(kWakeUpLoadedOnMainThread);
    StartPlaying();
    // A stall is clipped to 1/3 s, which holds 16.7 steps of 0.02 s. With a carried remainder that
    // makes 16 or 17 steps in a frame.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_LE(Frame(0.5), 17) << "at most a stall's worth of 0.02 s steps";
    EXPECT_TRUE(std::isfinite(m_Time.GetCurTime()));
}

// A finite but huge time scale, or a tiny step, cannot make a frame run more than one
// maximum allowed step's worth of fixed steps; the fixed clock drops the rest.
TEST_F(TimeManagerTest, AFrameRunsAtMostTheMaximumStepsWorthOfFixedSteps)
{
    // limit is the maximum timestep divided by the fixed one, rounded up: 0.3333 / 0.02 = 16.7
    // gives 17, 0.3333 / 0.0001 gives 3334, and 10 / 0.025 gives 400.
    struct Case { float fixed, maximum, scale; int limit; };
    const Case cases[] = {
        {0.02F, 1.0F / 3.0F, 1e9F, 17},
        {0.0001F, 1.0F / 3.0F, 1e9F, 3334},
        {0.025F, 10.0F, 1e9F, 400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        m_Time.SetFixedDeltaTime(c.fixed);
        m_Time.SetMaximumTimestep(c.maximum);
        m_Time.SetTimeScale(1.0F);
        // The rows share one manager, so the clocks are reset before the two starting frames.
        // Otherwise the huge times of the previous row would carry over.
        m_Time.ResetTime();
        StartPlaying();
        m_Time.SetTimeScale(c.scale);
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(Frame(0.5), c.limit);
        m_Time.SetTimeScale(1.0F);
        // One and a half steps plus a remainder of less than one make at most two. A kept backlog
        // would fill the frame up to the limit again.
        EXPECT_LE(Frame(c.fixed * 1.5), 2) << "the dropped time is not caught up";
    }
}

TEST(TimeManagerSerialization, FieldsRoundTripThroughTheBinaryTransfers)
{
    TimeManager written(kMemBaseObject, kCreationModeNormal);
    written.SetFixedDeltaTime(0.01F);
    written.SetMaximumTimestep(0.25F);
    written.SetTimeScale(1.5F);

    BlockMemoryCacheWriter stream(kMemIOTemp);
    BinaryWriteTransfer writer;
    writer.GetCachedWriter().InitWrite(stream);
    written.TransferWrite(writer);
    // The writer is completed before the stream's length and blocks are read.
    writer.GetCachedWriter().CompleteWriting();

    // Three little-endian floats in field order, nothing else.
    ASSERT_EQ(stream.TotalLength(), 12u);
    float stored[3];
    // The length check above is fatal, so the copy never reads more than was written. The twelve
    // bytes are taken from the first block.
    memcpy(stored, stream.GetCacheBlocks()[0], sizeof(stored));
    EXPECT_EQ(stored[0], 0.01F);
    EXPECT_EQ(stored[1], 0.25F);
    EXPECT_EQ(stored[2], 1.5F);

    TimeManager read(kMemBaseObject, kCreationModeNormal);
    MemoryCacherReadBlocks source(stream.GetCacheBlocks(), stream.TotalLength(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer reader;
    reader.GetCachedReader().InitRead(source, 0, stream.TotalLength());
    read.TransferRead(reader);
    EXPECT_EQ(reader.GetCachedReader().EndRead(), 12u);
    // The smooth and inverse deltas checked below are not among the twelve stored bytes. They have
    // to be derived from the loaded timestep: 0.01 and 100.
    read.WakeUp(kWakeUpLoadedOnMainThread);

    EXPECT_EQ(read.GetFixedDeltaTime(), 0.01F);
    EXPECT_EQ(read.GetMaximumTimestep(), 0.25F);
    EXPECT_EQ(read.GetTimeScale(), 1.5F);
    EXPECT_EQ(read.GetFixedTime().m_SmoothDeltaTime, 0.01F);
    EXPECT_EQ(read.GetFixedTime().m_InverseDeltaTime, 1.0F / 0.01F);
}

// The limiter's sleeps move the virtual clock; the requests are recorded.
std::vector<double> s_Sleeps;
bool s_SleepMovesClock = true;

void RecordingSleep(double seconds)
{
    s_Sleeps.push_back(seconds);
    // Rounding up and adding one nanosecond carries the clock past the requested end, so a single
    // request satisfies the limiter and the tests can count sleeps per frame.
    if (s_SleepMovesClock)
        PlatformAdvanceVirtualClock(uint64_t(std::ceil(seconds * 1e9)) + 1);
}

class FrameLimiterTest : public TimeManagerTest
{
protected:
    void SetUp() override
    {
        // The base turns the virtual clock on first. The log and the flag are globals that earlier
        // tests may have changed, so they are set afresh for each test.
        TimeManagerTest::SetUp();
        s_Sleeps.clear();
        s_SleepMovesClock = true;
        const FrameRateServices services = {nullptr, nullptr, nullptr, RecordingSleep};
        SetFrameRateServices(&services);
    }
    void TearDown() override
    {
        SetFrameRateServices(nullptr);
        TimeManagerTest::TearDown();
    }

    // A frame of the given work time followed by the limiter; returns when the next frame starts.
    double LimitedFrame(double workSeconds, int fps)
    {
        AdvanceClock(workSeconds);
        // Work is added before the limiter runs, so the wait covers just what is left of the frame
        // time.
        m_Time.LimitFrameRate(fps);
        return GetTimeSinceStartup();
    }
};

TEST_F(FrameLimiterTest, FramesStartAFixedCadenceApartAndALateFrameResyncs)
{
    const double frameTime = 1.0 / 30 - 0.0001;
    std::vector<double> starts;
    // The first mark is taken from a clock well past start-up.
    starts.push_back(LimitedFrame(1.0, 30));
    for (int i = 0; i < 4; ++i)
        starts.push_back(LimitedFrame(0.010, 30));
    ASSERT_EQ(s_Sleeps.size(), 4u);
    // The first call only sets the mark and does not sleep. Each later frame works 0.010 s of its
    // 0.033233 s and sleeps the remaining 0.023233 s.
    EXPECT_NEAR(s_Sleeps[0], frameTime - 0.010, kClockTolerance);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(starts[i] - starts[i - 1], frameTime, 1e-8) << i;

    // A frame longer than the cadence waits for nothing and sets the mark to its end.
    const double lateEnd = LimitedFrame(0.050, 30);
    EXPECT_EQ(s_Sleeps.size(), 4u);
    EXPECT_NEAR(LimitedFrame(0.010, 30) - lateEnd, frameTime, 1e-8);
}

TEST_F(FrameLimiterTest, StandingClockEndsThePollingAndTheMarkStillAdvances)
{
    const double frameTime = 1.0 / 30 - 0.0001;
    LimitedFrame(1.0, 30);
    s_SleepMovesClock = false;
    LimitedFrame(0.010, 30);
    LimitedFrame(0.0, 30);
    // One request for each frame: the limiter gives up once a sleep leaves the clock unchanged,
    // rather than asking forever.
    ASSERT_EQ(s_Sleeps.size(), 2u);
    // The second wait is measured from a mark one frame time after the first.
    EXPECT_NEAR(s_Sleeps[1], 2 * frameTime - 0.010, kClockTolerance);
}

TEST_F(FrameLimiterTest, NoRateMeansNoWait)
{
    LimitedFrame(0.0, 0);
    LimitedFrame(0.0001, 0);
    LimitedFrame(0.0001, -1);
    EXPECT_TRUE(s_Sleeps.empty());
}

int s_VSyncCount = 0;
int s_RefreshRate = 0;
int s_DisplayLinkRate = 0;

TEST(FrameRate, LimitedRateFromTargetOrVerticalSync)
{
    // Lambdas without captures convert to plain function pointers, which is why the faked values
    // live in globals.
    const FrameRateServices services = {
        [] { return s_VSyncCount; }, [] { return s_RefreshRate; }, [](int rate) { s_DisplayLinkRate = rate; }, nullptr};
    SetFrameRateServices(&services);
    struct Case { int target, vSyncCount, refreshRate, expected; };
    // Without vertical sync the target counts: zero or less means 1000, which is also the cap.
    // With it the target is ignored and the refresh rate is divided by the count, 120 / 2 = 60. A
    // refresh rate of zero or less counts as 60, so -5 with a count of 3 gives 20.
    const Case cases[] = {
        {-1, 0, 60, 1000}, {0, 0, 60, 1000}, {30, 0, 60, 30}, {5000, 0, 60, 1000},
        {30, 2, 120, 60}, {-1, 1, 0, 60}, {-1, 3, -5, 20},
    };
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.target);
        // The display link receives the target as it was set, even 5000; the cap applies only to
        // the calculated rate.
        EXPECT_EQ(s_DisplayLinkRate, c.target);
        EXPECT_EQ(GetTargetFrameRate(), c.target);
        s_VSyncCount = c.vSyncCount;
        s_RefreshRate = c.refreshRate;
        EXPECT_EQ(CalculateLimitedFrameRate(), c.expected) << c.target << " " << c.vSyncCount << " " << c.refreshRate;
    }
    SetTargetFrameRate(-1);
    SetFrameRateServices(nullptr);
}
} // namespace
