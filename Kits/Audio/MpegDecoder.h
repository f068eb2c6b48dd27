#pragma once
#include "Kits/Audio/SoundDecoder.h"

#include <sys/types.h>

struct mpg123_handle_struct;

namespace Audio
{
// MPEG audio through mpg123's reader callbacks over the shared bytes, gapless.
class MpegDecoder : public SoundDecoder
{
public:
    ~MpegDecoder() override;
    static Result Open(int type, SampleBytes bytes, std::unique_ptr<SoundDecoder>* decoder);

    uint32_t Read(float* out, uint32_t frames) override;
    bool Seek(uint64_t frame) override;
    // The library's handle: synthesis tables, bit reservoir and output buffer.
    uint32_t GetStateBytes() const override { return 98304; }

private:
    MpegDecoder() = default;
    // A fresh handle over the bytes from their start; rate 0 takes the first frame's format.
    bool Start(long* rate, int* channels);
    static ssize_t ReadBytes(void* self, void* buffer, size_t count);
    static off_t SeekBytes(void* self, off_t offset, int whence);

    SampleBytes m_Bytes;
    size_t m_Position = 0;
    mpg123_handle_struct* m_Handle = nullptr;
    bool m_Ended = false;
};
}
