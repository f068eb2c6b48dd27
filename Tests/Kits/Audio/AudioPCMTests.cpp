/*
 * Checks how raw PCM bytes become sound: the scale of each sample format, the routing of stereo,
 * edits through Lock and Unlock, and the refusal of bad creation records. Sounds are made from
 * arrays and rendered through the fixture. Mono sounds are panned to -1, so the left output is the
 * stored sample at full gain and can be compared with the value worked out from the bytes.
 */
#include "Tests/Kits/Audio/AudioKitFixture.h"

using namespace Audio;

class AudioPCMTests : public AudioKitFixture
{
protected:
    void SetUp() override { Start(); }
};

TEST_F(AudioPCMTests, EachFormatIsHeardAsStored)
{
    struct Case
    {
        int format;
        std::vector<uint8_t> frame;
        float expected;
    };
    // Each frame holds one mono sample, low byte first. The bytes 00 C0 are 0xC000, or -16384 as a
    // signed number, which is heard as -16384 / 32768 = -0.5. The 8-bit format is signed too: 0x40
    // is 64 / 128, with no offset of 128.
    const Case cases[] = {
        { kFormatPCM8, { 0x40 }, 64.0f / 128.0f },
        { kFormatPCM16, { 0x00, 0xC0 }, -16384.0f / 32768.0f },
        { kFormatPCM24, { 0x01, 0x00, 0x20 }, 2097153.0f / 8388608.0f },
        { kFormatPCM32, { 0x00, 0x00, 0x00, 0xA0 }, float(-1610612736.0 / 2147483648.0) },
        { kFormatFloat, { 0x00, 0x00, 0x00, 0x3E }, 0.125f },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 2048; ++i)
            bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
        Sound sound = MakeSound(bytes.data(), uint32_t(bytes.size()), c.format, 1);
        int type = 0, format = 0, channels = 0, bits = 0;
        sound.GetFormat(&type, &format, &channels, &bits);
        EXPECT_EQ(type, kSoundTypeRaw);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(bits, int(c.frame.size()) * 8);
        uint32_t memory = 0, frames = 0, milliseconds = 0;
        sound.GetMemoryInfo(&memory);
        sound.GetLength(&frames, kTimeUnitPCM);
        sound.GetLength(&milliseconds, kTimeUnitMilliseconds);
        EXPECT_EQ(memory, bytes.size());
        EXPECT_EQ(frames, 2048u);
        // Whole milliseconds, rounded down: 2048 frames at 44100 are 46.4 ms and read as 46.
        EXPECT_EQ(milliseconds, 2048u * 1000u / 44100u);
        Channel channel = Play(sound);
        channel.SetPan(-1.0f);
        EXPECT_NEAR(Render(1)[2 * 100], c.expected, 1e-6) << c.format;
        // The channel still has 1024 of its 2048 frames to play. The release must end it, or the
        // next format would be mixed with this one.
        sound.Release();
    }
}

TEST_F(AudioPCMTests, ChannelsGoToTheirOutputs)
{
    const std::vector<float> stereo = [] {
        std::vector<float> s;
        for (int i = 0; i < 2048; ++i)
            s.insert(s.end(), { 0.25f, -0.5f });
        return s;
    }();
    // No pan is set, so both channels are expected at full gain. The indexes 10 and 11 are the
    // left and right of frame 5.
    Play(MakeSound(stereo.data(), uint32_t(stereo.size() * 4), kFormatFloat, 2));
    std::vector<float> out = Render(1);
    EXPECT_NEAR(out[10], 0.25f, 1e-6);
    EXPECT_NEAR(out[11], -0.5f, 1e-6);
}

TEST_F(AudioPCMTests, LockedRegionsAreHeardAfterUnlock)
{
    std::vector<int16_t> silence(1000, 0);
    Sound sound = MakeSound(silence.data(), 2000, kFormatPCM16, 1, kModeOpenMemory | kMode2D | kModeLoopNormal);
    Channel channel = Play(sound, true);
    channel.SetPan(-1.0f);

    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0, secondLength = 0;
    // Offsets and lengths are in bytes, hence the factor 2 for 16-bit frames. Frames 100 to 149
    // lie inside the sound, so the second region is empty.
    ASSERT_EQ(sound.Lock(100 * 2, 50 * 2, &first, &second, &firstLength, &secondLength), kOK);
    EXPECT_EQ(firstLength, 100u);
    EXPECT_EQ(secondLength, 0u);
    std::vector<int16_t> half(50, 16384);
    std::memcpy(first, half.data(), 100);
    // The range asked for does not overlap the first one, but a sound takes only one lock at a
    // time.
    EXPECT_EQ(sound.Lock(0, 2, &first, &second, &firstLength, &secondLength), kErrLocked);
    ASSERT_EQ(sound.Unlock(first, second, firstLength, secondLength), kOK);

    // A range past the end wraps to the start: two regions.
    ASSERT_EQ(sound.Lock(990 * 2, 20 * 2, &first, &second, &firstLength, &secondLength), kOK);
    // Frames 990 to 999 are the first region and 0 to 9 the second, 10 frames of 2 bytes each.
    EXPECT_EQ(firstLength, 20u);
    EXPECT_EQ(secondLength, 20u);
    std::vector<int16_t> quarter(10, 8192);
    std::memcpy(first, quarter.data(), 20);
    std::memcpy(second, quarter.data(), 20);
    channel.SetPaused(false);
    std::vector<float> out = Render(1);
    // Frame 995 has been written but not unlocked, so it must still be silent.
    EXPECT_EQ(out[2 * 995], 0.0f);
    ASSERT_EQ(sound.Unlock(first, second, firstLength, secondLength), kOK);
    // The first block played 1024 frames of a 1000-frame loop, which leaves the position at 24.
    // Sound frame 5 therefore comes round at output frame (5 + 1000 - 24) % 1000 = 981.
    out = Render(1);
    // The block starts at sound frame 24.
    auto heard = [&](uint32_t frame) { return out[2 * ((frame + 1000 - 24) % 1000)]; };
    EXPECT_EQ(heard(5), 0.25f);
    // Frames 10 and 99 lie just outside the written ranges 0 to 9 and 100 to 149, so an edit that
    // spills over its edge shows here.
    EXPECT_EQ(heard(10), 0.0f);
    EXPECT_EQ(heard(99), 0.0f);
    EXPECT_EQ(heard(120), 0.5f);
    EXPECT_EQ(heard(995), 0.25f);
}

TEST_F(AudioPCMTests, BadRecordsAreRefusedWithACode)
{
    struct Case
    {
        const char* what;
        uint32_t length;
        uint32_t offset;
        int format;
        int channels;
        int rate;
        int type;
    };
    // The rows start from a mono 16-bit record of 64 bytes that is spoiled in one respect. The
    // offset of 64 leaves no bytes to read, and 3 bytes are less than the 4 that a stereo 16-bit
    // frame needs.
    const Case cases[] = {
        { "no channels", 64, 0, kFormatPCM16, 0, 44100, kSoundTypeRaw },
        { "nine channels", 64, 0, kFormatPCM16, 9, 44100, kSoundTypeRaw },
        { "slow rate", 64, 0, kFormatPCM16, 1, 7999, kSoundTypeRaw },
        { "fast rate", 64, 0, kFormatPCM16, 1, 192001, kSoundTypeRaw },
        { "no format", 64, 0, kFormatNone, 1, 44100, kSoundTypeRaw },
        { "compressed format", 64, 0, 6, 1, 44100, kSoundTypeRaw },
        { "empty", 0, 0, kFormatPCM16, 1, 44100, kSoundTypeRaw },
        { "above 2^31 bytes", 0x80000001u, 0, kFormatPCM16, 1, 44100, kSoundTypeRaw },
        { "offset beyond the bytes", 64, 64, kFormatPCM16, 1, 44100, kSoundTypeRaw },
        { "less than a frame", 3, 0, kFormatPCM16, 2, 44100, kSoundTypeRaw },
        { "not raw", 64, 0, kFormatPCM16, 1, 44100, kSoundTypeWAV },
    };
    // The array has only 64 bytes although one row claims more than 2^31, so a record must be
    // refused before its bytes are read.
    std::vector<uint8_t> bytes(64, 0);
    for (const Case& c : cases)
    {
        CreateSoundInfo info;
        info.length = c.length;
        info.fileOffset = c.offset;
        info.format = c.format;
        info.channels = c.channels;
        info.defaultFrequency = c.rate;
        info.suggestedSoundType = c.type;
        Sound sound;
        const Result result = system->CreateSound(reinterpret_cast<const char*>(bytes.data()), kModeOpenMemory, &info, &sound);
        // Any error code will do, but the handle must stay null.
        EXPECT_NE(result, kOK) << c.what;
        EXPECT_TRUE(sound.IsNull()) << c.what;
    }
}
