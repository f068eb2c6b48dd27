/*
 * Decodes WAV, AIFF and headerless PCM from memory through libsndfile, which sees the bytes as a
 * file by way of callbacks that move the decoder's own position. Open accepts the result only if
 * the container, channel count and rate fit, then records them. Read and Seek share a failed flag:
 * a short read sets it, and later reads return nothing until a seek succeeds.
 */
#include "Kits/Audio/SndfileDecoder.h"

#include "Kits/Audio/AudioTypes.h"

#include <algorithm>
#include <cstring>

namespace Audio
{
namespace
{
    SndfileDecoder* Self(void* user) { return static_cast<SndfileDecoder*>(user); }

    int FileFormat(int subtype)
    {
        switch (subtype)
        {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return kFormatPCM8;
        case SF_FORMAT_PCM_16: return kFormatPCM16;
        case SF_FORMAT_PCM_24: return kFormatPCM24;
        case SF_FORMAT_PCM_32: return kFormatPCM32;
        // Everything that is not integer PCM, compressed encodings included, is reported as float.
        default: return kFormatFloat;
        }
    }

    bool MajorMatches(int type, int major)
    {
        if (type == kSoundTypeWAV)
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
        if (type == kSoundTypeRaw)
            return major == SF_FORMAT_RAW;
        // Any type other than WAV and raw has to be AIFF.
        return major == SF_FORMAT_AIFF;
    }

    int RawSubtype(int format)
    {
        switch (format)
        {
        case kFormatPCM8: return SF_FORMAT_PCM_S8;
        case kFormatPCM16: return SF_FORMAT_PCM_16;
        case kFormatPCM24: return SF_FORMAT_PCM_24;
        case kFormatPCM32: return SF_FORMAT_PCM_32;
        case kFormatFloat: return SF_FORMAT_FLOAT;
        // 0 marks a format that cannot be read raw; Open turns it into an invalid parameter.
        default: return 0;
        }
    }
}


SndfileDecoder::~SndfileDecoder()
{
    if (m_File)
        sf_close(m_File);
}

Result SndfileDecoder::Open(int type, SampleBytes bytes, const CreateSoundInfo* record, std::unique_ptr<SoundDecoder>* decoder)
{
    // One table serves all decoders, as it holds no state: the user pointer carries the decoder.
    // The write entry is null because files are only opened for reading.
    static SF_VIRTUAL_IO io = {
        [](void* user) -> sf_count_t { return sf_count_t(Self(user)->m_Bytes->size()); },
        [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            SndfileDecoder* self = Self(user);
            const sf_count_t size = sf_count_t(self->m_Bytes->size());
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->m_Position : size;
            const sf_count_t target = base + offset;
            if (target < 0 || target > size)
                return -1;
            self->m_Position = target;
            return target;
        },
        [](void* out, sf_count_t count, void* user) -> sf_count_t {
            SndfileDecoder* self = Self(user);
            const sf_count_t left = sf_count_t(self->m_Bytes->size()) - self->m_Position;
            // Cut to the bytes left, so a read at the end returns 0.
            const sf_count_t n = std::max<sf_count_t>(0, std::min(count, left));
            std::memcpy(out, self->m_Bytes->data() + self->m_Position, size_t(n));
            self->m_Position += n;
            return n;
        },
        nullptr,
        [](void* user) -> sf_count_t { return Self(user)->m_Position; },
    };
    std::unique_ptr<SndfileDecoder> self(new SndfileDecoder());
    self->m_Bytes = std::move(bytes);
    SF_INFO info;
    // libsndfile expects a zeroed format when it reads a header itself. Raw data has no header, so
    // the record has to supply format, channels and rate.
    std::memset(&info, 0, sizeof(info));
    if (type == kSoundTypeRaw)
    {
        if (!record || RawSubtype(record->format) == 0)
            return kErrInvalidParameter;
        info.format = SF_FORMAT_RAW | RawSubtype(record->format) | SF_ENDIAN_LITTLE;
        info.channels = record->channels;
        info.samplerate = record->defaultFrequency;
    }
    // The library keeps this address for its callbacks. Handing over the unique_ptr later moves
    // only the pointer, so the address stays valid.
    self->m_File = sf_open_virtual(&io, SFM_READ, &info, self.get());
    if (!self->m_File || !MajorMatches(type, info.format & SF_FORMAT_TYPEMASK) || info.channels < 1
        || info.channels > 8 || info.samplerate < 8000 || info.samplerate > 192000)
        return kErrBadFile;
    self->m_Type = type;
    self->m_FileFormat = FileFormat(info.format & SF_FORMAT_SUBMASK);
    self->m_Channels = info.channels;
    self->m_Rate = info.samplerate;
    *decoder = std::move(self);
    return kOK;
}

uint32_t SndfileDecoder::Read(float* out, uint32_t frames)
{
    if (m_Failed)
        return 0;
    // Counts are in frames, not samples. If 4096 are asked for and 1000 remain, this call returns
    // 1000 and the next returns 0.
    const sf_count_t got = sf_readf_float(m_File, out, frames);
    if (got < sf_count_t(frames))
        m_Failed = true;
    return got > 0 ? uint32_t(got) : 0;
}

bool SndfileDecoder::Seek(uint64_t frame)
{
    // Overwrites the flag, so a seek back after the end makes reading possible again.
    m_Failed = sf_seek(m_File, sf_count_t(frame), SEEK_SET) < 0;
    return !m_Failed;
}
}
