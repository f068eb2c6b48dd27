#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>
#include "Kits/Audio/MemoryOutput.h"
#include "Kits/Audio/SDLAudioOutput.h"
#include "Runtime/Utilities/LogAssert.h"

// The SDL output on SDL's disk driver, which writes what the device would play into a
// file, against the memory output rendering the same blocks.
namespace
{
const Audio::OutputFormat kFormat{48000, 2, 256};

// Block after block the same sound for any output: frame n holds n + 1 on the left and
// -(n + 1) on the right, so a lost, repeated or swapped frame shows.
class CountingSource : public Audio::BlockSource
{
public:
    void MixBlock(float* out) override
    {
        for (uint32_t i = 0; i < kFormat.blockLength; ++i)
        {
            ++m_Frame;
            out[2 * i] = float(m_Frame);
            out[2 * i + 1] = -float(m_Frame);
        }
    }

private:
    uint64_t m_Frame = 0;
};

std::vector<float> ReadSamples(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Plays the source on the disk driver until the file holds the frames past its leading
// silence (the device plays silence until the ring is first full).
std::vector<float> PlayToDisk(const char* delayMs, size_t frames, uint64_t& underruns)
{
    const std::string path = ::testing::TempDir() + "/sdl-audio-" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", delayMs, 1);
    CountingSource source;
    Audio::SDLAudioOutput output;
    std::string error;
    EXPECT_TRUE(output.Start(source, kFormat, error)) << error;
    EXPECT_FALSE(output.IsSilent());
    std::vector<float> played;
    for (int waited = 0; waited < 1000; ++waited)
    {
        played = ReadSamples(path);
        size_t first = 0;
        while (first < played.size() && played[first] == 0.0F)
            ++first;
        const size_t sounding = size_t(std::count_if(played.begin() + long(first), played.end(), [](float s) { return s != 0.0F; }));
        if (sounding >= frames * 2)
        {
            played.erase(played.begin(), played.begin() + long(first));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    output.Stop();
    underruns = output.GetUnderrunCount();
    unlink(path.c_str());
    unsetenv("SDL_AUDIODRIVER");
    return played;
}
}

// At the pace of a device, the speakers get exactly the memory output's samples.
TEST(SDLAudioOutput, TheDeviceReceivesTheSamplesOfTheMemoryOutput)
{
    const int blocks = 24;
    CountingSource source;
    Audio::MemoryOutput memory(1, 2);
    std::string error;
    ASSERT_TRUE(memory.Start(source, kFormat, error));
    memory.RenderBlocks(blocks);
    const std::vector<float>& expected = memory.GetRendered();
    memory.Stop();

    uint64_t underruns = 0;
    std::vector<float> played = PlayToDisk("40", size_t(blocks) * kFormat.blockLength, underruns);
    // A loaded machine can still starve the device now and then: the silence it played
    // then is no frame of the source's.
    std::vector<float> sounding;
    for (size_t i = 0; i + 1 < played.size(); i += 2)
        if (played[i] != 0.0F || played[i + 1] != 0.0F)
            sounding.insert(sounding.end(), {played[i], played[i + 1]});
    played.swap(sounding);
    ASSERT_GE(played.size(), expected.size());
    played.resize(expected.size());
    EXPECT_EQ(played, expected);
}

// A device that takes frames as fast as it can: the callback plays silence when the ring
// runs dry, but no frame of the mixer's is lost, repeated or reordered on the way.
TEST(SDLAudioOutput, AConsumerFasterThanTheMixerLosesNoFrame)
{
    const size_t frames = 100 * kFormat.blockLength;
    uint64_t underruns = 0;
    const std::vector<float> played = PlayToDisk("0", frames, underruns);
    uint64_t next = 1;
    for (size_t i = 0; i + 1 < played.size(); i += 2)
    {
        if (played[i] == 0.0F && played[i + 1] == 0.0F)
            continue;
        ASSERT_EQ(played[i], float(next)) << "frame " << i / 2;
        ASSERT_EQ(played[i + 1], -float(next));
        ++next;
    }
    EXPECT_GE(next, frames);
}

// No device: the game goes on silent after one warning, its blocks mixed on the clock.
TEST(SDLAudioOutput, WithoutADeviceTheSoundGoesOnSilentAfterOneWarning)
{
    static int warnings = 0;
    warnings = 0;
    SetLogEntryObserver([](const char* message, const char*, int, const char*, int, int mode, int, const void*) {
        if (mode == kLogModeWarning && std::string(message).find("sound device") != std::string::npos)
            ++warnings;
    });
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CountingSource source;
    Audio::SDLAudioOutput output;
    std::string error;
    EXPECT_TRUE(output.Start(source, kFormat, error)) << error;
    EXPECT_TRUE(output.IsSilent());
    output.Stop();
    EXPECT_FALSE(output.IsSilent());
    unsetenv("SDL_AUDIODRIVER");
    SetLogEntryObserver(nullptr);
    EXPECT_EQ(warnings, 1);
}
