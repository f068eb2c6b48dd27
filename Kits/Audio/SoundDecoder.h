#pragma once
#include "Kits/Audio/AudioResult.h"
#include "Kits/Audio/AudioState.h"
#include "Kits/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Audio
{
// Decodes encoded sound bytes into interleaved float frames. The bytes are shared, so a
// compressed sample can hand each playing channel a decoder of its own.
class SoundDecoder
{
public:
    virtual ~SoundDecoder() = default;

    // A decoder for the type (0 finds it from the bytes; raw bytes take the record's format,
    // channels and rate). kErrFormat for a type without a decoder here; kErrBadFile for
    // bytes the decoder refuses.
    static Result Open(int type, SampleBytes bytes, const CreateSoundInfo* record, std::unique_ptr<SoundDecoder>* decoder);

    // Up to frames frames into out; fewer only at the end or on an error, which ends the sound.
    virtual uint32_t Read(float* out, uint32_t frames) = 0;
    virtual bool Seek(uint64_t frame) = 0;

    int GetType() const { return m_Type; }
    // The stored format of the file's samples, as the kit's formats name them.
    int GetFileFormat() const { return m_FileFormat; }
    int GetChannels() const { return m_Channels; }
    int GetRate() const { return m_Rate; }
    // What the decoder holds besides the encoded bytes, estimated from its buffers.
    virtual uint32_t GetStateBytes() const = 0;

protected:
    int m_Type = 0;
    int m_FileFormat = 0;
    int m_Channels = 0;
    int m_Rate = 0;
};

// Decodes to the end (or the first error) into float frames, growing by what arrives.
// False when not one frame arrived or the frames would pass maxBytes.
bool DecodeAll(SoundDecoder& decoder, uint32_t maxBytes, std::vector<uint8_t>* floats, uint32_t* frames);

// Whether the bytes start, after any ID3 tag, with two valid MPEG frame headers in a row.
bool StartsWithMpegFrames(const uint8_t* data, size_t size);
}
