/*
 * Decodes MPEG audio held in memory to interleaved floats, with mpg123 pulling its input through
 * two callbacks. Open settles the rate and channels through Start, and Read then converts until
 * the library reports an end or an error. Seek goes through Start again with the settled format,
 * so handle, byte position and ended flag are renewed together.
 */
#include "Kits/Audio/MpegDecoder.h"

#include "Kits/Audio/AudioTypes.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace Audio
{
MpegDecoder::~MpegDecoder()
{
    if (m_Handle)
    {
        mpg123_close(m_Handle);
        mpg123_delete(m_Handle);
    }
}

// Gives fewer bytes than asked near the end and 0 at it, which mpg123 takes as the end of input.
ssize_t MpegDecoder::ReadBytes(void* user, void* buffer, size_t count)
{
    MpegDecoder* self = static_cast<MpegDecoder*>(user);
    const size_t n = std::min(count, self->m_Bytes->size() - self->m_Position);
    std::memcpy(buffer, self->m_Bytes->data() + self->m_Position, n);
    self->m_Position += n;
    return ssize_t(n);
}

// A target outside the bytes is refused and the position stays; landing exactly on the end is
// allowed. With 1000 bytes, an offset of -128 from the end gives 872.
off_t MpegDecoder::SeekBytes(void* user, off_t offset, int whence)
{
    MpegDecoder* self = static_cast<MpegDecoder*>(user);
    const off_t size = off_t(self->m_Bytes->size());
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(self->m_Position) : size;
    const off_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    self->m_Position = size_t(target);
    return target;
}

bool MpegDecoder::Start(long* rate, int* channels)
{
    if (m_Handle)
    {
        mpg123_close(m_Handle);
        mpg123_delete(m_Handle);
    }
    m_Position = 0;
    m_Ended = false;
    int error = MPG123_OK;
    m_Handle = mpg123_new(nullptr, &error);
    if (!m_Handle)
        return false;
    mpg123_param(m_Handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    // Emptying the format list first leaves only the formats added below acceptable, so a restart
    // for a seek cannot come back with another rate or channel count.
    mpg123_format_none(m_Handle);
    if (*rate != 0)
        mpg123_format(m_Handle, *rate, *channels, MPG123_ENC_FLOAT_32);
    else
    {
        const long* rates = nullptr;
        size_t rateCount = 0;
        mpg123_rates(&rates, &rateCount);
        for (size_t i = 0; i < rateCount; ++i)
            mpg123_format(m_Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    }
    int encoding = 0;
    if (mpg123_replace_reader_handle(m_Handle, &MpegDecoder::ReadBytes, &MpegDecoder::SeekBytes, nullptr) != MPG123_OK
        || mpg123_open_handle(m_Handle, this) != MPG123_OK
        || mpg123_getformat(m_Handle, rate, channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32)
        return false;
    // The format stays as it starts.
    mpg123_format_none(m_Handle);
    mpg123_format(m_Handle, *rate, *channels, MPG123_ENC_FLOAT_32);
    return true;
}

Result MpegDecoder::Open(int type, SampleBytes bytes, std::unique_ptr<SoundDecoder>* decoder)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    std::unique_ptr<MpegDecoder> self(new MpegDecoder());
    self->m_Bytes = std::move(bytes);
    long rate = 0;
    int channels = 0;
    // On failure the local decoder is destroyed, releasing its handle, and the caller's pointer is
    // left as it was.
    if (!self->Start(&rate, &channels) || channels < 1 || channels > 2 || rate < 8000 || rate > 192000)
        return kErrBadFile;
    self->m_Type = type;
    self->m_FileFormat = kFormatPCM16;
    self->m_Channels = channels;
    self->m_Rate = int(rate);
    *decoder = std::move(self);
    return kOK;
}

uint32_t MpegDecoder::Read(float* out, uint32_t frames)
{
    const size_t frameBytes = size_t(m_Channels) * sizeof(float);
    const size_t wanted = size_t(frames) * frameBytes;
    size_t total = 0;
    while (!m_Ended && total < wanted)
    {
        size_t done = 0;
        const int result = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(out) + total, wanted - total, &done);
        total += done;
        // MPG123_NEW_FORMAT can arrive without any bytes and is no end, so the loop goes on. Bytes
        // delivered along with the final status were already added to the total.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            m_Ended = true;
        else if (done == 0 && result == MPG123_OK)
            m_Ended = true;
    }
    return uint32_t(total / frameBytes);
}

bool MpegDecoder::Seek(uint64_t frame)
{
    // What a handle carries from frames decoded before (bit reservoir, synthesis history)
    // would colour the frames after a jump: every jump starts a fresh handle, which
    // jumps ahead of the target and decodes up to it.
    const uint64_t kLeadIn = 8192;
    // Frame 10000 jumps to 1808 and discards 8192 frames; frame 5000 starts at 0 and discards
    // 5000.
    const uint64_t from = frame > kLeadIn ? frame - kLeadIn : 0;
    long rate = m_Rate;
    int channels = m_Channels;
    m_Ended = !Start(&rate, &channels) || (from > 0 && mpg123_seek(m_Handle, off_t(from), SEEK_SET) < 0);
    std::vector<float> discard(size_t(kLeadIn) * size_t(m_Channels));
    // A short read here means the target lies past the end: the seek fails, and Read returns 0
    // until a later seek succeeds.
    if (!m_Ended && frame > from)
        m_Ended = Read(discard.data(), uint32_t(frame - from)) < uint32_t(frame - from);
    return !m_Ended;
}
}
