/*
 * Feeds an SDL audio device from a ring that a mixer thread writes and SDL's callback reads. While
 * running, each side advances only its own frame count, so the ring needs no lock; the difference
 * between the counts is what waits to be played. If the device cannot be opened, Start hands the
 * source to a silent output instead, and Stop undoes whichever path was taken.
 */
#include "Kits/Audio/SDLAudioOutput.h"

#include "Kits/Audio/AudioKitSettings.h"
#include "Runtime/Utilities/LogAssert.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstring>

namespace Audio
{
namespace
{
    // Blocks the ring holds: enough to ride out a late mixer, few enough to keep latency low.
    const size_t kRingBlocks = 4;
}

SDLAudioOutput::~SDLAudioOutput()
{
    Stop();
}

bool SDLAudioOutput::Start(BlockSource& source, const OutputFormat& format, std::string& error)
{
    m_Source = &source;
    m_Format = format;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = format.rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(format.channels);
    // SDL's field holds 16 bits, so the cap keeps a large block length from being cut off. The
    // callback's size need not match the block, since the ring lies between them.
    wanted.samples = Uint16(std::min<uint32_t>(format.blockLength, 8192));
    wanted.callback = &SDLAudioOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    // Allowing no changes makes SDL convert to the wanted format itself. The device opens paused,
    // so the callback does not run before the ring below is ready.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || (m_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0)) == 0)
    {
        ReportLogMessageString(std::string("The sound device cannot be opened (") + SDL_GetError() + "); the game goes on without sound.", 0, __FILE__, __LINE__,
            kLogModeWarning, 0);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_Silent.emplace();
        return m_Silent->Start(source, format, error);
    }
    // Blocks of 1024 frames give a ring of 4096 frames, or 8192 floats in stereo.
    m_RingFrames = size_t(format.blockLength) * kRingBlocks;
    m_Ring.assign(m_RingFrames * size_t(format.channels), 0.0f);
    m_Written.store(0);
    m_Read.store(0);
    m_Underruns.store(0);
    m_Quit.store(false);
    m_Thread.SetName("AudioMixer");
    m_Thread.Start(&SDLAudioOutput::ThreadEntry, this);
    m_Running = true;
    return true;
}

void SDLAudioOutput::Stop()
{
    if (m_Silent)
    {
        m_Silent->Stop();
        m_Silent.reset();
        return;
    }
    if (!m_Running)
        return;
    // The callback stops first: it reads the ring the mixer fills.
    SDL_CloseAudioDevice(m_Device);
    m_Device = 0;
    m_Quit.store(true);
    // Wakes a mixer waiting on a full ring, so it sees the quit flag at once.
    m_Space.Signal();
    m_Thread.Join(true);
    m_Running = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void* SDLAudioOutput::ThreadEntry(void* output)
{
    RunKitThread([output] { static_cast<SDLAudioOutput*>(output)->RunMixer(); });
    return nullptr;
}

void SDLAudioOutput::RunMixer()
{
    const size_t channels = size_t(m_Format.channels);
    const size_t block = m_Format.blockLength;
    std::vector<float> mixed(block * channels);
    const double blockSeconds = double(block) / double(m_Format.rate);
    bool playing = false;
    while (!m_Quit.load())
    {
        const uint64_t written = m_Written.load(std::memory_order_relaxed);
        // Full when a whole block no longer fits: with a ring of 4096 and blocks of 1024, 4096
        // waiting frames hold the mixer back and 3072 let it go on. The acquire ensures the
        // callback has finished copying the frames about to be overwritten.
        if (written - m_Read.load(std::memory_order_acquire) + block > m_RingFrames)
        {
            if (!playing)
            {
                SDL_PauseAudioDevice(m_Device, 0);
                playing = true;
            }
            // Woken by the callback when it took frames, or after a block for a stop.
            m_Space.WaitForSignal(blockSeconds);
            continue;
        }
        m_Source->MixBlock(mixed.data());
        CopyRing(written, mixed.data(), block, true);
        // The release publishes the samples together with the count, so the callback cannot see
        // the count before the data.
        m_Written.store(written + block, std::memory_order_release);
    }
}

void SDLAudioOutput::CopyRing(uint64_t position, float* frames, size_t count, bool intoRing)
{
    const size_t channels = size_t(m_Format.channels);
    // At most two runs: up to the ring's end, then from its start.
    const size_t start = size_t(position % m_RingFrames);
    const size_t first = std::min(count, m_RingFrames - start);
    // Ring start, offset in the other buffer, and length, all in frames. For 512 frames at
    // position 3840 in a ring of 4096, the runs are 256 frames from 3840 and 256 from 0.
    const size_t runs[2][3] = {{start, 0, first}, {0, first, count - first}};
    for (const auto& run : runs)
    {
        float* ring = &m_Ring[run[0] * channels];
        float* other = frames + run[1] * channels;
        const size_t bytes = run[2] * channels * sizeof(float);
        if (bytes == 0)
            continue;
        if (intoRing)
            memcpy(ring, other, bytes);
        else
            memcpy(other, ring, bytes);
    }
}

void SDLAudioOutput::Callback(void* output, uint8_t* stream, int length)
{
    SDLAudioOutput* self = static_cast<SDLAudioOutput*>(output);
    const size_t frameBytes = size_t(self->m_Format.channels) * sizeof(float);
    self->Fill(reinterpret_cast<float*>(stream), size_t(length) / frameBytes);
}

void SDLAudioOutput::Fill(float* out, size_t frames)
{
    const size_t channels = size_t(m_Format.channels);
    const uint64_t read = m_Read.load(std::memory_order_relaxed);
    const uint64_t available = m_Written.load(std::memory_order_acquire) - read;
    const size_t taken = size_t(std::min<uint64_t>(available, frames));
    CopyRing(read, out, taken, false);
    // With 300 frames waiting and 512 asked for, 300 are copied and 212 are silence. The read
    // count moves by 300 only, so late frames are played afterwards rather than skipped.
    if (taken < frames)
    {
        memset(&out[taken * channels], 0, (frames - taken) * channels * sizeof(float));
        m_Underruns.fetch_add(1);
    }
    m_Read.store(read + taken, std::memory_order_release);
    m_Space.Signal();
}
}
