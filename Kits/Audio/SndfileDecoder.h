#pragma once
#include "Kits/Audio/SoundDecoder.h"

#include <sndfile.h>

namespace Audio
{
// WAV and AIFF through libsndfile's virtual I/O over the shared bytes.
class SndfileDecoder : public SoundDecoder
{
public:
    ~SndfileDecoder() override;
    // kErrBadFile unless the bytes open as the major format's family; raw bytes as the record says.
    static Result Open(int type, SampleBytes bytes, const CreateSoundInfo* record, std::unique_ptr<SoundDecoder>* decoder);

    uint32_t Read(float* out, uint32_t frames) override;
    bool Seek(uint64_t frame) override;
    // The library's handle and its conversion buffer.
    uint32_t GetStateBytes() const override { return 16384; }

private:
    SndfileDecoder() = default;

    SampleBytes m_Bytes;
    sf_count_t m_Position = 0;
    SNDFILE* m_File = nullptr;
    bool m_Failed = false;
};
}
