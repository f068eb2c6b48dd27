/*
 * Checks the audio manager's start-up and restart, its volume, scheduling and pausing, and the log
 * of play events. Driver settings and injected failures must be in place before StartManager,
 * which builds the kit. Sources are then started with Play, take effect in the manager's Update,
 * and sound as Render advances the kit's clock. Because the clock stands still between renders,
 * the tests can predict the exact sample of each start, pause and stop.
 */
#include "AudioTestSupport.h"
#include <fstream>
#include <limits>
#include <unistd.h>
#include "Kits/Audio/AudioLaws.h"
#include "Support/StoredFields.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The kit's text for kErrInvalidHandle, which the manager appends to its own message for the
// failed step.
const std::string kKitError = "An invalid object handle was used. ";

// The frame each clip's channel was first heard on, by clip.
uint64_t FirstHeardFrame(Audio::System& system, const AudioClip& clip)
{
    // A channel may exist without having sounded, so only runs marked as heard count. The largest
    // value stands for a clip that was never heard.
    for (const Audio::ChannelRun& run : system.GetChannelRuns())
        if (run.sound == clip.GetSound() && run.heard)
            return run.firstFrame;
    return std::numeric_limits<uint64_t>::max();
}

TEST_F(AudioTest, ManagerFieldsRoundTripThroughTheWriter)
{
    AudioManager& manager = StartManager();
    manager.SetVolume(0.25F);
    manager.SetRolloffScale(2.0F);
    manager.SetDopplerFactor(0.5F);
    manager.SetDefaultSpeakerMode(5);
    manager.SetDSPBufferSize(256);
    const std::vector<uint8_t> bytes = WriteStoredFields(manager);
    // Four floats and two integers of 4 bytes each make 24 bytes.
    ASSERT_EQ(bytes.size(), 24u);
    AudioManager* read = static_cast<AudioManager*>(CreateObjectOfClass(kClassIDAudioManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    ReadStoredFields(*read, bytes);
    EXPECT_EQ(read->GetVolume(), 0.25F);
    EXPECT_EQ(read->GetRolloffScale(), 2.0F);
    // Not set above, so this is the default carried through the round trip.
    EXPECT_EQ(read->GetSpeedOfSound(), 347.0F);
    EXPECT_EQ(read->GetDopplerFactor(), 0.5F);
    EXPECT_EQ(read->GetDefaultSpeakerMode(), 5);
    EXPECT_EQ(read->GetDSPBufferSize(), 256);
    DestroyObjectNow(read);
}

TEST_F(AudioTest, StartUpChoosesTheOutputSpeakerModeAndBufferSize)
{
    // kitMode can differ from defaultMode: mode 6 on a driver of mode 2 runs the kit in mode 2. A
    // buffer size of 0 leaves the kit at 1024 samples in 4 buffers.
    const struct
    {
        int drivers;
        int driverMode;
        int defaultMode;
        int bufferSize;
        int kitMode;
        uint32_t kitLength;
        int kitBuffers;
    } cases[] = {
        {0, 2, 2, 0, 2, 1024, 4},     // no driver: the no-sound output
        {1, 2, 6, 0, 2, 1024, 4},     // 7.1 asked on a stereo driver starts in stereo
        {1, 2, 7, 0, 7, 1024, 4},     // the matrix mode is handed over unchanged
        {1, 6, 5, 512, 5, 512, 4},
    };
    for (const auto& c : cases)
    {
        // The driver is described before the manager starts, because start-up is where it is
        // queried.
        Settings().memoryDriverCount = c.drivers;
        Settings().memoryDriverSpeakerMode = c.driverMode;
        // Static variables can be used in the lambda below without a capture; each round assigns
        // them again.
        static int defaultMode;
        static int bufferSize;
        defaultMode = c.defaultMode;
        bufferSize = c.bufferSize;
        LogCapture log;
        AudioManager& manager = StartManager([](AudioManager& m) {
            m.SetDefaultSpeakerMode(defaultMode);
            m.SetDSPBufferSize(bufferSize);
        });
        ASSERT_NE(manager.GetSystem(), nullptr);
        EXPECT_TRUE(log.Messages().empty());
        int kitMode = -1;
        manager.GetSystem()->GetSpeakerMode(&kitMode);
        EXPECT_EQ(kitMode, c.kitMode);
        uint32_t length = 0;
        int count = 0;
        manager.GetSystem()->GetDSPBufferSize(&length, &count);
        EXPECT_EQ(length, c.kitLength);
        EXPECT_EQ(count, c.kitBuffers);
        // This reports the mode asked for even where the kit fell back to another one, as in the
        // second case.
        EXPECT_EQ(manager.GetSpeakerModeInUse(), c.defaultMode);
        // The mode in use is the asked one, so the next wake keeps the same kit.
        Audio::System* kit = manager.GetSystem();
        const Audio::ChannelGroup second = manager.GetSecondGroup();
        // The same kit pointer and the same group show that this wake restarted nothing.
        manager.WakeUp(kWakeUpInactiveGameObject);
        EXPECT_EQ(manager.GetSystem(), kit);
        EXPECT_TRUE(manager.GetSecondGroup() == second);
        // Ends this round's kit so that the next round starts one from its own settings.
        DestroyManager();
    }
}

TEST_F(AudioTest, EachFailedStartUpStepLogsLeavesNoKitAndTheNextWakeRetries)
{
    // Several steps share one text, so the operation name is what tells the cases apart when a
    // check fails.
    const struct
    {
        const char* operation;
        const char* text;
    } cases[] = {
        {"System::Create", "FMOD failed to initialize ... "},
        {"System::GetNumDrivers", "FMOD failed to getting number of drivers fails ... "},
        {"System::GetDriverCaps", "FMOD failed to get driver capabilities ... "},
        {"System::SetDSPBufferSize", "FMOD failed to set DSP Buffer size ... "},
        {"System::Init", "FMOD failed to initialize ... "},
        {"System::SetStreamBufferSize", "FMOD failed to initialize ... "},
        {"System::SetCallback", "FMOD failed to setup system callbacks ... "},
        {"System::Set3DRolloffCallback", "FMOD failed to setup channel callbacks ... "},
        {"System::GetMasterChannelGroup", "FMOD failed to setup channel groups ... "},
        {"System::CreateChannelGroup", "FMOD failed to setup channel groups ... "},
    };
    for (const auto& c : cases)
    {
        Audio::SetOperationFailure(c.operation, Audio::kErrInvalidHandle);
        LogCapture log;
        // The size is set in each round because one of the cases needs the buffer size step to
        // run.
        AudioManager& manager = StartManager([](AudioManager& m) { m.SetDSPBufferSize(512); });
        EXPECT_EQ(manager.GetSystem(), nullptr) << c.operation;
        // Exactly one message: start-up stops at the first failed step instead of going on and
        // failing again.
        ASSERT_EQ(log.Messages().size(), 1u) << c.operation;
        EXPECT_EQ(log.Messages()[0], c.text + kKitError);
        EXPECT_EQ(log.Entries()[0].mode, kLogModeError);
        // Without the kit every call finds nothing to do.
        manager.SetListenerVolume(0.5F);
        // The volume asked for is dropped without a kit, so the value stays at 1 rather than
        // becoming 0.5.
        EXPECT_EQ(manager.GetCurrentVolume(), 1.0F);
        manager.Update();
        // Lifted before the wake, otherwise the retry would meet the same failure.
        Audio::ClearOperationFailures();
        manager.WakeUp(kWakeUpInactiveGameObject);
        EXPECT_NE(manager.GetSystem(), nullptr) << c.operation;
        DestroyManager();
    }
}

TEST_F(AudioTest, BadStoredSpeakerModeWarnsAndBadBufferSizeFailsQuietly)
{
    {
        // The block ends the first log capture before the second begins, so each one counts only
        // its own messages.
        LogCapture log;
        AudioManager& manager = StartManager([](AudioManager& m) { m.SetDefaultSpeakerMode(-1); });
        // A bad speaker mode is survivable: it is logged as a warning and the kit still starts,
        // unlike the bad buffer size below.
        EXPECT_NE(manager.GetSystem(), nullptr);
        ASSERT_EQ(log.Entries().size(), 1u);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix and leaves the kit's own text open.
        EXPECT_EQ(log.Entries()[0].message.rfind("FMOD failed to set speaker mode ... ", 0), 0u);
        EXPECT_EQ(log.Entries()[0].mode, kLogModeWarning);
        DestroyManager();
    }
    LogCapture log;
    AudioManager& manager = StartManager([](AudioManager& m) { m.SetDSPBufferSize(1000); });
    EXPECT_EQ(manager.GetSystem(), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message.rfind("FMOD failed to set DSP Buffer size ... ", 0), 0u);
    // No kit: clips and sources stay silent without a crash.
    AudioClip& clip = MakeClip("Quiet", EncodeConstantWav(0.5F, 64));
    EXPECT_EQ(clip.GetLength(), 0.0F);
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    manager.Update();
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioTest, ListenerVolumeLastsUntilTheNextWakeAndIsNotClamped)
{
    AudioManager& manager = StartManager();
    manager.SetListenerVolume(2.0F);
    float volume = 0.0F;
    manager.GetMasterGroup().GetVolume(&volume);
    // Twice the full volume reaches the master group as it is, without being cut to 1.
    EXPECT_EQ(volume, 2.0F);
    EXPECT_EQ(manager.GetCurrentVolume(), 2.0F);
    manager.WakeUp(kWakeUpInactiveGameObject);
    manager.GetMasterGroup().GetVolume(&volume);
    // The wake puts the stored volume back in place of the listener volume, which is not stored.
    EXPECT_EQ(volume, 1.0F);
}

TEST_F(AudioTest, ScheduledSourcesStartFromOneClockReadingAndAHugeDelayNeverSounds)
{
    AudioManager& manager = StartManager();
    // Moves the clock away from zero, so a start computed without the current clock would be
    // noticed.
    Render(3);
    // Delays are in samples: 441 is 10 ms and 44100 one second at 44100 Hz. Adding the last one to
    // a running clock would wrap round to a time already past, so it must be treated as never.
    const uint64_t delays[] = {0, 441, 44100, std::numeric_limits<uint64_t>::max()};
    std::vector<AudioClip*> clips;
    for (uint64_t delay : delays)
    {
        // One clip for each source, since FirstHeardFrame tells channels apart by their sound.
        AudioClip& clip = MakeClip("Blip", EncodeConstantWav(0.5F, 32));
        clips.push_back(&clip);
        AddSource(MakeObject("Speaker"), &clip).Play(delay);
    }
    // Read before Update and with no render in between, so this is the same clock value that the
    // starts are scheduled from.
    const uint64_t t = manager.GetDSPClock();
    manager.Update();
    // The division rounds down, and the extra blocks make sure the start one second away falls
    // inside the rendered span.
    Render(int(44100 / BlockLength()) + 3);
    EXPECT_EQ(FirstHeardFrame(*manager.GetSystem(), *clips[0]), t);
    EXPECT_EQ(FirstHeardFrame(*manager.GetSystem(), *clips[1]), t + 441);
    EXPECT_EQ(FirstHeardFrame(*manager.GetSystem(), *clips[2]), t + 44100);
    EXPECT_EQ(FirstHeardFrame(*manager.GetSystem(), *clips[3]), std::numeric_limits<uint64_t>::max());
}

TEST_F(AudioTest, PlayerPauseMovesOnlyPlayingSourcesAndResumesOneShots)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioSource& playing = AddSource(MakeObject("Playing"), &clip);
    AudioSource& scriptPaused = AddSource(MakeObject("ScriptPaused"), &clip);
    playing.Play(0);
    scriptPaused.Play(0);
    scriptPaused.PlayOneShot(clip, 1.0F);
    manager.Update();
    // Pausing by script leaves the source in the playing list, which is why one source remains
    // there after the player's pause.
    scriptPaused.Pause();
    manager.SetPause(true);
    // Only the source that was really playing moves to the paused list; the other must not, or the
    // resume would start it against the script's wish.
    EXPECT_EQ(manager.GetPausedSources().Count(), 1);
    EXPECT_EQ(manager.GetPlayingSources().Count(), 1);
    EXPECT_FALSE(playing.IsPlaying());
    bool paused = false;
    scriptPaused.GetOneShots()[0]->channel.GetPaused(&paused);
    // One-shots stop with the player whatever the state of their source's main channel.
    EXPECT_TRUE(paused);

    manager.SetPause(false);
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_EQ(manager.GetPlayingSources().Count(), 2);
    scriptPaused.GetOneShots()[0]->channel.GetPaused(&paused);
    // The one-shot runs again, but the main channel below stays paused because the script paused
    // it, not the player.
    EXPECT_FALSE(paused);
    scriptPaused.GetMainChannel().GetPaused(&paused);
    EXPECT_TRUE(paused);
}

TEST_F(AudioTest, ASourcePausedByScriptBeforeTheUpdateStaysSilent)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Speaker"), &clip);
    source.Play(0);
    // The pause comes before Update has started the source, so it has to hold for a start still
    // pending.
    source.Pause();
    manager.Update();
    const std::vector<float> out = Render(2);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0F; }));
}

TEST_F(AudioTest, ASpeakerModeChangeOnWakeReloadsClipsAndRebuildsSources)
{
    AudioManager& manager = StartManager();
    // A clip streamed from a range of a file, behind bytes that are not its own.
    const std::string path = ::testing::TempDir() + "/audio-reload-" + std::to_string(getpid()) + ".resS";
    const std::vector<uint8_t> wav = EncodeConstantWav(0.5F, 4096);
    {
        std::ofstream file(path, std::ios::binary);
        // The 100 leading bytes are not audio, so opening the file at 0 instead of at the clip's
        // offset would fail or give wrong samples.
        const std::vector<char> noise(100, 0x7F);
        file.write(noise.data(), std::streamsize(noise.size()));
        file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->SetStreamedData(path, 100, uint32_t(wav.size()));
    clip->Set3D(false);
    clip->WakeUp(kWakeUpCreatedByCode);
    m_Clips.push_back(clip);
    EXPECT_NE(clip->GetKitMode() & Audio::kModeStream, 0u);
    EXPECT_EQ(clip->GetSampleCount(), 4096u);
    AudioSource& source = AddSource(MakeObject("Speaker"), clip);
    const Audio::ChannelGroup groups = source.GetDryGroup();
    // A mode other than the one in use makes the next wake replace the kit; with the same mode it
    // would be kept.
    manager.SetDefaultSpeakerMode(1);
    manager.WakeUp(kWakeUpInactiveGameObject);
    int mode = 0;
    manager.GetSystem()->GetSpeakerMode(&mode);
    EXPECT_EQ(mode, 1);
    // The old sound went with the old kit, so the clip must have opened its file range again.
    EXPECT_EQ(clip->GetSampleCount(), 4096u);
    EXPECT_FALSE(source.GetDryGroup().IsNull());
    source.Play(0);
    manager.Update();
    const std::vector<float> out = Render(1);
    // Mode 1 has one channel, so index 100 is frame 100, and the constant 0.5 shows that the right
    // bytes were decoded.
    EXPECT_NEAR(out[100], 0.5F, 1e-6);
    unlink(path.c_str());
}

TEST_F(AudioTest, PlayLogHoldsEachEventAtTheSampleTheClockPredicts)
{
    AudioManager& manager = StartManager();
    AudioClip& clip = MakeClip("Bell", EncodeConstantWav(0.5F, 44100));
    AudioSource& source = AddSource(MakeObject("Tower"), &clip);
    source.Play(441);
    // The start is logged as this clock value plus the delay, not as the time of the Update that
    // follows.
    const uint64_t t = manager.GetDSPClock();
    manager.Update();
    // Two blocks carry the clock past the 441-sample delay, so the pause hits a source that has
    // begun to sound.
    Render(2);
    source.Pause();
    const uint64_t paused = manager.GetDSPClock();
    Render(1);
    // Play on a paused source continues it and is logged as a resume, not as a second start.
    source.Play(0);
    const uint64_t resumed = manager.GetDSPClock();
    // No render separates the resume, the one-shot and the stop, so all three carry the same
    // sample.
    source.PlayOneShot(clip, 0.5F);
    source.Stop();
    const std::vector<AudioPlayLog::Entry>& entries = AudioPlayLog::Entries();
    ASSERT_EQ(entries.size(), 5u);
    const struct
    {
        AudioPlayLog::Event event;
        uint64_t sample;
    } expected[] = {
        {AudioPlayLog::kStarted, t + 441}, {AudioPlayLog::kPaused, paused}, {AudioPlayLog::kResumed, resumed},
        {AudioPlayLog::kStarted, resumed}, {AudioPlayLog::kStopped, resumed},
    };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].event, expected[i].event) << i;
        EXPECT_EQ(entries[i].sample, expected[i].sample) << i;
        EXPECT_EQ(entries[i].clip, "Bell");
        EXPECT_EQ(entries[i].gameObject, "Tower");
        EXPECT_EQ(entries[i].source, source.GetInstanceID());
    }
    // A copy, because Add changes the list and a reference into it might no longer be valid.
    const AudioPlayLog::Entry first = entries[0];
    for (int i = 0; i < AudioPlayLog::kCapacity + 2; ++i)
        AudioPlayLog::Add(first);
    // Five entries plus capacity + 2 more go 7 over the limit; the list stays at its capacity and
    // the excess is counted.
    EXPECT_EQ(AudioPlayLog::Entries().size(), size_t(AudioPlayLog::kCapacity));
    EXPECT_EQ(AudioPlayLog::GetOverflowCount(), 7u);
}
}
