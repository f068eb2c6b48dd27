/*
 * Produces the stored bytes of an audio clip, either read from a regular file or synthesised as a
 * sine and encoded by libsndfile into memory. Both routes end in the same trial decode with the
 * engine's decoders, which also settles the sound type, so the type comes from the bytes and not
 * from a file extension. The encoder writes through callbacks over a growable buffer, so a tone
 * needs no temporary file. Failures return false with a sentence for the user in problem.
 */
#include "Tools/ContentBuilder/ClipSources.h"
#include <sndfile.h>
#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include "Kits/Audio/SoundDecoder.h"
#include "Runtime/Utilities/File.h"

namespace
{
const int kToneRate = 44100;

struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

// The table holds no per-file state, so one static copy serves each tone; the MemoryFile travels
// in the user pointer.
SF_VIRTUAL_IO& MemoryWriteIO()
{
    static SF_VIRTUAL_IO io = {
        [](void* user) -> sf_count_t { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); },
        [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            MemoryFile& file = *static_cast<MemoryFile*>(user);
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : sf_count_t(file.bytes.size());
            // Clamped at zero only: a position past the end may stand until the next write grows
            // the buffer to reach it.
            file.position = std::max<sf_count_t>(0, base + offset);
            return file.position;
        },
        [](void* data, sf_count_t count, void* user) -> sf_count_t {
            MemoryFile& file = *static_cast<MemoryFile*>(user);
            const sf_count_t available = std::max<sf_count_t>(0, sf_count_t(file.bytes.size()) - file.position);
            const sf_count_t n = std::min(count, available);
            memcpy(data, file.bytes.data() + file.position, size_t(n));
            file.position += n;
            return n;
        },
        [](const void* data, sf_count_t count, void* user) -> sf_count_t {
            MemoryFile& file = *static_cast<MemoryFile*>(user);
            // Grows only when the write passes the end: at position 40 of 44 bytes, 8 more make
            // 48, while 4 overwrite in place, as when a header is patched.
            if (size_t(file.position + count) > file.bytes.size())
                file.bytes.resize(size_t(file.position + count));
            memcpy(file.bytes.data() + file.position, data, size_t(count));
            file.position += count;
            return count;
        },
        [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->position; },
    };
    return io;
}

// The engine's decoders take the bytes the way the player will.
bool CheckDecodes(const std::string& shown, ClipSource& clip, std::string& problem)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(clip.bytes);
    std::unique_ptr<Audio::SoundDecoder> decoder;
    // The unknown type leaves recognising the format to Open.
    if (Audio::SoundDecoder::Open(Audio::kSoundTypeUnknown, bytes, nullptr, &decoder) != Audio::kOK)
    {
        problem = shown + " is not a WAV, AIFF or MPEG file the sound decoders read";
        return false;
    }
    std::vector<uint8_t> floats;
    uint32_t frames = 0;
    // The whole sound is decoded and the samples dropped, so a file whose header opens but whose
    // data fails is refused here.
    if (!Audio::DecodeAll(*decoder, 0x80000000u, &floats, &frames))
    {
        problem = shown + " cannot be decoded";
        return false;
    }
    clip.type = decoder->GetType();
    return true;
}
}

bool ReadClipFile(const std::string& path, const std::string& shown, ClipSource& clip, std::string& problem)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        problem = "no file '" + shown + "'";
        return false;
    }
    if (uint64_t(info.st_size) > kMaxClipFileBytes)
    {
        problem = shown + " is larger than 256 MB";
        return false;
    }
    std::string text;
    if (!ReadFileToString(path, text))
    {
        problem = "cannot read '" + shown + "'";
        return false;
    }
    clip.bytes.assign(text.begin(), text.end());
    return CheckDecodes(shown, clip, problem);
}

bool MakeToneClip(double hz, double seconds, double amplitude, bool mpeg, ClipSource& clip, std::string& problem)
{
    // Rounding keeps 0.1 s at 4410 frames, where truncation could lose one to floating-point
    // error.
    const sf_count_t frames = sf_count_t(std::llround(seconds * kToneRate));
    std::vector<float> samples(static_cast<size_t>(frames));
    for (sf_count_t n = 0; n < frames; ++n)
        samples[size_t(n)] = float(amplitude * std::sin(2.0 * M_PI * hz * double(n) / kToneRate));
    MemoryFile file;
    SF_INFO format = {};
    format.samplerate = kToneRate;
    format.channels = 1;
    format.format = mpeg ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // file must outlive the handle, because the callbacks write into it until sf_close.
    SNDFILE* sound = sf_open_virtual(&MemoryWriteIO(), SFM_WRITE, &format, &file);
    if (sound == nullptr)
    {
        problem = std::string("the tone cannot be written: ") + sf_strerror(nullptr);
        return false;
    }
    sf_writef_float(sound, samples.data(), frames);
    // Closing comes before the bytes are taken: libsndfile completes the header and flushes the
    // encoder here, through the same callbacks.
    sf_close(sound);
    clip.bytes = std::move(file.bytes);
    return CheckDecodes("the tone", clip, problem);
}
