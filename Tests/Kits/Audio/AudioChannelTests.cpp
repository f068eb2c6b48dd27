/*
 * Plays sounds on channels, changes them through their handles, and checks the result in the
 * rendered samples or in the run records that ended channels leave behind. Rendering goes in whole
 * blocks of interleaved stereo, so a test knows which frame it is at by counting the blocks it has
 * rendered. Most tests pan hard left or look at the left output alone, where a source sample can
 * be compared directly. The later tests cover exact start frames, which channel gives way when all
 * are taken, and calls that must fail without side effects.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

using namespace Audio;

class AudioChannelTests : public AudioKitFixture
{
protected:
    void SetUp() override { Start(); }

    // The first frame of the rendered block where the left output is not zero, or -1.
    static long FirstSound(const std::vector<float>& out)
    {
        // The output holds two floats a frame, so frame n has its left sample at 2 * n and the
        // frame count is half the size.
        for (size_t n = 0; n < out.size() / 2; ++n)
            if (out[2 * n] != 0.0f)
                return long(n);
        return -1;
    }
};

TEST_F(AudioChannelTests, StoppedChannelLeavesItsRunRecord)
{
    Sound sound = MakeConstant(0.5f);
    Channel channel = Play(sound);
    Render(2);
    ASSERT_EQ(channel.Stop(), kOK);
    const std::vector<ChannelRun> runs = system->GetChannelRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].sound == sound);
    EXPECT_TRUE(runs[0].heard);
    EXPECT_EQ(runs[0].firstFrame, 0u);
    // The last frame is inclusive: two blocks from frame 0 end at 2 * block - 1.
    EXPECT_EQ(runs[0].lastFrame, 2u * block - 1);
    EXPECT_NEAR(runs[0].peakGain, PanLeft(0), 1e-6);
    EXPECT_EQ(Render(1), std::vector<float>(2 * block, 0.0f));
}

TEST_F(AudioChannelTests, PauseAndResumeInPlace)
{
    Channel channel = Play(MakeRamp(8000));
    channel.SetPan(-1.0f);
    Render(1);
    channel.SetPaused(true);
    EXPECT_EQ(Render(1), std::vector<float>(2 * block, 0.0f));
    bool paused = false;
    channel.GetPaused(&paused);
    EXPECT_TRUE(paused);
    channel.SetPaused(false);
    const std::vector<float> out = Render(1);
    // The paused block used up no source frames: the ramp goes on at value block, not at 2 *
    // block.
    EXPECT_NEAR(out[0], float(block) / 32768.0f, 1e-6);
    EXPECT_NEAR(out[2 * 10], float(block + 10) / 32768.0f, 1e-6);
}

TEST_F(AudioChannelTests, LoopIsSampleExact)
{
    Channel channel = Play(MakeRamp(100, kModeOpenMemory | kMode2D | kModeLoopNormal));
    channel.SetPan(-1.0f);
    const std::vector<float> out = Render(2);
    // The loop joins without a gap or a repeated frame: output frame 99 holds 99, frame 100 holds
    // 0 again and frame 250 holds 50.
    for (uint32_t n = 0; n < 2 * block; ++n)
        ASSERT_NEAR(out[2 * n], float(n % 100) / 32768.0f, 1e-6) << n;
}

TEST_F(AudioChannelTests, EndedChannelAnswersInvalidHandleToEveryCall)
{
    Channel channel = Play(MakeRamp(100));
    int owner = 0;
    channel.SetUserData(&owner);
    const std::vector<float> out = Render(1);
    // The sound has frames 0 to 99, so frame 100 is the first silent one, and the channel has
    // ended within this block.
    EXPECT_EQ(out[2 * 100], 0.0f);
    ASSERT_EQ(system->GetChannelRuns().size(), 1u);
    EXPECT_EQ(system->GetChannelRuns()[0].lastFrame, 99u);

    // The out values start as something recognisable, so that the checks after the calls show
    // whether a refused call wrote to them.
    void* userData = &owner;
    bool flag = true;
    float value = 7.0f;
    uint32_t word = 7;
    ChannelGroup group;
    const Vector zero;
    // The last row makes the same demand of default-constructed handles, which never referred to
    // an object.
    const std::vector<Result> results = {
        channel.GetUserData(&userData), channel.SetUserData(nullptr), channel.IsPlaying(&flag), channel.GetPaused(&flag),
        channel.SetPaused(false), channel.Stop(), channel.SetVolume(1.0f), channel.GetVolume(&value),
        channel.SetFrequency(100.0f), channel.SetPan(0.0f), channel.SetMute(true), channel.SetPriority(1),
        channel.SetMode(kMode3D), channel.GetMode(&word), channel.SetPosition(0, kTimeUnitPCM),
        channel.GetPosition(&word, kTimeUnitPCM), channel.SetDelay(kDelayDSPClockStart, 0, 0),
        channel.SetChannelGroup(master), channel.GetChannelGroup(&group), channel.Set3DAttributes(&zero, &zero),
        channel.Set3DMinMaxDistance(1, 2), channel.Set3DConeSettings(1, 2, 0), channel.Set3DConeOrientation(zero),
        channel.Set3DDopplerLevel(1), channel.Set3DPanLevel(1), channel.Set3DSpread(0),
        Channel().Stop(), Sound().Release(), ChannelGroup().SetVolume(1), DSP().SetBypass(true),
    };
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], kErrInvalidHandle) << i;
    EXPECT_EQ(userData, &owner);
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, 7.0f);
    EXPECT_STREQ(GetResultText(kErrInvalidHandle), "An invalid object handle was used. ");
    EXPECT_STREQ(GetResultText(kErrFormat), "Unsupported file or audio format.");
    EXPECT_STREQ(GetResultText(-5), "Unknown error.");
}

TEST_F(AudioChannelTests, DelayedStartsLandOnTheirFrame)
{
    // One block is rendered first so that the clock is past zero and a start time behind it can be
    // given.
    Render(1);
    Sound sound = MakeConstant(0.5f);
    Channel first = Play(sound, true);
    Channel second = Play(sound, true);
    Channel late = Play(sound, true);
    // The clock is read and the three delays are set under one lock, so all of them are worked out
    // from the same clock value.
    system->LockDSP();
    const uint64_t clock = Clock();
    ASSERT_EQ(clock, block);
    for (Channel channel : { first, second })
    {
        // The 64-bit start frame is passed as two 32-bit halves, the high one first.
        channel.SetDelay(kDelayDSPClockStart, uint32_t((clock + 1000) >> 32), uint32_t(clock + 1000));
        channel.SetPaused(false);
    }
    // A start the clock has passed plays from the next block.
    late.SetDelay(kDelayDSPClockStart, 0, uint32_t(clock - 500));
    system->UnlockDSP();
    Render(2);
    first.Stop();
    second.Stop();
    std::vector<ChannelRun> runs = system->GetChannelRuns();
    // The late channel is still paused and has not ended, so it has no record yet.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].firstFrame, clock + 1000);
    EXPECT_EQ(runs[1].firstFrame, clock + 1000);

    late.SetPaused(false);
    EXPECT_EQ(FirstSound(Render(1)), 0);
    late.Stop();
    // One block and then two were rendered before the late channel was resumed, so its first frame
    // is 3 * block, not the past frame it asked for.
    EXPECT_EQ(system->GetChannelRuns().back().firstFrame, 3u * block);
}

TEST_F(AudioChannelTests, PlayBeyondTheChannelCountStealsLargestPriorityThenOldest)
{
    Sound sound = MakeConstant(0.5f);
    std::vector<Channel> channels;
    // A hundred plays fill the channels. With equal priorities, the next play takes the place of
    // the oldest, channels[0].
    for (int i = 0; i < 100; ++i)
        channels.push_back(Play(sound));
    Channel extra = Play(sound);
    bool playing = false;
    EXPECT_EQ(channels[0].IsPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(extra.IsPlaying(&playing), kOK);
    EXPECT_EQ(channels[1].IsPlaying(&playing), kOK);

    // The larger number marks the channel to give up first: channels[50] goes although channels[1]
    // is older.
    channels[50].SetPriority(200);
    Play(sound);
    EXPECT_EQ(channels[50].IsPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(channels[1].IsPlaying(&playing), kOK);
}

TEST_F(AudioChannelTests, RefusedValuesChangeNothing)
{
    Channel channel = Play(MakeConstant(0.5f));
    channel.SetVolume(0.5f);
    const float nan = std::nanf("");
    // Each value is not finite, out of range or, for the distances, in the wrong order. The volume
    // set before must survive the two bad volumes.
    const std::vector<Result> results = {
        channel.SetVolume(nan), channel.SetVolume(INFINITY), channel.SetPan(1.5f), channel.SetPan(nan),
        channel.SetPriority(257), channel.SetPriority(-1), channel.SetFrequency(nan), channel.Set3DPanLevel(2.0f),
        channel.Set3DSpread(400.0f), channel.Set3DMinMaxDistance(5, 1), channel.Set3DDopplerLevel(6),
        channel.SetDelay(2, 0, 0), system->SetSpeakerMode(8), system->SetDSPBufferSize(512, 4),
    };
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_NE(results[i], kOK) << i;
    float volume = 0.0f;
    channel.GetVolume(&volume);
    EXPECT_EQ(volume, 0.5f);
}
