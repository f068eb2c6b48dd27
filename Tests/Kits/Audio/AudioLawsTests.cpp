/*
 * Checks the mixer's gain and pitch rules against formulas worked out in the tests: pan, listener
 * axes, spread, cone, distance, doppler, volume ramps and the rolloff callback. Most tests play a
 * constant 0.5, so an output sample divided by 0.5 is the gain; the pitch test plays a ramp, whose
 * output is the read position. Channels that need settings start paused, because a channel's first
 * block takes its gain at once and later changes are ramped over a block. 3D changes are followed
 * by a system update before rendering.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

using namespace Audio;

namespace
{
const Vector kOrigin{ 0, 0, 0 };
const Vector kForward{ 0, 0, 1 };
const Vector kUp{ 0, 1, 0 };
// The custom rolloff bit is left out, so these sounds follow the built-in distance law.
const uint32_t k3DMode = kModeOpenMemory | kMode3D | kModeLoopOff;
}

class AudioLawsTests : public AudioKitFixture
{
protected:
    void SetUp() override { Start(); }

    // A 3D channel of a constant 0.5 at the source position, heard after an update.
    Channel Play3D(const Vector& source, float panLevel, float pan = 0.0f, float minDistance = 100.0f)
    {
        // Started paused, so that no block is rendered before the position, distances and pans are
        // set. The default minimum distance of 100 keeps nearby sources at full gain.
        Channel channel = Play(MakeConstant(0.5f, 16384, 1, k3DMode), true);
        channel.Set3DAttributes(&source, nullptr);
        channel.Set3DMinMaxDistance(minDistance, 1000.0f);
        channel.Set3DPanLevel(panLevel);
        channel.SetPan(pan);
        channel.SetPaused(false);
        system->Update();
        return channel;
    }
};

TEST_F(AudioLawsTests, MonoPanGivesCosineAndSineGains)
{
    for (float pan : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
    {
        Channel channel = Play(MakeConstant(0.5f));
        ASSERT_EQ(channel.SetPan(pan), kOK);
        const std::vector<float> out = Render(1);
        // The first, middle and last frames of the block show that the gain is flat, with no ramp
        // from the default pan.
        for (uint32_t n : { 0u, 511u, 1023u })
        {
            EXPECT_NEAR(out[2 * n], 0.5f * PanLeft(pan), 1e-6) << pan;
            EXPECT_NEAR(out[2 * n + 1], 0.5f * PanRight(pan), 1e-6) << pan;
        }
        channel.Stop();
    }
}

TEST_F(AudioLawsTests, ListenerAxesDecideTheSide)
{
    // The right-hand axis is up x forward: (0,1,0) x (0,0,1) = (1,0,0), so a source at x = 10 is
    // hard right. With the two swapped below it is (-1,0,0), and the same source is hard left.
    system->Set3DListenerAttributes(0, &kOrigin, nullptr, &kForward, &kUp);
    Play3D(Vector{ 10, 0, 0 }, 1.0f);
    std::vector<float> out = Render(1);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1], 0.5f, 1e-6);

    // Forward and up swapped: the right-hand axis points the other way.
    system->Set3DListenerAttributes(0, nullptr, nullptr, &kUp, &kForward);
    system->Update();
    // The channel has already been heard, so the new gains ramp over the first of these blocks.
    // The last frame lies in the second block, where they have settled.
    out = Render(2);
    const size_t last = out.size() - 2;
    EXPECT_NEAR(out[last], 0.5f, 1e-6);
    EXPECT_NEAR(out[last + 1], 0.0f, 1e-6);
}

TEST_F(AudioLawsTests, PanLevelBlendsTwoDAndThreeDAndSpreadNarrows)
{
    system->Set3DListenerAttributes(0, &kOrigin, nullptr, &kForward, &kUp);
    // The pan level mixes the gains, not the pans. At 0.5 the left is half of cos 27° + cos 90°,
    // about 0.446, and the right half of sin 27° + sin 90°, about 0.727. A spread of 180 pulls the
    // hard right source in to pan 0.5.
    struct Case
    {
        float panLevel;
        float spread;
        float left;
        float right;
    };
    // The source is hard right (p3 = 1); the 2D pan is -0.4.
    const Case cases[] = {
        { 0.0f, 0.0f, PanLeft(-0.4f), PanRight(-0.4f) },
        { 0.5f, 0.0f, 0.5f * (PanLeft(-0.4f) + PanLeft(1.0f)), 0.5f * (PanRight(-0.4f) + PanRight(1.0f)) },
        { 1.0f, 180.0f, PanLeft(0.5f), PanRight(0.5f) },
    };
    for (const Case& c : cases)
    {
        Channel channel = Play3D(Vector{ 10, 0, 0 }, c.panLevel, -0.4f);
        channel.Set3DSpread(c.spread);
        system->Update();
        const std::vector<float> out = Render(1);
        EXPECT_NEAR(out[0], 0.5f * c.left, 1e-6) << c.panLevel;
        EXPECT_NEAR(out[1], 0.5f * c.right, 1e-6) << c.panLevel;
        channel.Stop();
    }
}

TEST_F(AudioLawsTests, ConeGainFallsLinearlyBetweenHalfAngles)
{
    // The cone angles of 90 and 180 are full widths, so the gain is 1 up to 45 degrees off the
    // axis and 0.2 from 90 on. At 67.5, halfway between, it is 1 + (0.2 - 1) * 0.5 = 0.6.
    const std::pair<double, float> cases[] = { { 0.0, 1.0f }, { 67.5, 0.6f }, { 90.0, 0.2f }, { 180.0, 0.2f } };
    for (const auto& [degrees, gain] : cases)
    {
        const double radians = degrees * M_PI / 180.0;
        // The listener moves on a circle of radius 5 around the source, so only the angle to the
        // cone's axis changes.
        const Vector listener{ float(5 * std::sin(radians)), 0, float(5 * std::cos(radians)) };
        system->Set3DListenerAttributes(0, &listener, nullptr, &kForward, &kUp);
        // Pan level 0 keeps the channel at its centred 2D pan whatever the direction, so the cone
        // is the only other gain.
        Channel channel = Play3D(kOrigin, 0.0f);
        channel.Set3DConeSettings(90, 180, 0.2f);
        channel.Set3DConeOrientation(kForward);
        system->Update();
        const std::vector<float> out = Render(1);
        EXPECT_NEAR(out[0], 0.5f * PanLeft(0) * gain, 1e-6) << degrees;
        channel.Stop();
    }
}

TEST_F(AudioLawsTests, BuiltInDistanceLawWithoutTheCustomBit)
{
    system->Set3DSettings(1.0f, 1.0f, 2.0f);
    system->Set3DListenerAttributes(0, &kOrigin, nullptr, &kForward, &kUp);
    for (float distance : { 0.5f, 2.0f, 5.0f, 20.0f })
    {
        Channel channel = Play3D(Vector{ 0, 0, distance }, 0.0f, -1.0f, 2.0f);
        // With minimum distance 2 and rolloff scale 2, a distance of 5 gives 2 / (2 + 2 * 3) =
        // 0.25, and 20 gives 2 / 38. Distances of 0.5 and 2 stay at full gain.
        const float expected = std::min(1.0f, 2.0f / std::max(2.0f + 2.0f * std::max(distance - 2.0f, 0.0f), 1e-6f));
        const std::vector<float> out = Render(1);
        EXPECT_NEAR(out[0], 0.5f * expected, 1e-6) << distance;
        channel.Stop();
    }
}

TEST_F(AudioLawsTests, ReadPositionFollowsPitchAndDoppler)
{
    system->Set3DListenerAttributes(0, &kOrigin, nullptr, &kForward, &kUp);
    // The left output at pan -1 is the interpolated sample: position / 32768.
    auto positions = [&](Channel channel) {
        channel.SetPan(-1.0f);
        channel.SetPaused(false);
        system->Update();
        const std::vector<float> out = Render(1);
        std::vector<double> result;
        for (uint32_t n = 0; n < block; ++n)
            result.push_back(double(out[2 * n]) * 32768.0);
        channel.Stop();
        return result;
    };

    // At 1.37 times the rate, frame 100 reads position 137, and frame 1023 reads about 1401.5,
    // between two samples.
    Channel faster = Play(MakeRamp(4000), true);
    faster.SetFrequency(44100.0f * 1.37f);
    std::vector<double> read = positions(faster);
    for (uint32_t n : { 1u, 100u, 1023u })
        EXPECT_NEAR(read[n] / 32768.0, n * double(44100.0f * 1.37f) / 44100.0 / 32768.0, 1e-6) << n;

    Channel backwards = Play(MakeRamp(4000), true);
    // A negative frequency reads backwards. From 3000, one block ends at 1977, so the start of the
    // sound is not reached.
    backwards.SetPosition(3000, kTimeUnitPCM);
    backwards.SetFrequency(-44100.0f);
    read = positions(backwards);
    for (uint32_t n : { 0u, 1u, 1023u })
        EXPECT_NEAR(read[n] / 32768.0, (3000.0 - n) / 32768.0, 1e-6) << n;

    struct Case
    {
        Vector listenerVelocity;
        Vector sourceVelocity;
        double advance;
    };
    // Both cases close the gap at 34 with sound at 340. A moving source gives 340 / (340 - 34) =
    // 1.111, a moving listener (340 + 34) / 340 = 1.1, so the two are not interchangeable.
    const Case cases[] = { { kOrigin, Vector{ 0, 0, -34 }, 340.0 / 306.0 }, { Vector{ 0, 0, 34 }, kOrigin, 1.1 } };
    for (const Case& c : cases)
    {
        system->Set3DListenerAttributes(0, nullptr, &c.listenerVelocity, nullptr, nullptr);
        Channel moving = Play(MakeRamp(4000, k3DMode), true);
        const Vector source{ 0, 0, 10 };
        moving.Set3DAttributes(&source, &c.sourceVelocity);
        moving.Set3DMinMaxDistance(100, 1000);
        moving.Set3DPanLevel(0.0f);
        read = positions(moving);
        // The slope over the block is the advance per output frame, whatever position the read
        // began at.
        EXPECT_NEAR((read[1023] - read[0]) / 1023.0, c.advance, 1e-4);
    }
}

TEST_F(AudioLawsTests, VolumeStepRampsOverTheNextBlockOnly)
{
    Channel channel = Play(MakeConstant(0.5f));
    channel.SetPan(-1.0f);
    // The first block takes its gain at once.
    EXPECT_NEAR(Render(1)[0], 0.5f, 1e-6);
    // The channel has been heard at gain 1, so the change to 0.5 is spread over 1024 frames: frame
    // 0 has 1 - 0.5 / 1024, frame 511 exactly 0.75 and frame 1023 the full 0.5.
    channel.SetVolume(0.5f);
    const std::vector<float> out = Render(2);
    for (uint32_t n : { 0u, 100u, 511u, 1023u })
        EXPECT_NEAR(out[2 * n], 0.5f * (1.0f + (0.5f - 1.0f) * float(n + 1) / float(block)), 1e-6) << n;
    EXPECT_NEAR(out[2 * (block + 7)], 0.25f, 1e-6);
}

namespace
{
// The callback gets no user pointer, so it leaves its count and last arguments in these globals.
// The test resets the count before it starts.
int s_RolloffCalls = 0;
float s_RolloffDistance = 0.0f;
Channel s_RolloffChannel;

float QuarterRolloff(Channel* channel, float distance)
{
    ++s_RolloffCalls;
    s_RolloffDistance = distance;
    s_RolloffChannel = *channel;
    return 0.25f;
}
}

TEST_F(AudioLawsTests, RolloffCallbackIsAskedInTheUpdateAndFourSettersOnly)
{
    s_RolloffCalls = 0;
    system->Set3DRolloffCallback(&QuarterRolloff);
    system->Set3DListenerAttributes(0, &kOrigin, nullptr, &kForward, &kUp);
    Channel channel = Play(MakeConstant(0.5f, 16384, 1, k3DMode | kModeCustomRolloff), true);
    const Vector source{ 0, 0, 10 };
    channel.Set3DAttributes(&source, nullptr);
    channel.Set3DPanLevel(0.0f);
    // Playing the sound, placing it and setting its pan level ask for the rolloff once in all.
    // Pan, volume, doppler level and a rendered block must add nothing.
    EXPECT_EQ(s_RolloffCalls, 1);
    channel.SetPan(-1.0f);
    channel.SetVolume(1.0f);
    channel.Set3DDopplerLevel(1.0f);
    Render(1);
    EXPECT_EQ(s_RolloffCalls, 1);
    // SetMode is given no custom rolloff bit, yet the callback must still be asked afterwards.
    // These three setters ask once each, which makes 4, and the update makes 5.
    channel.SetMode(kMode3D);
    channel.Set3DMinMaxDistance(1, 100);
    channel.SetPaused(false);
    EXPECT_EQ(s_RolloffCalls, 4);
    system->Update();
    EXPECT_EQ(s_RolloffCalls, 5);
    EXPECT_TRUE(s_RolloffChannel == channel);
    EXPECT_FLOAT_EQ(s_RolloffDistance, 10.0f);
    EXPECT_NEAR(Render(1)[0], 0.5f * 0.25f, 1e-6);
}
