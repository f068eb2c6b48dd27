/*
 * Checks how samples are converted between floats and stored formats, and how clips hand their
 * data to scripts and take it back. The conversion test calls the two functions directly and needs
 * no manager. The clip tests use the AudioTest fixture and cover offsets that wrap, data that does
 * not fit and streamed clips, with the log showing what was refused.
 */
#include "AudioTestSupport.h"
#include <cstring>
#include "Runtime/Audio/Utilities/Conversion.h"
#include "Tests/Support/LogCapture.h"

TEST(ClipSampleConversion, EachFormatConvertsBothWaysAndFullScaleSaturates)
{
    const struct
    {
        // Formats 1 to 4 are signed little-endian integers of that many bytes. For format 1 the
        // scale is 128: 0.5 becomes 64, or 0x40, and 0.0099 x 128 = 1.27 becomes 1. Full scale
        // stops at the largest integer, so 1.0 reads back slightly lower, except in format 4,
        // where a float cannot hold the difference and gives 1.0 again.
        int format;
        float in;
        std::vector<uint8_t> stored;
        float readBack;
    } cases[] = {
        {1, 1.0F, {0x7F}, 127.0F / 128},             // not the wrapped -128
        {1, -1.0F, {0x80}, -1.0F},
        {1, 0.5F, {0x40}, 0.5F},
        {1, 0.0099F, {0x01}, 1.0F / 128},            // truncated toward zero
        {2, 1.0F, {0xFF, 0x7F}, 32767.0F / 32768},
        {2, -0.5F, {0x00, 0xC0}, -0.5F},
        {3, 1.0F, {0xFF, 0xFF, 0x7F}, 8388607.0F / 8388608},
        {3, -1.0F / 8388608, {0xFF, 0xFF, 0xFF}, -1.0F / 8388608},   // sign-extended
        {4, 1.0F, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0F},
        {4, -1.0F, {0x00, 0x00, 0x00, 0x80}, -1.0F},
        {4, 2.0F, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0F},
        {2, std::nanf(""), {0x00, 0x00}, 0.0F},
    };
    for (const auto& c : cases)
    {
        // Room for the widest format; only as many bytes as the row lists are compared.
        uint8_t stored[4] = {};
        ConvertFloatToSamples(c.format, &c.in, stored, 1);
        EXPECT_EQ(std::vector<uint8_t>(stored, stored + c.stored.size()), c.stored) << c.format << " " << c.in;
        float back = 0;
        ConvertSamplesToFloat(c.format, c.stored.data(), &back, 1);
        EXPECT_FLOAT_EQ(back, c.readBack) << c.format << " " << c.in;
    }
    const float floats[] = {0.3F, -7.5F};
    float copied[2] = {};
    // Format 5 is float already and is copied bit for bit, so -7.5 is not clamped to full scale.
    ConvertFloatToSamples(5, floats, copied, 2);
    EXPECT_EQ(std::memcmp(floats, copied, sizeof(floats)), 0);

    LogCapture log;
    uint8_t untouched[4] = {9, 9, 9, 9};
    float out = 7;
    ConvertFloatToSamples(6, floats, untouched, 1);
    ConvertSamplesToFloat(6, untouched, &out, 1);
    EXPECT_EQ(untouched[0], 9);
    EXPECT_EQ(out, 7);
    // Two calls with the unknown format give one message, and neither writes to its output.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Last().message, "Conversion from this format NOT supported");
}

TEST_F(AudioTest, ClipDataWrapsPastTheEndAndWarnsOfSizesThatDoNotFit)
{
    StartManager();
    std::vector<float> ramp;
    // Steps of 1/16 are whole 16-bit values, 2048 apart, so the comparisons below can be exact.
    for (int i = 0; i < 8; ++i)
        ramp.push_back(float(i) / 16);
    AudioClip& clip = MakeClip("Ramp", EncodeWav(ramp, 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_FALSE(clip.GetSound().IsNull());
    // The file's format is kept for the clip; the kit holds the decoded floats.
    ASSERT_EQ(clip.GetFormat(), 2);

    // From frame 6 the clip's start follows its end.
    std::vector<float> read(4, -9.0F);
    clip.GetData(read.data(), 4, 6);
    EXPECT_EQ(read, (std::vector<float>{6.0F / 16, 7.0F / 16, 0.0F, 1.0F / 16}));

    LogCapture log;
    const std::vector<float> many(10, 0.5F);
    // Ten frames into eight: the last two are dropped, and at four bytes for each held float that
    // is the 8 bytes in the message.
    clip.SetData(many.data(), 10, 0);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Last().message, "Data too long to fit the audioclip. 8 bytes discarded");
    std::vector<float> all(8);
    clip.GetData(all.data(), 8, 0);
    EXPECT_EQ(all, std::vector<float>(8, 0.5F));

    // A negative offset wraps to a byte offset past the sound: the kit refuses the lock.
    clip.SetData(many.data(), 1, -1);
    clip.GetData(read.data(), 1, -1);
    // One message from the oversized write plus one from each refused call.
    EXPECT_EQ(log.Messages().size(), 3u);
    clip.GetData(all.data(), 8, 0);
    EXPECT_EQ(all, std::vector<float>(8, 0.5F));
}

TEST_F(AudioTest, StreamedClipsRefuseScriptData)
{
    StartManager();
    // Refused by its mode, before any sound is looked at.
    AudioClip& clip = *static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // Made by hand because MakeClip would give it bytes of its own; listing it here lets TearDown
    // destroy it.
    m_Clips.push_back(&clip);
    clip.SetStreamedData("sharedassets1.assets.resS", 0, 16);
    ASSERT_NE(clip.GetKitMode() & Audio::kModeStream, 0u);
    LogCapture log;
    float data[4] = {1, 2, 3, 4};
    clip.GetData(data, 4, 0);
    clip.SetData(data, 4, 0);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Cannot get data from streamed sample", "Cannot set data on streamed sample"}));
    EXPECT_EQ(log.Entries()[0].instanceID, clip.GetInstanceID());
    // The refused read leaves the caller's buffer as it was.
    EXPECT_EQ(data[0], 1);
}
