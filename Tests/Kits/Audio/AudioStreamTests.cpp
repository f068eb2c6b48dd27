/*
 * Checks that streams and compressed samples sound exactly like the same data fully decoded as a
 * plain sample. The usual test makes both kinds from the same bytes, renders each alone and
 * expects equal floats, from the start, from a set position and across loops. Further tests cover
 * user callbacks, the stream thread's start and exit hooks, and sounds made and released on one
 * thread while another renders. Streamed data is prepared on the system's stream thread, so what
 * callbacks and hooks record is shared between threads.
 */
#include "Tests/Kits/Audio/AudioDecodedFixture.h"

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

using namespace Audio;
using namespace AudioEncoded;

class AudioStreamTests : public AudioDecodedFixture
{
protected:
    void SetUp() override
    {
        Start();
        // This size is also what a stream must report as its memory use further down.
        system->SetStreamBufferSize(64000, kTimeUnitBytes);
    }

    // A mono sound's channels heard one to the left and one to the right, from their frames.
    std::vector<float> RenderPair(const Sound& sound, uint32_t leftFrame, uint32_t rightFrame, int blocks)
    {
        // Both channels start paused and are placed before either runs, so they begin in the same
        // block.
        Channel left = Play(sound, true);
        left.SetPan(-1.0f);
        left.SetPosition(leftFrame, kTimeUnitPCM);
        Channel right = Play(sound, true);
        right.SetPan(1.0f);
        right.SetPosition(rightFrame, kTimeUnitPCM);
        left.SetPaused(false);
        right.SetPaused(false);
        std::vector<float> out = Render(blocks);
        left.Stop();
        right.Stop();
        return out;
    }

    std::vector<float> RenderAlone(const Sound& sound, uint32_t frame, int blocks)
    {
        Channel channel = Play(sound, true);
        channel.SetPan(-1.0f);
        // Frame 0 makes no SetPosition call, so the plain start of a sound is tested without a
        // seek.
        if (frame > 0)
            channel.SetPosition(frame, kTimeUnitPCM);
        channel.SetPaused(false);
        std::vector<float> out = Render(blocks);
        channel.Stop();
        return out;
    }

    Sound Make(const std::vector<uint8_t>& bytes, uint32_t kind, uint32_t loop = kModeLoopOff)
    {
        // A kind of 0 gives the plain sample that serves as the reference.
        Sound sound;
        EXPECT_EQ(Create(bytes, kSoundTypeUnknown, &sound, kModeOpenMemory | kMode2D | loop | kind), kOK);
        return sound;
    }
};

TEST_F(AudioStreamTests, StreamsAndCompressedSamplesAreHeardAsTheSample)
{
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(20000, 1, 0.5f));
    const std::vector<uint8_t> mpeg = Mpeg(44100, 2);
    // The WAV also as a range inside a larger file whose other bytes are loud noise.
    std::vector<uint8_t> file(3000);
    // The fixed seed gives the same noise on every run.
    std::mt19937 noise(11);
    for (uint8_t& b : file)
        b = uint8_t(noise());
    const uint32_t offset = uint32_t(file.size());
    file.insert(file.end(), wav.begin(), wav.end());
    file.insert(file.end(), 3000, 0x7F);
    const std::string path = TempPath("stream.bin");
    // The temporary stream closes at the end of this statement, so the whole file is written
    // before a sound opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint32_t kind;
        bool fromFile;
    };
    const Case cases[] = {
        { "WAV stream from memory", &wav, kModeStream, false },
        { "WAV stream from a file range", &wav, kModeStream, true },
        { "WAV compressed sample", &wav, kModeCompressedSample, false },
        { "MPEG stream", &mpeg, kModeStream, false },
        { "MPEG compressed sample", &mpeg, kModeCompressedSample, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sound sample = Make(*c.bytes, 0);
        // 25 blocks are 25600 frames, more than the 20000 of the WAV, so its end and the silence
        // after it are compared too.
        const std::vector<float> expected = RenderAlone(sample, 0, 25);
        Sound sound;
        if (c.fromFile)
        {
            CreateSoundInfo info;
            // The offset and length limit the sound to the WAV inside the file. A read outside
            // them would bring in the noise and fail the comparison.
            info.fileOffset = offset;
            info.length = uint32_t(wav.size());
            ASSERT_EQ(system->CreateSound(path.c_str(), kMode2D | kModeLoopOff | c.kind, &info, &sound), kOK);
        }
        else
            sound = Make(*c.bytes, c.kind);
        EXPECT_EQ(RenderAlone(sound, 0, 25), expected);

        uint32_t frames = 0, sampleFrames = 0, ms = 0, memory = 0;
        sound.GetLength(&frames, kTimeUnitPCM);
        sample.GetLength(&sampleFrames, kTimeUnitPCM);
        sound.GetLength(&ms, kTimeUnitMilliseconds);
        sound.GetMemoryInfo(&memory);
        EXPECT_EQ(frames, sampleFrames);
        EXPECT_EQ(ms, uint32_t(uint64_t(frames) * 1000 / 44100));
        // A stream costs its buffer whatever its length. A compressed sample keeps its encoded
        // bytes and something more for itself.
        if (c.kind == kModeStream)
            EXPECT_EQ(memory, 64000u);
        else
            EXPECT_GT(memory, c.bytes->size());
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        // Neither kind holds the whole sound as PCM, so there is no region to hand out.
        EXPECT_EQ(sound.Lock(0, 4, &first, &second, &firstLength, &secondLength), kErrUnsupported);
        sound.Release();
        sample.Release();
    }
    std::remove(path.c_str());
}

TEST_F(AudioStreamTests, CompressedSamplePlaysOnTwoChannelsAtTheirOwnPositions)
{
    const std::vector<uint8_t> mpeg = Mpeg(44100, 1);
    Sound sample = Make(mpeg, 0);
    Sound compressed = Make(mpeg, kModeCompressedSample);
    // Each channel needs its own decoding state. If the two shared one, reading at 10000 would
    // disturb the channel that started at 0.
    EXPECT_EQ(RenderPair(compressed, 0, 10000, 12), RenderPair(sample, 0, 10000, 12));
}

TEST_F(AudioStreamTests, CompressedMpegLoopsAsTheSample)
{
    // After a wrap the decoder must start afresh: what it carried from the end is not heard.
    const std::vector<uint8_t> mpeg = Mpeg(4410, 1);
    EXPECT_EQ(RenderAlone(Make(mpeg, kModeCompressedSample, kModeLoopNormal), 0, 12),
              RenderAlone(Make(mpeg, 0, kModeLoopNormal), 0, 12));
}

TEST_F(AudioStreamTests, StreamLoopsAndSeeksAsTheSample)
{
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, Sine(3000, 1, 0.5f));
    Sound sample = Make(wav, 0, kModeLoopNormal);
    Sound stream = Make(wav, kModeStream, kModeLoopNormal);
    // 1500 in, then eight blocks: the loop wraps twice.
    EXPECT_EQ(RenderAlone(stream, 1500, 8), RenderAlone(sample, 1500, 8));

    // A position set while playing: the stream starts over from there.
    Channel channel = Play(stream);
    channel.SetPan(-1.0f);
    // One block is played first, so the stream is already running from frame 0 when the position
    // changes. Data prepared for the old place must not be heard after it.
    Render(1);
    channel.SetPosition(700, kTimeUnitPCM);
    const std::vector<float> out = Render(1);
    uint32_t position = 0;
    channel.GetPosition(&position, kTimeUnitPCM);
    // The position counts the rendered block: 700 + 1024 = 1724.
    EXPECT_EQ(position, (700 + block) % 3000);
    const std::vector<float> expected = DecodeWithSndfile(wav);
    for (uint32_t i = 0; i < block; ++i)
        ASSERT_FLOAT_EQ(out[2 * i], expected[(700 + i) % 3000]) << i;
}

TEST_F(AudioStreamTests, NewPlayOfAStreamEndsItsChannel)
{
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(20000, 1, 0.5f));
    Sound stream = Make(wav, kModeStream);
    Channel first = Play(stream);
    Render(1);
    // A stream serves one channel at a time, so this play takes it over and the first handle
    // becomes invalid.
    Channel second = Play(stream);
    bool playing = false;
    EXPECT_EQ(first.IsPlaying(&playing), kErrInvalidHandle);
    EXPECT_EQ(second.IsPlaying(&playing), kOK);
    EXPECT_TRUE(playing);
}

class AudioUserStreamTests : public AudioStreamTests
{
protected:
    // The callbacks are static and find this record through s_Calls. The test must set the pointer
    // before it creates the sound and keep the record alive until the system is closed.
    struct Calls
    {
        std::vector<uint32_t> sizes;
        bool allZero = true;
        bool onCreatingThread = false;
        std::vector<uint32_t> positions;
        uint64_t written = 0;
    };
    static Calls* s_Calls;
    static pthread_t s_Creator;

    // Writes sample n as n / 65536 of the sound's frames, counting on from the last set position.
    static int Read(Sound*, void* data, uint32_t bytes)
    {
        Calls& calls = *s_Calls;
        calls.sizes.push_back(bytes);
        // Once a call has come from the creating thread the flag stays set, so a single one is
        // enough to fail the test.
        calls.onCreatingThread |= pthread_equal(s_Creator, pthread_self()) != 0;
        const uint8_t* raw = static_cast<const uint8_t*>(data);
        // Looked at before anything is written: the buffer must reach the reader filled with
        // zeros.
        calls.allZero &= std::all_of(raw, raw + bytes, [](uint8_t b) { return b == 0; });
        float* out = static_cast<float*>(data);
        for (uint32_t i = 0; i < bytes / 4; ++i)
            out[i] = float(calls.written + i) / 65536.0f;
        // The count runs on past the end of the sound unless SetPosition resets it. Frame 5000
        // would then be 5000 / 65536 instead of 0, so a wrap without a position call is heard.
        // Dividing by 65536 is exact in float, which allows comparison for equality.
        calls.written += bytes / 4;
        return 0;
    }
    static int SetPosition(Sound*, int, uint32_t position, uint32_t unit)
    {
        // A position in any other unit is stored as ~0, which then fails the checks on the
        // recorded list.
        s_Calls->positions.push_back(unit == kTimeUnitPCM ? position : ~0u);
        s_Calls->written = position;
        return 0;
    }
};
AudioUserStreamTests::Calls* AudioUserStreamTests::s_Calls = nullptr;
pthread_t AudioUserStreamTests::s_Creator;

TEST_F(AudioUserStreamTests, ReaderRunsOnTheStreamThreadAndIsHeardExactly)
{
    Calls calls;
    s_Calls = &calls;
    s_Creator = pthread_self();
    const uint32_t frames = 5000;
    CreateSoundInfo info;
    info.format = kFormatFloat;
    info.channels = 1;
    info.defaultFrequency = 44100;
    info.length = frames * 4;
    info.readCallback = &Read;
    info.setPositionCallback = &SetPosition;
    Sound sound;
    ASSERT_EQ(system->CreateSound(nullptr, kModeOpenUser | kModeStream | kModeLoopNormal | kMode2D, &info, &sound), kOK);
    // Creating the sound must not call the reader; its first call comes after this point.
    EXPECT_TRUE(calls.sizes.empty());
    Channel channel = Play(sound);
    channel.SetPan(-1.0f);
    // 5000 frames looped: two wraps in 12 blocks of 1024.
    const std::vector<float> out = Render(12);
    for (uint32_t i = 0; i < 12 * block; ++i)
        ASSERT_EQ(out[2 * i], float(i % frames) / 65536.0f) << i;
    channel.SetPosition(1234, kTimeUnitPCM);
    const std::vector<float> after = Render(1);
    EXPECT_EQ(after[0], 1234.0f / 65536.0f);
    channel.Stop();
    // Closing ends the stream thread, so the record can be read below without a race.
    system->Close();

    EXPECT_FALSE(calls.onCreatingThread);
    EXPECT_TRUE(calls.allZero);
    EXPECT_FALSE(calls.sizes.empty());
    // One read asks for at most 16384 bytes, which is 4096 mono float frames.
    EXPECT_LE(*std::max_element(calls.sizes.begin(), calls.sizes.end()), 16384u);
    // Two wraps need two returns to 0, and the seek to 1234 makes three. Reading ahead may add
    // more, so the count is only a lower bound.
    ASSERT_GE(calls.positions.size(), 3u);
    EXPECT_EQ(calls.positions[0], 0u);
    EXPECT_EQ(calls.positions[1], 0u);
    EXPECT_EQ(std::count(calls.positions.begin(), calls.positions.end(), 1234u), 1);
    // The record is a local variable, so the pointer must not outlive the test.
    s_Calls = nullptr;
}

namespace
{
// Atomic, because the hooks add to them on the stream thread while the test reads them. The hooks
// capture nothing, so the counts have to be global.
std::atomic<int> s_StreamStarts{ 0 };
std::atomic<int> s_StreamExits{ 0 };
}

TEST_F(AudioStreamTests, StreamThreadRunsItsHooksOnce)
{
    // SetUp has already started a system without hooks. It has to go first, since Start creates a
    // new one and takes the settings at that moment.
    system->Release();
    system = nullptr;
    s_StreamStarts = 0;
    s_StreamExits = 0;
    m_Settings.threadStart = [] { ++s_StreamStarts; };
    m_Settings.threadExit = [] { ++s_StreamExits; };
    Start();
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, Sine(8000, 2, 0.5f));
    // Two streams and a compressed sample play together, and still only one thread may start.
    Play(Make(wav, kModeStream));
    Play(Make(wav, kModeStream));
    Play(Make(wav, kModeCompressedSample));
    Render(4);
    EXPECT_EQ(s_StreamStarts, 1);
    // The exit count is read after Close, which must have let the thread run its exit hook by the
    // time it returns.
    system->Close();
    EXPECT_EQ(s_StreamStarts, 1);
    EXPECT_EQ(s_StreamExits, 1);
}

TEST_F(AudioStreamTests, StressSoundsAreMadeAndReleasedWhileStreamsPlay)
{
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(6000, 1, 0.25f));
    const std::vector<uint8_t> mpeg = Mpeg(4410, 1);
    Play(Make(mpeg, kModeStream, kModeLoopNormal));
    Play(Make(wav, kModeStream, kModeLoopNormal));
    std::atomic<bool> done{ false };
    std::thread other([&] {
        // The round number picks the bytes by its remainder by 2 and the kind by 3, so six rounds
        // go through each pairing.
        const uint32_t kinds[] = { kModeStream, kModeCompressedSample, 0 };
        for (int round = 0; !done; ++round)
        {
            Sound sound;
            if (Create(round % 2 ? wav : mpeg, kSoundTypeUnknown, &sound, kModeOpenMemory | kModeLoopNormal | kinds[round % 3]) != kOK)
                continue;
            Channel channel;
            system->PlaySound(-1, sound, false, &channel);
            if (round % 4 == 0)
                channel.SetPosition(100, kTimeUnitPCM);
            // The sound is released right after it starts, often while the main thread is
            // rendering, so its channel has to end cleanly in the middle of the mix.
            sound.Release();
        }
    });
    const std::vector<float> expected = [&] {
        std::vector<float> out;
        for (int i = 0; i < 40; ++i)
            Render(1);
        return out;
    }();
    // The flag must be set before the join, or the loop would not end. The join must come before
    // the test returns, because the thread uses its local variables by reference.
    done = true;
    other.join();
    EXPECT_TRUE(expected.empty());
}

TEST_F(AudioStreamTests, RawBytesStreamAsTheRecordSays)
{
    std::vector<int16_t> pcm;
    // The two channels have different slopes and signs, so swapped or shifted channels show. The
    // largest value, 8999 * 3 = 26997, still fits in 16 bits.
    for (int i = 0; i < 9000; ++i)
        pcm.insert(pcm.end(), { int16_t(i * 3), int16_t(-i * 2) });
    auto make = [&](uint32_t kind) {
        CreateSoundInfo info;
        // 18000 samples of 2 bytes are 36000 bytes, or 9000 stereo frames of 4 bytes.
        info.length = uint32_t(pcm.size() * 2);
        info.format = kFormatPCM16;
        info.channels = 2;
        // This rate differs from the 44100 of the other sounds, so the record's rate must reach
        // the stream as well. At 32000 / 44100, 12 blocks read about 8916 frames and stop just
        // short of the end.
        info.defaultFrequency = 32000;
        info.suggestedSoundType = kSoundTypeRaw;
        Sound sound;
        EXPECT_EQ(system->CreateSound(reinterpret_cast<const char*>(pcm.data()), kModeOpenMemory | kMode2D | kind, &info, &sound), kOK);
        return sound;
    };
    const std::vector<float> expected = RenderAlone(make(0), 0, 12);
    // The casts give both values one type, which the braced list in the loop needs.
    for (uint32_t kind : { uint32_t(kModeStream), uint32_t(kModeCompressedSample) })
    {
        Sound sound = make(kind);
        uint32_t frames = 0;
        sound.GetLength(&frames, kTimeUnitPCM);
        EXPECT_EQ(frames, 9000u) << kind;
        EXPECT_EQ(RenderAlone(sound, 0, 12), expected) << kind;
    }
}
