/*
 * Checks how sounds are created from encoded files, from ranges of files and from a caller's read
 * callback. Encoded bytes are made in memory, turned into a sound, and the stored floats are
 * compared with the decode that libsndfile or mpg123 gives for the same bytes. Other tests feed
 * wrong types, noise, false lengths and cut data, and check both the error and how much is kept.
 * The callback tests share one static reader, which has to be set before a sound is created.
 */
#include "Tests/Kits/Audio/AudioDecodedFixture.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace Audio;
using namespace AudioEncoded;

class AudioDecoderTests : public AudioDecodedFixture
{
};

// Runs each container and sample format through creation, once with its type named and, for some,
// with the type left to be detected from the bytes.
TEST_F(AudioDecoderTests, FilesDecodeAsTheLibraryReadsThem)
{
    struct Case
    {
        const char* name;
        int sndfileFormat;
        int channels;
        int type;
        int expectedType;
        int expectedFormat;
    };
    const Case cases[] = {
        { "16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kSoundTypeWAV, kSoundTypeWAV, kFormatPCM16 },
        { "8-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, kSoundTypeWAV, kSoundTypeWAV, kFormatPCM8 },
        { "24-bit stereo WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kSoundTypeWAV, kSoundTypeWAV, kFormatPCM24 },
        { "float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kSoundTypeWAV, kSoundTypeWAV, kFormatFloat },
        { "WAV sniffed", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, kSoundTypeUnknown, kSoundTypeWAV, kFormatPCM16 },
        { "AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, kSoundTypeAIFF, kSoundTypeAIFF, kFormatPCM16 },
        { "AIFF sniffed", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, kSoundTypeUnknown, kSoundTypeAIFF, kFormatPCM24 },
    };
    const uint32_t frames = 3000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Encode(c.sndfileFormat, c.channels, 22050, Sine(frames, c.channels, 0.5f));
        Sound sound;
        ASSERT_EQ(Create(bytes, c.type, &sound), kOK);
        // The floats must match exactly, so the decoder has to scale integer samples just as
        // libsndfile does.
        EXPECT_EQ(Samples(sound), DecodeWithSndfile(bytes));
        int type = 0, format = 0, channels = 0, bits = 0;
        sound.GetFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(type, c.expectedType);
        EXPECT_EQ(format, c.expectedFormat);
        EXPECT_EQ(channels, c.channels);
        uint32_t pcm = 0, ms = 0, memory = 0;
        float rate = 0.0f;
        sound.GetLength(&pcm, kTimeUnitPCM);
        sound.GetLength(&ms, kTimeUnitMilliseconds);
        sound.GetMemoryInfo(&memory);
        sound.GetDefaults(&rate, nullptr);
        EXPECT_EQ(pcm, frames);
        // Milliseconds are rounded down: 3000 * 1000 / 22050 is 136.
        EXPECT_EQ(ms, frames * 1000 / 22050);
        // Samples are stored as 4-byte floats whatever the file's width, so 3000 stereo frames
        // take 24000 bytes even from a 16-bit file.
        EXPECT_EQ(memory, frames * c.channels * 4);
        EXPECT_EQ(rate, 22050.0f);
        sound.Release();
    }
}

TEST_F(AudioDecoderTests, SampleIsHeardAsDecoded)
{
    const std::vector<uint8_t> bytes = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(4096, 1, 0.5f));
    const std::vector<float> expected = DecodeWithSndfile(bytes);
    Sound sound;
    ASSERT_EQ(Create(bytes, kSoundTypeWAV, &sound), kOK);
    uint32_t mode = 0;
    sound.GetMode(&mode);
    EXPECT_EQ(mode, uint32_t(kModeOpenMemory | kMode2D | kModeLoopOff));
    Channel channel = Play(sound);
    // Hard left leaves the mono sample at full level in the left output, which is what allows an
    // exact comparison with the decoded values.
    channel.SetPan(-1.0f);
    const std::vector<float> out = Render(2);
    for (uint32_t i = 0; i < 2 * block; ++i)
        ASSERT_EQ(out[2 * i], expected[i]) << i;
}

TEST_F(AudioDecoderTests, FileRangeIsReadAloneFromInsideALargerFile)
{
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(4096, 1, 0.25f));
    std::vector<uint8_t> file;
    // The fixed seed gives the same noise on every run.
    std::mt19937 noise(7);
    // Loud noise around the range: any byte of it read would be heard.
    for (int i = 0; i < 5000; ++i)
        file.push_back(uint8_t(noise()));
    const uint32_t offset = uint32_t(file.size());
    file.insert(file.end(), wav.begin(), wav.end());
    for (int i = 0; i < 5000; ++i)
        file.push_back(uint8_t(noise()));
    const std::string path = TempPath("range.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    CreateSoundInfo info;
    info.fileOffset = offset;
    info.length = uint32_t(wav.size());
    info.suggestedSoundType = kSoundTypeWAV;
    Sound sound;
    ASSERT_EQ(system->CreateSound(path.c_str(), kMode2D | kModeLoopOff, &info, &sound), kOK);
    EXPECT_EQ(Samples(sound), DecodeWithSndfile(wav));
    Channel channel = Play(sound);
    channel.SetPan(-1.0f);
    const std::vector<float> out = Render(6);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    // The sine peaks at 0.25, so a louder output sample could not have come from the range.
    EXPECT_LE(peak, 0.25f);

    struct Refused
    {
        const char* name;
        std::string path;
        uint32_t offset;
        uint32_t length;
    };
    // The first row asks for everything from the offset to the file's end plus one byte. A range
    // that does not fit is refused, not shortened, and a missing file gives the same error.
    const Refused refused[] = {
        { "one byte past the end", path, offset, uint32_t(file.size()) - offset + 1 },
        { "offset past the end", path, uint32_t(file.size()) + 1, 0 },
        { "no such file", path + ".missing", 0, 0 },
    };
    for (const Refused& r : refused)
    {
        info.fileOffset = r.offset;
        info.length = r.length;
        Sound none;
        EXPECT_EQ(system->CreateSound(r.path.c_str(), kMode2D, &info, &none), kErrFileRange) << r.name;
    }
    std::remove(path.c_str());
}

TEST_F(AudioDecoderTests, MpegDecodesGaplesslyAsMpg123Does)
{
    const std::vector<uint8_t> mpeg = Mpeg(44100, 2);
    // Encode returns nothing when libsndfile cannot open the format for writing, so a build
    // without MPEG support stops here and not in a confusing comparison.
    ASSERT_FALSE(mpeg.empty());
    const std::vector<float> expected = DecodeWithMpg123(mpeg);
    // Gapless decoding trims the encoder's delay and padding, so exactly the 44100 frames that
    // were encoded come back, two floats each.
    EXPECT_EQ(expected.size(), 44100u * 2);
    for (int type : { int(kSoundTypeMPEG), int(kSoundTypeAudioQueue), int(kSoundTypeUnknown) })
    {
        Sound sound;
        ASSERT_EQ(Create(mpeg, type, &sound), kOK) << type;
        EXPECT_EQ(Samples(sound), expected) << type;
        uint32_t frames = 0, memory = 0;
        sound.GetLength(&frames, kTimeUnitPCM);
        sound.GetMemoryInfo(&memory);
        EXPECT_EQ(frames, 44100u);
        EXPECT_EQ(memory, 44100u * 2 * 4);
        int soundType = 0, channels = 0;
        sound.GetFormat(&soundType, nullptr, &channels, nullptr);
        // A type named by the caller is reported back as given; only the unknown type is replaced
        // by the one detected.
        EXPECT_EQ(soundType, type == kSoundTypeUnknown ? int(kSoundTypeMPEG) : type);
        EXPECT_EQ(channels, 2);
        sound.Release();
    }
}

TEST_F(AudioDecoderTests, TypesPickTheirDecoder)
{
    const std::vector<uint8_t> mpeg = Mpeg(4410, 1);
    // An ID3v2 header is 10 bytes and its last four give the size of the body, here 20. The tag is
    // therefore 30 bytes long, and the MPEG data has to start right after it.
    std::vector<uint8_t> tagged = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };
    tagged.resize(30, 0);
    tagged.insert(tagged.end(), mpeg.begin(), mpeg.end());
    std::vector<uint8_t> garbage(4000);
    std::mt19937 noise(3);
    for (uint8_t& b : garbage)
        b = uint8_t(noise());
    // One frame header alone is not MPEG: the second must follow it.
    std::vector<uint8_t> oneHeader = { 0xFF, 0xFB, 0x90, 0x00 };
    oneHeader.resize(2000, 0);
    const std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(1000, 1, 0.5f));

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int type;
        Result expected;
    };
    // The two errors differ in meaning. kErrFormat answers a type that is not supported, even when
    // the bytes are a valid file of another kind; kErrBadFile answers bytes that the chosen
    // decoder, or detection, cannot use. A named type is not corrected by looking at the data: a
    // WAV given as AIFF fails.
    const Case cases[] = {
        { "MPEG under 13", &mpeg, kSoundTypeMPEG, kOK },
        { "MPEG after an ID3 tag, sniffed", &tagged, kSoundTypeUnknown, kOK },
        { "MPEG under 10", &mpeg, 10, kErrFormat },
        { "WAV under 9", &wav, 9, kErrFormat },
        { "WAV under 12", &wav, 12, kErrFormat },
        { "WAV under 14", &wav, 14, kErrFormat },
        { "WAV under 17", &wav, 17, kErrFormat },
        { "WAV under 21", &wav, 21, kErrFormat },
        { "WAV under 22", &wav, 22, kErrFormat },
        { "garbage under 20", &garbage, kSoundTypeWAV, kErrBadFile },
        { "garbage sniffed", &garbage, kSoundTypeUnknown, kErrBadFile },
        { "garbage under 13", &garbage, kSoundTypeMPEG, kErrBadFile },
        { "one frame header under 13", &oneHeader, kSoundTypeMPEG, kErrBadFile },
        { "MPEG under 20", &mpeg, kSoundTypeWAV, kErrBadFile },
        { "WAV under 2", &wav, kSoundTypeAIFF, kErrBadFile },
    };
    for (const Case& c : cases)
    {
        Sound sound;
        EXPECT_EQ(Create(*c.bytes, c.type, &sound), c.expected) << c.name;
        sound.Release();
    }
}

TEST_F(AudioDecoderTests, CountsAreBoundByTheBytesThere)
{
    // A WAV header claiming 2^31 frames over 150 bytes of data.
    std::vector<uint8_t> wav = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, Sine(75, 1, 0.5f));
    // The unsigned product wraps to 0, and taking 2 from it gives 0xFFFFFFFE. That is an even byte
    // count, so the size still divides into whole 16-bit frames.
    const uint32_t huge = 0x80000000u * 2 - 2;
    // The 75 mono frames fill the last 150 bytes of the file, and the data chunk's 4-byte size
    // field stands just before them.
    std::memcpy(wav.data() + wav.size() - 150 - 4, &huge, 4);
    Sound sound;
    ASSERT_EQ(Create(wav, kSoundTypeWAV, &sound), kOK);
    uint32_t frames = 0, memory = 0;
    sound.GetLength(&frames, kTimeUnitPCM);
    sound.GetMemoryInfo(&memory);
    // The count follows the data present: 150 bytes / 2 is 75 frames, stored as 75 * 4 = 300
    // bytes.
    EXPECT_EQ(frames, 75u);
    EXPECT_EQ(memory, 300u);
    sound.Release();

    // A truncated MPEG keeps what it decoded before the cut.
    const std::vector<uint8_t> full = Mpeg(44100, 1);
    const std::vector<float> expected = DecodeWithMpg123(full);
    const std::vector<uint8_t> cut(full.begin(), full.begin() + full.size() / 2);
    ASSERT_EQ(Create(cut, kSoundTypeMPEG, &sound), kOK);
    const std::vector<float> kept = Samples(sound);
    // Half the bytes should give roughly half of the 44100 samples, so the bounds are wide and do
    // not depend on where the last whole frame falls.
    EXPECT_GT(kept.size(), 15000u);
    EXPECT_LT(kept.size(), 30000u);
    // Only the first 15000 samples are compared, well before the cut. The minimum keeps the
    // comparison within bounds if fewer were kept, since the check above does not stop the test.
    const size_t compared = std::min(kept.size(), size_t(15000));
    EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + compared, expected.begin()));
}

// Makes sounds whose samples come from a callback. The callback finds its state through s_Reader,
// so a test points that at a local Reader before creating a sound and clears it at the end.
class AudioUserSoundTests : public AudioDecoderTests
{
protected:
    struct Reader
    {
        // The byte count of each successful call, in order; its size is also the number of such
        // calls.
        std::vector<uint32_t> sizes;
        bool allZero = true;
        bool onCreatingThread = true;
        pthread_t creator = pthread_self();
        uint32_t written = 0;
        // How many calls succeed before one fails: 0 fails at once, and a negative value means no
        // failure.
        int failAfter = -1;
    };
    static Reader* s_Reader;

    // Writes ramp values, one float per 4 bytes, counting from the sound's start.
    static int Read(Sound*, void* data, uint32_t bytes)
    {
        Reader& reader = *s_Reader;
        // A failing call returns before it is recorded, so sizes and written count only the data
        // delivered.
        if (reader.failAfter >= 0 && int(reader.sizes.size()) >= reader.failAfter)
            return 1;
        reader.sizes.push_back(bytes);
        reader.onCreatingThread &= pthread_equal(reader.creator, pthread_self()) != 0;
        const uint8_t* raw = static_cast<const uint8_t*>(data);
        // The buffer has to be examined before the ramp overwrites it. The flag is combined with
        // &=, so one bad call keeps it false.
        reader.allZero &= std::all_of(raw, raw + bytes, [](uint8_t b) { return b == 0; });
        float* out = static_cast<float*>(data);
        // The ramp continues across calls: after a first call of 16384 bytes, the second starts at
        // 4096 / 65536 = 0.0625. Dividing by a power of two keeps these values exact, so tests can
        // compare them for equality.
        for (uint32_t i = 0; i < bytes / 4; ++i)
            out[i] = float(reader.written / 4 + i) / 65536.0f;
        reader.written += bytes;
        return 0;
    }

    static CreateSoundInfo Record(uint32_t length, int channels = 1, int rate = 44100)
    {
        CreateSoundInfo info;
        info.format = kFormatFloat;
        info.channels = channels;
        info.defaultFrequency = rate;
        info.length = length;
        info.readCallback = &Read;
        return info;
    }
};
AudioUserSoundTests::Reader* AudioUserSoundTests::s_Reader = nullptr;

TEST_F(AudioUserSoundTests, SampleIsFilledThroughTheReaderAndLocksLikePCM)
{
    Reader reader;
    s_Reader = &reader;
    const uint32_t frames = 10000;
    CreateSoundInfo info = Record(frames * 4);
    Sound sound;
    ASSERT_EQ(system->CreateSound(nullptr, kModeOpenUser | kMode2D | kModeLoopOff, &info, &sound), kOK);
    // The 40000 bytes are asked for in pieces of at most 16384: two full ones and the remaining
    // 40000 - 32768 = 7232.
    EXPECT_EQ(reader.sizes, (std::vector<uint32_t>{ 16384, 16384, 7232 }));
    EXPECT_TRUE(reader.allZero);
    EXPECT_TRUE(reader.onCreatingThread);
    uint32_t length = 0;
    sound.GetLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, frames);

    Channel channel = Play(sound);
    channel.SetPan(-1.0f);
    std::vector<float> out = Render(1);
    for (uint32_t i = 0; i < block; ++i)
        ASSERT_EQ(out[2 * i], float(i) / 65536.0f) << i;

    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    ASSERT_EQ(sound.Lock(0, frames * 4, &first, &second, &firstLength, &secondLength), kOK);
    // The channel is still playing while its sound is rewritten. The next block must carry the new
    // value, so the channel has to read the sound's own memory and not a copy made at the start.
    std::fill_n(static_cast<float*>(first), frames, 0.125f);
    ASSERT_EQ(sound.Unlock(first, second, firstLength, secondLength), kOK);
    out = Render(1);
    EXPECT_EQ(out[2 * 10], 0.125f);
    s_Reader = nullptr;
}

TEST_F(AudioUserSoundTests, ReaderErrorEndsTheSampleThere)
{
    Reader reader;
    reader.failAfter = 1;
    s_Reader = &reader;
    CreateSoundInfo info = Record(100000);
    Sound sound;
    ASSERT_EQ(system->CreateSound(nullptr, kModeOpenUser, &info, &sound), kOK);
    uint32_t length = 0;
    sound.GetLength(&length, kTimeUnitPCM);
    // The one successful call delivered 16384 bytes, which is 4096 mono float frames. The sound is
    // kept at that length, not the 100000 bytes asked for.
    EXPECT_EQ(length, 16384u / 4);
    // The reader has already recorded a call, so with the limit at 0 the very first read of the
    // next sound fails. With no data at all, creation itself fails.
    reader.failAfter = 0;
    EXPECT_EQ(system->CreateSound(nullptr, kModeOpenUser, &info, &sound), kErrBadFile);
    s_Reader = nullptr;
}

TEST_F(AudioUserSoundTests, BadRecordsMakeNoSound)
{
    struct Case
    {
        const char* name;
        CreateSoundInfo info;
    };
    // Each row puts one field out of range: channels at 0 and 9, the rate one below 8000 and one
    // above 192000, the length at 0 and one above 2^31.
    const Case cases[] = {
        { "no channels", Record(4000, 0) },
        { "nine channels", Record(4000, 9) },
        { "rate 7999", Record(4000, 1, 7999) },
        { "rate 192001", Record(4000, 1, 192001) },
        { "length 0", Record(0) },
        { "length above 2^31", Record(0x80000001u) },
    };
    Reader reader;
    s_Reader = &reader;
    for (const Case& c : cases)
    {
        Sound sound;
        EXPECT_EQ(system->CreateSound(nullptr, kModeOpenUser, &c.info, &sound), kErrInvalidParameter) << c.name;
        // A refused record leaves the handle unset, so releasing it is an error too.
        EXPECT_EQ(sound.Release(), kErrInvalidHandle) << c.name;
    }
    // The record must be checked before the callback is ever called.
    EXPECT_TRUE(reader.sizes.empty());
    s_Reader = nullptr;
}
