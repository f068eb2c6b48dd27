/*
 * Runs an audio system on the memory output, so a test can render a chosen number of blocks and
 * check the samples. A test calls Start before any other helper, since they all use the system and
 * output it sets; then it makes a sound, plays it and renders. Changes to m_Settings count only if
 * made before Start. TearDown puts back the global settings, so one test's choices do not reach
 * the next.
 */
#pragma once
#include <gtest/gtest.h>

#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"

#include <cmath>
#include <cstring>
#include <vector>

// A started system on the memory output, and sounds made from plain arrays.
class AudioKitFixture : public testing::Test
{
protected:
    // A blockLength of 0 keeps the system's own block size; block then tells tests what it is. The
    // settings go in before the system is created, and the speaker mode and buffer size before
    // Init.
    void Start(int speakerMode = Audio::kSpeakerStereo, uint32_t blockLength = 0, int channels = 100)
    {
        Audio::KitSettings settings = m_Settings;
        settings.output = Audio::OutputKind::Memory;
        ASSERT_TRUE(Audio::SetKitSettings(settings));
        ASSERT_EQ(Audio::System::Create(&system), Audio::kOK);
        ASSERT_EQ(system->SetSpeakerMode(speakerMode), Audio::kOK);
        if (blockLength != 0)
        {
            ASSERT_EQ(system->SetDSPBufferSize(blockLength, 4), Audio::kOK);
        }
        ASSERT_EQ(system->Init(channels, 0, nullptr), Audio::kOK);
        // The cast holds because the settings above chose the memory output.
        output = static_cast<Audio::MemoryOutput*>(system->GetOutput());
        ASSERT_EQ(system->GetMasterChannelGroup(&master), Audio::kOK);
        system->GetSoftwareFormat(nullptr, &outputChannels, nullptr);
        system->GetDSPBufferSize(&block, nullptr);
    }

    void TearDown() override
    {
        // A test may release the system itself, but must then set the pointer to null.
        if (system)
            system->Release();
        Audio::SetKitSettings(Audio::KitSettings());
        Audio::ClearOperationFailures();
    }

    Audio::Sound MakeSound(const void* data, uint32_t bytes, int format, int channels,
                           uint32_t mode = Audio::kModeOpenMemory | Audio::kMode2D | Audio::kModeLoopOff)
    {
        Audio::CreateSoundInfo info;
        info.length = bytes;
        info.format = format;
        info.channels = channels;
        info.defaultFrequency = 44100;
        info.suggestedSoundType = Audio::kSoundTypeRaw;
        Audio::Sound sound;
        EXPECT_EQ(system->CreateSound(static_cast<const char*>(data), mode, &info, &sound), Audio::kOK);
        return sound;
    }

    // A float sound of frames x channels equal samples.
    Audio::Sound MakeConstant(float value, uint32_t frames = 16384, int channels = 1,
                              uint32_t mode = Audio::kModeOpenMemory | Audio::kMode2D | Audio::kModeLoopOff)
    {
        // The array is gone when this returns, so nothing may read it after CreateSound.
        std::vector<float> samples(size_t(frames) * channels, value);
        return MakeSound(samples.data(), uint32_t(samples.size() * 4), Audio::kFormatFloat, channels, mode);
    }

    // A 16-bit mono sound whose sample i is i: its output shows the read position.
    Audio::Sound MakeRamp(uint32_t frames, uint32_t mode = Audio::kModeOpenMemory | Audio::kMode2D | Audio::kModeLoopOff)
    {
        // Values stay equal to their index up to 32767; a longer ramp would turn negative.
        std::vector<int16_t> samples(frames);
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = int16_t(i);
        return MakeSound(samples.data(), frames * 2, Audio::kFormatPCM16, 1, mode);
    }

    Audio::Channel Play(const Audio::Sound& sound, bool paused = false)
    {
        Audio::Channel channel;
        EXPECT_EQ(system->PlaySound(-1, sound, paused, &channel), Audio::kOK);
        return channel;
    }

    std::vector<float> Render(int blocks)
    {
        // Dropping earlier blocks makes index 0 the first new frame. In stereo, frame n is at 2n
        // on the left and 2n + 1 on the right.
        output->ClearRendered();
        output->RenderBlocks(blocks);
        return output->GetRendered();
    }

    uint64_t Clock()
    {
        uint32_t high = 0, low = 0;
        system->GetDSPClock(&high, &low);
        return uint64_t(high) << 32 | low;
    }

    // Pan -1 to 1 maps to 0 to 90 degrees, so the squares of both gains add up to 1: pan 0 gives
    // 0.7071 on each side.
    static float PanLeft(float pan) { return float(std::cos((pan + 1.0) * M_PI / 4.0)); }
    static float PanRight(float pan) { return float(std::sin((pan + 1.0) * M_PI / 4.0)); }

    Audio::KitSettings m_Settings;
    Audio::System* system = nullptr;
    Audio::MemoryOutput* output = nullptr;
    Audio::ChannelGroup master;
    int outputChannels = 0;
    uint32_t block = 0;
};
