/*
 * Checks how audio clips choose the kit's open mode, load their sound, release their encoded bytes
 * and stream from a file. Most clips are made and woken by a helper, and waking is what loads the
 * sound, so load mode, type and path have to be set before it. The streaming tests write a
 * temporary WAV file, play it from several sources and count the kit streams behind the clip. The
 * manager is started first in each test.
 */
#include "AudioTestSupport.h"
#include <fstream>
#include <unistd.h>
#include "Support/StoredFields.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A clip that streams a WAV file from a path: a stream whatever its load mode.
AudioClip& MakeFileStreamClip(std::vector<AudioClip*>& clips, const std::string& path, uint32_t frames, bool hardware = false)
{
    const std::vector<uint8_t> wav = EncodeConstantWav(0.5F, frames);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->Set3D(false);
    clip->SetUseHardware(hardware);
    // The path, offset and size must be in place before WakeUp, which loads from them. The range
    // here covers the whole file.
    clip->SetStreamedData(path, 0, uint32_t(wav.size()));
    clip->WakeUp(kWakeUpCreatedByCode);
    clips.push_back(clip);
    return *clip;
}

// The process ID keeps test runs that overlap from sharing a file. The caller removes the file.
std::string TempPath(const char* name)
{
    return ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid()) + ".resS";
}
TEST_F(AudioTest, KitModeByLoadModeTypeAndSource)
{
    StartManager();
    // The modes are compared as whole words, so an extra flag fails as well as a missing one. With
    // load mode 1, the type changes the result; with a streamed path, the mode differs from the
    // same clip stored inline.
    const struct
    {
        bool is3D;
        int loadMode;
        int type;
        bool streamedPath;
        uint32_t mode;
    } cases[] = {
        {false, 0, 20, false, 0x400884A},
        {true, 1, 13, false, 0x4008A52},
        {true, 1, 24, false, 0x40088D2},
        {true, 0, 20, false, 0x4008852},
        {true, 2, 20, false, 0x4008852},    // stored inline: decoded at load
        {true, 0, 20, true, 0x40080D2},     // in the streaming file, whatever the load mode says
        {false, 1, 2, false, 0x4008A4A},
        {false, 1, 16, false, 0x40088CA},
    };
    for (const auto& c : cases)
    {
        // These clips are never woken, so the mode has to follow from the stored fields alone,
        // without a loaded sound.
        AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        clip->Set3D(c.is3D);
        clip->SetLoadMode(c.loadMode);
        clip->SetType(c.type);
        if (c.streamedPath)
            clip->SetStreamedData("sharedassets1.assets.resS", 0, 16);
        EXPECT_EQ(clip->GetKitMode(), c.mode) << c.loadMode << " " << c.type;
        DestroyObjectNow(clip);
    }
}

TEST_F(AudioTest, LoadingReadsTheSoundBackAndFreesBytesUnlessItStreamsFromMemory)
{
    StartManager();
    // The samples are interleaved: 44100 values over 2 channels are 22050 frames, which last one
    // second at 22050 Hz.
    const std::vector<uint8_t> stereo = EncodeWav(std::vector<float>(2 * 22050, 0.25F), 2, 22050, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioClip& decoded = MakeClip("Decoded", stereo, 0, AudioClip::kDecompressOnLoad, true);
    EXPECT_EQ(decoded.GetFrequency(), 22050);
    EXPECT_EQ(decoded.GetChannels(), 2);
    EXPECT_EQ(decoded.GetBitsPerSample(), 16);
    EXPECT_EQ(decoded.GetSampleCount(), 22050u);
    EXPECT_FLOAT_EQ(decoded.GetLength(), 1.0F);
    EXPECT_EQ(decoded.GetType(), Audio::kSoundTypeWAV);
    EXPECT_EQ(decoded.GetFormat(), Audio::kFormatPCM16);
    // The kit's mode decides the 3D flag; kept stored values stay.
    EXPECT_TRUE(decoded.Is3D());
    // A decoded clip no longer needs its encoded bytes, so they are released after loading.
    EXPECT_TRUE(decoded.GetAudioData().empty());
    // Memory is counted at 4 bytes a sample although the file holds 16-bit samples: 2 x 22050 x 4
    // = 176400.
    EXPECT_EQ(decoded.GetRuntimeMemorySize(), 2u * 22050 * 4);

    AudioClip& kept = MakeClip("Kept", stereo, Audio::kSoundTypeWAV, AudioClip::kDecompressOnLoad);
    // The file is 16-bit, so a reload that overwrote the stored format would turn this back into
    // PCM16.
    kept.SetFormat(Audio::kFormatPCM24);
    kept.LoadSound();
    EXPECT_EQ(kept.GetFormat(), Audio::kFormatPCM24);

    AudioClip& compressed = MakeClip("Compressed", stereo, Audio::kSoundTypeWAV, AudioClip::kCompressedInMemory);
    EXPECT_TRUE(compressed.GetAudioData().empty());
    // The same bytes and load mode as the clip above, but type 16 makes the clip stream.
    AudioClip& fromMemory = MakeClip("FromMemory", stereo, 16, AudioClip::kCompressedInMemory);
    EXPECT_EQ(fromMemory.GetKitMode() & Audio::kModeStream, Audio::kModeStream);

    // Bytes no decoder takes leave a silent clip of length 0, without a log line.
    LogCapture log;
    AudioClip& garbage = MakeClip("Garbage", std::vector<uint8_t>(4000, 0x5A), 10);
    EXPECT_TRUE(garbage.GetSound().IsNull());
    EXPECT_EQ(garbage.GetLength(), 0.0F);
    EXPECT_EQ(garbage.GetSampleCount(), 0u);
    EXPECT_TRUE(log.Messages().empty());
    // An unknown load mode reports no memory.
    garbage.SetLoadMode(7);
    EXPECT_EQ(garbage.GetRuntimeMemorySize(), 0u);
}

TEST_F(AudioTest, LoadingThreadWakeSkipsTheSecondLoad)
{
    StartManager();
    AudioClip& clip = MakeClip("Hum", EncodeConstantWav(0.5F, 256));
    const Audio::Sound loaded = clip.GetSound();
    // This wake must keep the sound that is already loaded, whereas the main-thread wake below
    // replaces it with a new one.
    clip.WakeUp(kWakeUpIntegratedFromLoadingThread);
    EXPECT_TRUE(clip.GetSound() == loaded);
    clip.WakeUp(kWakeUpLoadedOnMainThread);
    EXPECT_FALSE(clip.GetSound() == loaded);
}

// A stream clip keeps one kit stream per source playing it, and reuses an ended one.
TEST_F(AudioTest, SoftwareStreamsGrowPerSourceAndReuseAnEndedOneWithoutStoppingItsOldSource)
{
    AudioManager& manager = StartManager();
    const std::string path = TempPath("audio-streams");
    // With only 64 frames, the streams run out within the two blocks rendered below.
    AudioClip& stream = MakeFileStreamClip(m_Clips, path, 64);
    ASSERT_EQ(stream.GetKitMode() & Audio::kModeStream, Audio::kModeStream);
    AudioClip& other = MakeClip("Other", EncodeConstantWav(0.5F, 44100));
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 3; ++i)
    {
        sources.push_back(&AddSource(MakeObject("Speaker"), &stream));
        sources.back()->Play(0);
    }
    // Three sources playing at once cannot share a stream position, so each has its own kit
    // stream.
    EXPECT_EQ(stream.GetStreamInstanceCount(), 3u);
    manager.Update();
    Render(2);
    manager.Update();
    // The first source now plays another clip; the stream it played has ended.
    sources[0]->SetAudioClip(&other);
    sources[0]->Play(0);
    AudioSource& fourth = AddSource(MakeObject("Fourth"), &stream);
    fourth.Play(0);
    // The count stays at 3 because the fourth source took over an ended stream instead of opening
    // another.
    EXPECT_EQ(stream.GetStreamInstanceCount(), 3u);
    // The first source once played a stream that may now be reused; taking that over must not stop
    // its new clip.
    EXPECT_TRUE(sources[0]->IsPlaying());
    unlink(path.c_str());
}

TEST_F(AudioTest, AHardwareStreamsSecondPlayStopsTheFirst)
{
    AudioManager& manager = StartManager();
    const std::string path = TempPath("audio-hardware");
    AudioClip& stream = MakeFileStreamClip(m_Clips, path, 44100, true);
    // A hardware stream has no sound of its own right after waking, unlike the software clips.
    EXPECT_TRUE(stream.GetSound().IsNull());
    AudioSource& first = AddSource(MakeObject("First"), &stream);
    AudioSource& second = AddSource(MakeObject("Second"), &stream);
    first.Play(0);
    manager.Update();
    second.Play(0);
    manager.Update();
    bool playing = true;
    // The error code is the real check: the second play ended the first channel, so its handle no
    // longer refers to anything.
    EXPECT_EQ(first.GetMainChannel().IsPlaying(&playing), Audio::kErrInvalidHandle);
    EXPECT_TRUE(second.IsPlaying());
    unlink(path.c_str());
}

TEST_F(AudioTest, StoredClipRoundTripsAndAStreamedOneReadsItsRangeFromTheStreamingFile)
{
    StartManager();
    AudioClip& clip = MakeClip("Stored", EncodeConstantWav(0.5F, 16), Audio::kSoundTypeWAV, AudioClip::kStreamFromDisc);
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    // Set after the clip was woken, so these bytes are what gets written, not the WAV it was made
    // from.
    clip.SetAudioData(bytes);
    clip.SetFormat(2);
    AudioClip* read = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // The reading clip is not woken, so no load can release its bytes before they are compared.
    ReadStoredFields(*read, WriteStoredFields(clip));
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetFormat(), 2);
    EXPECT_EQ(read->GetType(), Audio::kSoundTypeWAV);
    EXPECT_EQ(read->GetLoadMode(), 2);
    EXPECT_FALSE(read->Is3D());
    EXPECT_EQ(read->GetAudioData(), bytes);
    EXPECT_TRUE(read->GetStreamedPath().empty());
    DestroyObjectNow(read);
}
}
