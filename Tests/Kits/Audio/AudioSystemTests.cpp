/*
 * Drives the audio kit end to end through its public System, Sound and Channel calls and compares
 * what comes out, sample by sample or by the mix clock. Tests reach a running system in two ways:
 * the fixture's Start, with blocks then pulled by Render or RenderBlocks, or by hand with
 * SetKitSettings, System::Create and Init in that order. Where the output runs on its own pace, a
 * virtual clock stands in for time, and advancing it makes a known number of blocks due. The
 * stress test at the end leaves the real clock running so that mixing overlaps with the main
 * thread's calls.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

#include "Kits/Audio/PacedOutput.h"
#include "Platform/PlatformClock.h"
#include "Runtime/Threads/Thread.h"

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace Audio;

namespace
{
// Nanoseconds the clock must move for count blocks to be due.
uint64_t TicksForBlocks(uint64_t count, uint32_t blockLength = 1024, int rate = 44100)
{
    // Rounds up, because a clock that stops a fraction of a nanosecond early leaves the last block
    // not yet due. Three blocks of 1024 at 44100 Hz come to 69659863.9 ns, so the result is
    // 69659864.
    return (count * blockLength * 1000000000ull + uint64_t(rate) - 1) / uint64_t(rate);
}

// Holds the virtual clock for one scope, so a failed ASSERT that leaves the test early still gives
// the real clock back to the tests after it.
class VirtualClockScope
{
public:
    VirtualClockScope() { PlatformUseVirtualClock(true); }
    ~VirtualClockScope() { PlatformUseVirtualClock(false); }
};

// Named by the process, so runs of this program side by side do not write one file.
std::string TempPath(const char* name)
{
    return testing::TempDir() + "audio_" + std::to_string(getpid()) + "_" + name;
}
}

class AudioSystemTests : public AudioKitFixture
{
protected:
    // The calls both the memory and the WAV runs make; render(count) lets count blocks go by.
    template<class Render>
    void ScriptedRun(Render render)
    {
        // Loops because the run lasts 7 blocks, 7168 output frames, and the ramp is only 3000
        // long. Pan, volume and frequency change between the two renders, so both outputs must
        // apply each change at the same block for the results to match.
        Sound ramp = MakeRamp(3000, kModeOpenMemory | kMode2D | kModeLoopNormal);
        Channel left = Play(ramp);
        left.SetPan(-0.5f);
        render(2);
        left.SetVolume(0.25f);
        Channel right = Play(MakeConstant(0.125f, 5000));
        right.SetFrequency(30000.0f);
        render(5);
    }

    std::vector<float> ReadWav(const std::string& path, SF_INFO& info)
    {
        // The caller passes info zeroed, as libsndfile wants when opening for reading. EXPECT_NE
        // does not stop the function, which is why the read below has its own null check.
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
        if (file)
        {
            sf_readf_float(file, samples.data(), info.frames);
            sf_close(file);
        }
        return samples;
    }

    // Returns void because ASSERT_EQ can only be used in such a function.
    void StartWav(const std::string& path)
    {
        KitSettings settings;
        settings.output = OutputKind::WavWriter;
        settings.wavPath = path;
        SetKitSettings(settings);
        ASSERT_EQ(System::Create(&system), kOK);
        ASSERT_EQ(system->Init(100, 0, nullptr), kOK);
    }

    void StopSystem()
    {
        // Release must come before the WAV file is read back or the thread exits are counted.
        // Clearing the pointer leaves the member ready for the next System::Create in the same
        // test.
        system->Release();
        system = nullptr;
    }
};

TEST_F(AudioSystemTests, SpeakerModesGiveTheirOutputChannels)
{
    // Indexed by speaker mode; modes 0 and 7 both come out as stereo.
    const int expected[] = { 2, 1, 2, 4, 5, 6, 8, 2 };
    for (int mode = 0; mode < 8; ++mode)
    {
        Start(mode);
        EXPECT_EQ(outputChannels, expected[mode]) << mode;
        int inputs = 0;
        system->GetSoftwareFormat(nullptr, nullptr, &inputs);
        // The input channel count stays at 8 in every mode, even where the output has one channel.
        EXPECT_EQ(inputs, 8);
        // Pans act on the front pair; a mono output takes the unpanned sound.
        Channel channel = Play(MakeConstant(0.5f));
        channel.SetPan(-1.0f);
        const std::vector<float> out = Render(1);
        ASSERT_EQ(out.size(), size_t(block) * expected[mode]);
        // Panned hard left, the constant reaches output 0 at full level and the others stay
        // silent. In mono there is only output 0, so the same check covers the unpanned case.
        EXPECT_NEAR(out[0], 0.5f, 1e-6) << mode;
        for (int c = 1; c < expected[mode]; ++c)
            EXPECT_NEAR(out[c], 0.0f, 1e-6) << mode << " " << c;
        StopSystem();
    }
}

TEST_F(AudioSystemTests, OutputRateSetsTheFormatAndTheResamplingStep)
{
    m_Settings.outputRate = 22050;
    Start();
    int rate = 0;
    system->GetSoftwareFormat(&rate, nullptr, nullptr);
    EXPECT_EQ(rate, 22050);
    Channel channel = Play(MakeRamp(4000));
    channel.SetPan(-1.0f);
    const std::vector<float> out = Render(1);
    // A 44100 Hz sound moves two stored frames per output frame.
    EXPECT_NEAR(out[2 * 300], 600.0f / 32768.0f, 1e-6);
    // The clock counts output frames, not stored ones: one block has passed although about 2048
    // stored frames were used.
    EXPECT_EQ(Clock(), block);
    KitSettings tooSlow;
    tooSlow.outputRate = 7999;
    EXPECT_FALSE(SetKitSettings(tooSlow));
}

TEST_F(AudioSystemTests, SixChannelSoundGoesChannelToOutput)
{
    Start(kSpeaker5Point1);
    std::vector<float> samples;
    for (int i = 0; i < 2048; ++i)
        for (int c = 0; c < 6; ++c)
            samples.push_back(0.1f * float(c + 1));
    // The size is in bytes: 2048 frames of 6 channels at 4 bytes make 49152.
    Play(MakeSound(samples.data(), uint32_t(samples.size() * 4), kFormatFloat, 6));
    const std::vector<float> out = Render(1);
    // Looks at frame 7 of the interleaved output, samples 42 to 47, which should hold 0.1 to 0.6
    // in channel order. Any swap between channels shows as a wrong step.
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(out[6 * 7 + c], 0.1f * float(c + 1), 1e-6) << c;
}

TEST_F(AudioSystemTests, NoDriverTakesTheNoSoundOutputPacedByTheClock)
{
    VirtualClockScope clock;
    KitSettings settings;
    settings.output = OutputKind::Memory;
    settings.memoryDriverCount = 0;
    SetKitSettings(settings);
    ASSERT_EQ(System::Create(&system), kOK);
    int drivers = -1;
    ASSERT_EQ(system->GetNumDrivers(&drivers), kOK);
    EXPECT_EQ(drivers, 0);
    // The output is chosen between Create and Init, after the driver count has come back as 0.
    ASSERT_EQ(system->SetOutput(kOutputNoSound), kOK);
    ASSERT_EQ(system->Init(100, 0, nullptr), kOK);
    Play(MakeConstant(0.5f));
    PlatformAdvanceVirtualClock(TicksForBlocks(3));
    EXPECT_EQ(Clock(), 3u * 1024);
    // Half a block makes nothing due, so the clock stays at 3072. The half is kept: with the next
    // full block the time stands at about 4.5 blocks, and 4 of them, 4096 frames, are counted.
    PlatformAdvanceVirtualClock(TicksForBlocks(1) / 2);
    EXPECT_EQ(Clock(), 3u * 1024);
    PlatformAdvanceVirtualClock(TicksForBlocks(1));
    EXPECT_EQ(Clock(), 4u * 1024);
    ASSERT_EQ(system->GetChannelRuns().size(), 0u);
}

namespace
{
std::atomic<int> s_DeviceCallbacks{ 0 };
int s_DeviceCallbackType = -1;
int CountDeviceCallback(System*, int type, void*, void*)
{
    ++s_DeviceCallbacks;
    s_DeviceCallbackType = type;
    return 0;
}
}

TEST_F(AudioSystemTests, DeviceListChangeIsReportedInsideTheUpdate)
{
    Start();
    // The counters outlive a single test, so they are set back before use.
    s_DeviceCallbacks = 0;
    system->SetCallback(&CountDeviceCallback);
    output->ChangeDevices(2);
    // ChangeDevices only leaves the change to be noticed; the callback comes from the next Update.
    // The second Update below must stay quiet, since the change has been reported by then.
    EXPECT_EQ(s_DeviceCallbacks, 0);
    system->Update();
    EXPECT_EQ(s_DeviceCallbacks, 1);
    EXPECT_EQ(s_DeviceCallbackType, kSystemCallbackDeviceListChanged);
    int drivers = 0;
    system->GetNumDrivers(&drivers);
    EXPECT_EQ(drivers, 2);
    system->Update();
    EXPECT_EQ(s_DeviceCallbacks, 1);
}

TEST_F(AudioSystemTests, WavFileEqualsTheMemoryOutputAndRepeats)
{
    Start();
    ScriptedRun([&](int blocks) { output->RenderBlocks(blocks); });
    // Copied by value before StopSystem, as it has to outlast the system that made it.
    const std::vector<float> memory = output->GetRendered();
    StopSystem();

    VirtualClockScope clock;
    std::vector<std::string> contents;
    for (const char* name : { "run-1.wav", "run-2.wav" })
    {
        const std::string path = TempPath(name);
        StartWav(path);
        // Each advance is rounded up, so the two together run less than 2 ns over, far too little
        // for an eighth block.
        ScriptedRun([&](int blocks) { PlatformAdvanceVirtualClock(TicksForBlocks(blocks)); });
        // Read before StopSystem, because the clock belongs to the system.
        const uint64_t frames = Clock();
        StopSystem();
        SF_INFO info = {};
        const std::vector<float> wav = ReadWav(path, info);
        EXPECT_EQ(uint64_t(info.frames), frames);
        EXPECT_EQ(frames, 7u * 1024);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Exact equality is possible because the file stores 32-bit floats, so no sample is
        // rounded on the way.
        EXPECT_EQ(wav, memory);
        std::ifstream file(path, std::ios::binary);
        contents.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Compares whole files, header included, so a time or other value that differs between runs
    // would fail here even with equal samples.
    EXPECT_EQ(contents[0], contents[1]);
}

TEST_F(AudioSystemTests, UnopenableWavPathFailsTheStartWithTheSystemsText)
{
    KitSettings settings;
    settings.output = OutputKind::WavWriter;
    settings.wavPath = "/nonexistent-folder/out.wav";
    SetKitSettings(settings);
    ASSERT_EQ(System::Create(&system), kOK);
    // Create succeeds; the path is tried in Init, and that is where the error appears. Afterwards
    // the object still answers calls, with kErrNotStarted.
    EXPECT_EQ(system->Init(100, 0, nullptr), kErrOutput);
    EXPECT_FALSE(system->GetOutputError().empty());
    Sound sound;
    CreateSoundInfo info;
    EXPECT_EQ(system->CreateSound("", kModeOpenMemory, &info, &sound), kErrNotStarted);
}

TEST_F(AudioSystemTests, TestSwitchMakesTheNamedOperationFail)
{
    SetOperationFailure("System::GetNumDrivers", 104);
    Start();
    int drivers = 0;
    // The given number comes back unchanged, and Update shows that other operations still work.
    EXPECT_EQ(system->GetNumDrivers(&drivers), 104);
    EXPECT_EQ(system->Update(), kOK);
}

namespace
{
// Atomic because the hooks run on the kit's own thread while the test reads the counts.
std::atomic<int> s_Starts{ 0 };
std::atomic<int> s_Exits{ 0 };
std::atomic<bool> s_HookOnMainThread{ false };
void CountStart()
{
    ++s_Starts;
    // Keeps an earlier true, so one start on the main thread is enough to fail the test.
    s_HookOnMainThread = s_HookOnMainThread || IsCurrentThread(GetMainThreadHandle());
}
void CountExit() { ++s_Exits; }
}

TEST_F(AudioSystemTests, KitThreadRunsItsHooksOnce)
{
    VirtualClockScope clock;
    s_Starts = 0;
    s_Exits = 0;
    KitSettings settings;
    settings.output = OutputKind::NoSound;
    settings.threadStart = &CountStart;
    settings.threadExit = &CountExit;
    SetKitSettings(settings);
    ASSERT_EQ(System::Create(&system), kOK);
    ASSERT_EQ(system->Init(100, 0, nullptr), kOK);
    PlatformAdvanceVirtualClock(TicksForBlocks(4));
    EXPECT_EQ(s_Starts, 1);
    StopSystem();
    EXPECT_EQ(s_Starts, 1);
    // Read straight after Release, so the thread must have run its exit hook by the time Release
    // returns.
    EXPECT_EQ(s_Exits, 1);
    EXPECT_FALSE(s_HookOnMainThread);
}

TEST_F(AudioSystemTests, StressNoSoundOutputMixesWhileTheMainThreadPlaysSetsAndStops)
{
    KitSettings settings;
    settings.output = OutputKind::NoSound;
    SetKitSettings(settings);
    ASSERT_EQ(System::Create(&system), kOK);
    // Blocks of 64 frames last about 1.5 ms at 44100 Hz, so the mixer runs often between the main
    // thread's calls.
    ASSERT_EQ(system->SetDSPBufferSize(64, 2), kOK);
    ASSERT_EQ(system->Init(100, 0, nullptr), kOK);
    ChannelGroup group;
    system->CreateChannelGroup("group", &group);
    Sound sound = MakeConstant(0.5f, 4096, 1, kModeOpenMemory | kMode3D | kModeLoopNormal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    int rounds = 0;
    // Runs for at least 400 ms and at least 3 rounds, so a slow machine still plays 300 channels.
    while (std::chrono::steady_clock::now() < end || rounds < 3)
    {
        std::vector<Channel> channels;
        for (int i = 0; i < 100; ++i)
        {
            // Starts paused, so that volume, pan, frequency, position and group are all set before
            // the channel is heard.
            Channel channel = Play(sound, true);
            channel.SetVolume(float(i) / 100.0f);
            channel.SetPan(float(i % 3) - 1.0f);
            channel.SetFrequency(22050.0f + float(i) * 100.0f);
            const Vector position{ float(i), 0, 1 };
            channel.Set3DAttributes(&position, nullptr);
            if (i % 2)
                channel.SetChannelGroup(group);
            channel.SetPaused(false);
            channels.push_back(channel);
        }
        system->Update();
        for (Channel& channel : channels)
            channel.Stop();
        ++rounds;
    }
    const uint64_t clock = Clock();
    EXPECT_GT(clock, 0u);
    // The list of runs ends at exactly kRecordedRuns entries, however many rounds the time
    // allowed.
    EXPECT_EQ(system->GetChannelRuns().size(), kRecordedRuns);
}
