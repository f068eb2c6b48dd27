/*
 * Chooses a decoder for a sound's bytes, and can drain one into memory. Open uses the stated type,
 * or sniffs the first bytes when it is unknown, and passes the shared bytes on to the libsndfile
 * or the mpg123 decoder. A lone MPEG sync pattern can occur by chance, so MPEG is accepted only
 * when two consecutive frame headers agree, whether the type was sniffed or stated.
 */
#include "Kits/Audio/SoundDecoder.h"

#include "Kits/Audio/AudioTypes.h"
#include "Kits/Audio/MpegDecoder.h"
#include "Kits/Audio/SndfileDecoder.h"

#include <cstring>

namespace Audio
{
namespace
{
    struct FrameHeader
    {
        // The raw two header bits, not a version number.
        int version = 0;
        int layer = 0;
        int rate = 0;
        // Bytes of the whole frame, header included, so adding it to a frame's start gives the
        // next header.
        size_t length = 0;
    };

    // Reads three bytes without a size check; callers make sure that four are there.
    bool ParseFrameHeader(const uint8_t* p, FrameHeader* header)
    {
        if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
            return false;
        const int version = (p[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layerBits = (p[1] >> 1) & 3; // 3 layer I, 2 II, 1 III
        const int bitrateIndex = p[2] >> 4;
        const int rateIndex = (p[2] >> 2) & 3;
        // Reserved values are refused, and so is bitrate index 0 (free format), which gives no
        // bitrate to compute a length from.
        if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return false;
        static const int kBitrates[5][14] = {
            { 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
            { 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
            { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },
            { 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
            { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
        };
        static const int kRates[3] = { 44100, 48000, 32000 };
        const int layer = 4 - layerBits;
        const bool mpeg1 = version == 3;
        const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
        const size_t bitrate = size_t(kBitrates[table][bitrateIndex - 1]) * 1000;
        // Lower versions halve or quarter the rate: 44100 becomes 22050 or 11025.
        const size_t rate = size_t(kRates[rateIndex] >> (mpeg1 ? 0 : (version == 2 ? 1 : 2)));
        const size_t padding = (p[2] >> 1) & 1;
        if (layer == 1)
            header->length = (12 * bitrate / rate + padding) * 4;
        else if (layer == 3 && !mpeg1)
            header->length = 72 * bitrate / rate + padding;
        else
            header->length = 144 * bitrate / rate + padding;
        header->version = version;
        header->layer = layer;
        header->rate = int(rate);
        return true;
    }

    int SniffType(const uint8_t* data, size_t size)
    {
        if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
            return kSoundTypeWAV;
        if (size >= 4 && std::memcmp(data, "FORM", 4) == 0)
            return kSoundTypeAIFF;
        if (StartsWithMpegFrames(data, size))
            return kSoundTypeMPEG;
        return kSoundTypeUnknown;
    }
}

bool StartsWithMpegFrames(const uint8_t* data, size_t size)
{
    size_t start = 0;
    if (size >= 10 && std::memcmp(data, "ID3", 3) == 0)
    {
        size_t tag = 0;
        for (int i = 6; i < 10; ++i)
        {
            if (data[i] & 0x80)
                return false;
            // The tag size has seven bits per byte: 0, 0, 2, 1 gives 257. With the ten-byte header
            // the audio starts at 267, or 277 if a footer is flagged.
            tag = tag << 7 | data[i];
        }
        start = 10 + tag + ((data[5] & 0x10) ? 10 : 0);
    }
    FrameHeader first, second;
    // Comparing start with size first keeps the unsigned subtraction from wrapping when a tag
    // claims more than there is.
    if (start > size || size - start < 4 || !ParseFrameHeader(data + start, &first))
        return false;
    const size_t next = start + first.length;
    if (next > size || size - next < 4 || !ParseFrameHeader(data + next, &second))
        return false;
    // Bitrate is left out, since it may change from frame to frame.
    return second.version == first.version && second.layer == first.layer && second.rate == first.rate;
}

Result SoundDecoder::Open(int type, SampleBytes bytes, const CreateSoundInfo* record, std::unique_ptr<SoundDecoder>* decoder)
{
    if (type == kSoundTypeUnknown)
    {
        type = SniffType(bytes->data(), bytes->size());
        if (type == kSoundTypeUnknown)
            return kErrBadFile;
    }
    switch (type)
    {
    case kSoundTypeWAV:
    case kSoundTypeAIFF:
    case kSoundTypeRaw:
        return SndfileDecoder::Open(type, std::move(bytes), record, decoder);
    case kSoundTypeMPEG:
    case kSoundTypeAudioQueue:
        // No hardware decoder here: the queue's type is MPEG too.
        if (!StartsWithMpegFrames(bytes->data(), bytes->size()))
            return kErrBadFile;
        return MpegDecoder::Open(type, std::move(bytes), decoder);
    default:
        return kErrFormat;
    }
}

// Past the byte limit it returns false with the earlier chunks still in floats and the frame count
// unset. A decoder that yields nothing also gives false, with a count of 0.
bool DecodeAll(SoundDecoder& decoder, uint32_t maxBytes, std::vector<uint8_t>* floats, uint32_t* frames)
{
    const uint32_t kChunk = 4096;
    const size_t frameBytes = size_t(decoder.GetChannels()) * sizeof(float);
    std::vector<float> chunk(size_t(kChunk) * decoder.GetChannels());
    floats->clear();
    while (true)
    {
        const uint32_t got = decoder.Read(chunk.data(), kChunk);
        if (got == 0)
            break;
        const size_t add = size_t(got) * frameBytes;
        // Tested before the insert, so the output cannot exceed the limit; an exact fit passes.
        if (floats->size() + add > maxBytes)
            return false;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(chunk.data());
        floats->insert(floats->end(), begin, begin + add);
        if (got < kChunk)
            break;
    }
    *frames = uint32_t(floats->size() / frameBytes);
    return *frames > 0;
}
}
