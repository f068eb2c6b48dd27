/*
 * Checks how effect units are chained on channel groups, by playing a constant through units with
 * simple arithmetic and comparing one output frame with the sum worked out by hand. The sound is
 * panned hard left, so it enters the chain as (0.5, 0), and the right side shows what a unit adds
 * to silence. MakeUnit wraps a read callback, and Heard renders two blocks, so each call also
 * moves the playback on.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

using namespace Audio;

namespace
{
// Buffers are interleaved, so a callback covers length times inChannels samples.
int AddOne(DSPState*, float* in, float* out, uint32_t length, int inChannels, int)
{
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] + 1.0f;
    return 0;
}

int Double(DSPState*, float* in, float* out, uint32_t length, int inChannels, int)
{
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = in[i] * 2.0f;
    return 0;
}

// Leaves the output untouched on purpose, and reports the length it was given through userData.
int WriteNothing(DSPState* state, float*, float*, uint32_t length, int, int)
{
    *static_cast<uint32_t*>(state->userData) = length;
    return 0;
}

int Quarter(DSPState*, float*, float* out, uint32_t length, int inChannels, int)
{
    for (uint32_t i = 0; i < length * uint32_t(inChannels); ++i)
        out[i] = 0.25f;
    return 0;
}
}

class AudioUnitTests : public AudioKitFixture
{
protected:
    DSP MakeUnit(DSPReadCallback read, void* userData = nullptr)
    {
        DSPDescription description;
        description.read = read;
        description.userData = userData;
        DSP unit;
        EXPECT_EQ(system->CreateDSP(&description, &unit), kOK);
        return unit;
    }

    // The left and right outputs of the second block rendered.
    std::pair<float, float> Heard()
    {
        // Skips the first block: with 1024 frames the pair is samples 2048 and 2049.
        const std::vector<float> out = Render(2);
        return { out[2 * block], out[2 * block + 1] };
    }
};

TEST_F(AudioUnitTests, ChainRunsInOrderAddedAndBypassAndRemovalTakeUnitsOut)
{
    Start();
    Channel channel = Play(MakeConstant(0.5f));
    channel.SetPan(-1.0f);
    DSP addOne = MakeUnit(&AddOne);
    DSP twice = MakeUnit(&Double);
    master.AddDSP(addOne);
    master.AddDSP(twice);
    // (0.5, 0) plus 1 is (1.5, 1), doubled (3, 2). The other order would give (2, 1).
    EXPECT_EQ(Heard(), std::make_pair(3.0f, 2.0f));
    addOne.SetBypass(true);
    // With the addition bypassed, only the doubling is left: (1, 0).
    EXPECT_EQ(Heard(), std::make_pair(1.0f, 0.0f));
    addOne.SetBypass(false);
    twice.Remove();
    EXPECT_EQ(Heard(), std::make_pair(1.5f, 1.0f));
    EXPECT_EQ(twice.Release(), kOK);
    // Release ends the handle, so later calls on it are refused.
    EXPECT_EQ(twice.SetBypass(true), kErrInvalidHandle);
}

TEST_F(AudioUnitTests, SilentUnitPassesItsInputAndSeesTheBufferLength)
{
    Start(kSpeakerStereo, 256);
    uint32_t seen = 0;
    master.AddDSP(MakeUnit(&WriteNothing, &seen));
    Channel channel = Play(MakeConstant(0.5f));
    channel.SetPan(-1.0f);
    EXPECT_EQ(Heard(), std::make_pair(0.5f, 0.0f));
    EXPECT_EQ(seen, 256u);
    // Two blocks of 256 frames in stereo make 1024 samples.
    EXPECT_EQ(output->GetRendered().size(), 2u * 2 * 256);
    EXPECT_EQ(Clock(), 2u * 256);
}

TEST_F(AudioUnitTests, GroupUnitsRunBeforeTheMastersAndGroupVolumesMultiply)
{
    Start();
    ChannelGroup group;
    ASSERT_EQ(system->CreateChannelGroup("effects", &group), kOK);
    ChannelGroup parent;
    group.GetParentGroup(&parent);
    EXPECT_TRUE(parent == master);
    group.AddDSP(MakeUnit(&Double));
    master.AddDSP(MakeUnit(&AddOne));
    Channel channel = Play(MakeConstant(0.5f));
    channel.SetPan(-1.0f);
    channel.SetChannelGroup(group);
    // The group doubles to (1, 0), then the master adds 1. With the master first it would be (3,
    // 2).
    EXPECT_EQ(Heard(), std::make_pair(2.0f, 1.0f));

    // Releasing the group hands its channel to the master: its unit and volume go.
    group.SetVolume(0.5f);
    // 0.5 doubled and halved by the group volume is 0.5, plus 1 gives 1.5. After the release the
    // plain 0.5 plus 1 gives the same.
    EXPECT_EQ(Heard(), std::make_pair(1.5f, 1.0f));
    ASSERT_EQ(group.Release(), kOK);
    EXPECT_EQ(Heard(), std::make_pair(1.5f, 1.0f));
    ChannelGroup now;
    channel.GetChannelGroup(&now);
    EXPECT_TRUE(now == master);
    // A group cannot become its own child.
    EXPECT_EQ(master.AddGroup(master), kErrInvalidParameter);
}

TEST_F(AudioUnitTests, UnitAsGeneratorPlaysUntilRemoved)
{
    Start();
    DSP generator = MakeUnit(&Quarter);
    Channel channel;
    ASSERT_EQ(system->PlayDSP(-1, generator, false, &channel), kOK);
    EXPECT_EQ(Heard(), std::make_pair(0.25f, 0.25f));
    generator.Remove();
    bool playing = false;
    // Removing the generator ends its channel, so the handle is no longer valid.
    EXPECT_EQ(channel.IsPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(Heard(), std::make_pair(0.0f, 0.0f));
}
