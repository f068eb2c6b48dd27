/*
 * Checks that reverb objects and the reverb unit store and return their settings while the mix
 * stays exactly the same. Each test renders a tone first, sets up the reverb, and compares a
 * second rendering with the first sample by sample.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

using namespace Audio;

class AudioReverbTests : public AudioKitFixture
{
protected:
    void SetUp() override { Start(); }

    // Two calls must give equal vectors, so each plays a new sound from its start and stops it
    // before returning. Anything left playing would be mixed into the next rendering.
    std::vector<float> RenderTone()
    {
        Channel channel = Play(MakeConstant(0.25f));
        channel.SetPan(0.3f);
        std::vector<float> out = Render(2);
        channel.Stop();
        return out;
    }
};

TEST_F(AudioReverbTests, ReverbKeepsWhatItIsGivenAndLeavesTheMixAlone)
{
    const std::vector<float> before = RenderTone();
    Reverb reverb;
    ASSERT_EQ(system->CreateReverb(&reverb), kOK);
    ReverbProperties properties;
    properties.environment = 3;
    properties.room = -500;
    properties.decayTime = 2.5f;
    properties.reflectionsDelay = 0.02f;
    properties.density = 80.0f;
    properties.flags = 0x3F;
    const Vector position{ 1.0f, 2.0f, -3.0f };
    ASSERT_EQ(reverb.SetActive(true), kOK);
    ASSERT_EQ(reverb.Set3DAttributes(&position, 5.0f, 20.0f), kOK);
    ASSERT_EQ(reverb.SetProperties(&properties), kOK);

    bool active = false;
    Vector readPosition;
    float minDistance = 0.0f, maxDistance = 0.0f;
    ReverbProperties read;
    reverb.GetActive(&active);
    reverb.Get3DAttributes(&readPosition, &minDistance, &maxDistance);
    reverb.GetProperties(&read);
    EXPECT_TRUE(active);
    EXPECT_EQ(readPosition.z, -3.0f);
    EXPECT_EQ(minDistance, 5.0f);
    EXPECT_EQ(maxDistance, 20.0f);
    // The comparison covers the whole structure, including the fields this test leaves at their
    // defaults.
    EXPECT_EQ(std::memcmp(&read, &properties, sizeof(read)), 0);
    // A minimum distance above the maximum is refused.
    EXPECT_EQ(reverb.Set3DAttributes(&position, 30.0f, 20.0f), kErrInvalidParameter);
    EXPECT_EQ(RenderTone(), before);

    ASSERT_EQ(reverb.Release(), kOK);
    EXPECT_EQ(reverb.GetActive(&active), kErrInvalidHandle);
}

TEST_F(AudioReverbTests, RoomReverbUnitKeepsItsParametersAndPassesTheAudio)
{
    const std::vector<float> before = RenderTone();
    DSP unit;
    ASSERT_EQ(system->CreateDSPByType(kDSPTypeSFXReverb, &unit), kOK);
    // Each index gets a different value, so mixed-up parameters show, and the half shows if a
    // value is cut to an integer. The count itself is the first index out of range.
    for (int i = 0; i < kSFXReverbParameterCount; ++i)
        ASSERT_EQ(unit.SetParameter(i, -100.0f * float(i) + 0.5f), kOK);
    for (int i = 0; i < kSFXReverbParameterCount; ++i)
    {
        float value = 0.0f;
        ASSERT_EQ(unit.GetParameter(i, &value), kOK);
        EXPECT_EQ(value, -100.0f * float(i) + 0.5f);
    }
    EXPECT_EQ(unit.SetParameter(kSFXReverbParameterCount, 1.0f), kErrInvalidParameter);
    EXPECT_EQ(unit.SetParameter(-1, 1.0f), kErrInvalidParameter);
    master.AddDSP(unit);
    // Bypass is turned off so that the unit itself has to pass the audio unchanged.
    unit.SetBypass(false);
    EXPECT_EQ(RenderTone(), before);

    DSP other;
    EXPECT_EQ(system->CreateDSPByType(3, &other), kErrUnsupported);
}
