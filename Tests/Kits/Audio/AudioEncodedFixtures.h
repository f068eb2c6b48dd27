/*
 * Produces test audio and the reference decodes it is judged by. Sine makes interleaved floats,
 * Encode writes them through libsndfile into a byte vector, and the two decode functions turn such
 * bytes back into floats. The libsndfile calls work on a MemoryFile through a table of callbacks,
 * so no file on disk is needed.
 */
#pragma once
#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Sound files written and read back through the libraries themselves, in memory: the
// decoders' output is compared with the libraries' own decode of the same bytes.
namespace AudioEncoded
{
// Stands in for an open file: its contents and the one position that reads, writes and seeks
// share.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

inline SF_VIRTUAL_IO& MemoryIO()
{
    // The entries must stay in the order of SF_VIRTUAL_IO: length, seek, read, write, tell. The
    // table holds no state of its own, as each call gets its MemoryFile through the user pointer,
    // so one static table serves every file.
    static SF_VIRTUAL_IO io = {
        [](void* user) -> sf_count_t { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); },
        [](sf_count_t offset, int whence, void* user) -> sf_count_t {
            MemoryFile* file = static_cast<MemoryFile*>(user);
            const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : sf_count_t(file->bytes.size());
            file->position = base + offset;
            return file->position;
        },
        [](void* out, sf_count_t count, void* user) -> sf_count_t {
            MemoryFile* file = static_cast<MemoryFile*>(user);
            // A read stops at the end: with 100 bytes and the position at 90, asking for 20 gives
            // 10. A position beyond the end gives 0, not a negative count.
            const sf_count_t n = std::max<sf_count_t>(0, std::min(count, sf_count_t(file->bytes.size()) - file->position));
            std::memcpy(out, file->bytes.data() + file->position, size_t(n));
            file->position += n;
            return n;
        },
        [](const void* data, sf_count_t count, void* user) -> sf_count_t {
            MemoryFile* file = static_cast<MemoryFile*>(user);
            // The vector only grows, so seeking back to rewrite a header leaves the data after it
            // in place.
            if (size_t(file->position + count) > file->bytes.size())
                file->bytes.resize(size_t(file->position + count));
            std::memcpy(file->bytes.data() + file->position, data, size_t(count));
            file->position += count;
            return count;
        },
        [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->position; },
    };
    return io;
}

// frames x channels interleaved samples written in the libsndfile format.
inline std::vector<uint8_t> Encode(int format, int channels, int rate, const std::vector<float>& samples)
{
    MemoryFile file;
    SF_INFO info = {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* sf = sf_open_virtual(&MemoryIO(), SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    sf_writef_float(sf, samples.data(), sf_count_t(samples.size() / channels));
    // Closing lets libsndfile finish the file, including the sizes in its header, so the bytes are
    // complete only after this call.
    sf_close(sf);
    return file.bytes;
}

inline std::vector<float> DecodeWithSndfile(const std::vector<uint8_t>& bytes)
{
    MemoryFile file;
    file.bytes = bytes;
    SF_INFO info = {};
    SNDFILE* sf = sf_open_virtual(&MemoryIO(), SFM_READ, &info, &file);
    if (!sf)
        return {};
    std::vector<float> out;
    std::vector<float> chunk(4096 * size_t(info.channels));
    sf_count_t n;
    // The count returned is in frames, so it is multiplied by the channels to get floats. The last
    // chunk may be partly filled.
    while ((n = sf_readf_float(sf, chunk.data(), 4096)) > 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n * info.channels);
    sf_close(sf);
    return out;
}

// mpg123's own gapless float decode of the bytes, fed whole.
inline std::vector<float> DecodeWithMpg123(const std::vector<uint8_t>& bytes)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_open_feed(handle);
    mpg123_feed(handle, bytes.data(), bytes.size());
    std::vector<float> out;
    std::vector<float> chunk(8192);
    while (true)
    {
        size_t done = 0;
        // mpg123 counts in bytes, so the buffer size is multiplied by 4 here and the amount done
        // is divided by 4 below.
        const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(chunk.data()), chunk.size() * 4, &done);
        out.insert(out.end(), chunk.begin(), chunk.begin() + done / 4);
        // A new format is announced before the samples it describes and is not an end. Once the
        // input is used up, mpg123 asks for more, and that ends the loop, as all bytes were fed at
        // the start.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }
    mpg123_delete(handle);
    return out;
}

inline std::vector<float> Sine(uint32_t frames, int channels, float amplitude, double hz = 441.0, int rate = 44100)
{
    std::vector<float> samples;
    samples.reserve(size_t(frames) * channels);
    // Channel c carries c + 1 times the base frequency, 441 Hz and 882 Hz for stereo, so swapped
    // or merged channels would not pass as equal.
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * i / rate)));
    return samples;
}

// The result is empty when libsndfile cannot write MPEG, so callers should check it before they
// rely on it.
inline std::vector<uint8_t> Mpeg(uint32_t frames, int channels)
{
    return Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, channels, 44100, Sine(frames, channels, 0.5f));
}
}
