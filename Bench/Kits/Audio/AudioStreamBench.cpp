/*
 * Plays ten seconds of MPEG audio through the kit's streaming path and compares that with decoding
 * it whole by mpg123 and mixing it in a simple loop. The stream is made once at the start by
 * encoding two sine tones into memory, and both sides read those same bytes. Each iteration times
 * one full pass of either side, and the counters report the mean over the iterations.
 */
#include "Bench/BenchTiming.h"
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace Audio;

const uint32_t kFrames = 441000;
const uint32_t kBlock = 1024;

// Acts as a file in memory for libsndfile: the callbacks below get it as their user pointer and
// share its cursor.
struct Written
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

// 10 s of a stereo tone through libsndfile's MPEG writer, in memory.
std::vector<uint8_t> WriteMpeg()
{
    SF_VIRTUAL_IO io = {};
    io.get_filelen = [](void* user) -> sf_count_t { return sf_count_t(static_cast<Written*>(user)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        Written* w = static_cast<Written*>(user);
        // The offset counts from the start, the cursor or the end: in 1000 bytes, -10 from the end
        // lands on 990.
        w->position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? w->position : sf_count_t(w->bytes.size())) + offset;
        return w->position;
    };
    // The file is opened for writing only, so there is nothing to hand back.
    io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.write = [](const void* data, sf_count_t count, void* user) -> sf_count_t {
        Written* w = static_cast<Written*>(user);
        // A write after a seek back overwrites in place, and the buffer grows only past its end:
        // 100 bytes written at 950 of 1000 make it 1050 long.
        if (size_t(w->position + count) > w->bytes.size())
            w->bytes.resize(size_t(w->position + count));
        std::memcpy(w->bytes.data() + w->position, data, size_t(count));
        w->position += count;
        return count;
    };
    io.tell = [](void* user) -> sf_count_t { return static_cast<Written*>(user)->position; };
    Written written;
    SF_INFO info = {};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &written);
    std::vector<float> samples(size_t(kFrames) * 2);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        samples[2 * i] = 0.5f * float(std::sin(2.0 * M_PI * 441.0 * i / 44100.0));
        samples[2 * i + 1] = 0.4f * float(std::sin(2.0 * M_PI * 660.0 * i / 44100.0));
    }
    sf_writef_float(file, samples.data(), kFrames);
    // Closing lets the encoder write out what it still holds, so the bytes are taken only
    // afterwards.
    sf_close(file);
    return written.bytes;
}

// The whole stream through mpg123 into one float buffer.
size_t DecodeAll(const std::vector<uint8_t>& bytes, std::vector<float>& out)
{
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    // Forced float output is what makes it right to read into a float buffer and count in floats;
    // gapless decoding trims the padding an encoder adds.
    mpg123_param(handle, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    mpg123_open_feed(handle);
    mpg123_feed(handle, bytes.data(), bytes.size());
    size_t total = 0;
    while (true)
    {
        size_t done = 0;
        const int result = mpg123_read(handle, reinterpret_cast<unsigned char*>(out.data() + total),
                                       (out.size() - total) * sizeof(float), &done);
        total += done / sizeof(float);
        // A new format is a notice, not an end, and comes before the first audio, so reading goes
        // on. Any other result, such as a need for more input once the single feed is used up,
        // ends the loop, as does a full buffer.
        if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || total == out.size())
            break;
    }
    mpg123_delete(handle);
    // Two floats make one stereo frame.
    return total / 2;
}

// The plain stereo mixing loop: interpolation at the read position, a gain per side.
void PlainMix(const float* frames, size_t count, float left, float right, std::vector<float>& out)
{
    double pos = 0.0;
    // Interpolation reads the frame after the current one, so the last frame only serves as a
    // neighbour. With 441,000 frames this makes 431 blocks, the last with 679 frames of sound and
    // silence after them.
    for (size_t start = 0; start + 1 < count; start += kBlock)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (uint32_t n = 0; n < kBlock && size_t(pos) + 1 < count; ++n)
        {
            const size_t i = size_t(pos);
            const float f = float(pos - double(i));
            const float* a = frames + 2 * i;
            out[2 * n] += (a[0] + (a[2] - a[0]) * f) * left;
            out[2 * n + 1] += (a[1] + (a[3] - a[1]) * f) * right;
            // The step of one leaves f at zero, yet the interpolation is still written out as a
            // mixer would do it.
            pos += 1.0;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_StreamMpegThroughTheKit(benchmark::State& state)
{
    const std::vector<uint8_t> mpeg = WriteMpeg();
    KitSettings settings;
    settings.output = OutputKind::Memory;
    SetKitSettings(settings);
    System* system = nullptr;
    System::Create(&system);
    system->SetStreamBufferSize(64000, kTimeUnitBytes);
    system->Init(8, 0, nullptr);
    MemoryOutput* output = static_cast<MemoryOutput*>(system->GetOutput());
    CreateSoundInfo info;
    info.length = uint32_t(mpeg.size());
    info.suggestedSoundType = kSoundTypeMPEG;
    Sound sound;
    system->CreateSound(reinterpret_cast<const char*>(mpeg.data()), kModeOpenMemory | kModeStream | kMode2D | kModeLoopOff,
                        &info, &sound);
    // Rounds up, so the last, partly filled block is rendered too: 441,000 frames need 431 blocks
    // of 1024.
    const int blocks = int((kFrames + kBlock - 1) / kBlock);

    // The 4096 spare floats leave room for 2048 frames more than were encoded; DecodeAll stops at
    // the end of the buffer in any case.
    std::vector<float> decoded(size_t(kFrames) * 2 + 4096);
    std::vector<float> mixed(size_t(kBlock) * 2);
    double kitSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state)
    {
        plainSeconds += SecondsOnce([&] {
            // Decoding goes into a buffer sized beforehand, and the frame count it returns bounds
            // the mixing.
            const size_t frames = DecodeAll(mpeg, decoded);
            PlainMix(decoded.data(), frames, 0.8f, 0.6f, mixed);
        });
        // SecondsOnce reads the CPU time of the calling thread, so work done on another thread
        // would not show in this figure.
        kitSeconds += SecondsOnce([&] {
            Channel channel;
            system->PlaySound(-1, sound, false, &channel);
            channel.SetVolume(0.8f);
            for (int b = 0; b < blocks; ++b)
            {
                output->ClearRendered();
                output->RenderBlocks(1);
            }
            // Ends this pass's channel, so the next iteration plays the sound afresh on a channel
            // of its own.
            channel.Stop();
        });
        benchmark::DoNotOptimize(output->GetRendered().data());
    }
    state.counters["kit_ms_per_10s"] = kitSeconds / double(state.iterations()) * 1e3;
    state.counters["mpg123_ms_per_10s"] = plainSeconds / double(state.iterations()) * 1e3;
    state.counters["x_mpg123"] = kitSeconds / plainSeconds;
    system->Release();
    SetKitSettings(KitSettings());
}
BENCHMARK(BM_StreamMpegThroughTheKit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}
