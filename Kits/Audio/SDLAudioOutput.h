#pragma once
#include "Kits/Audio/AudioOutput.h"
#include "Kits/Audio/NoSoundOutput.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <optional>
#include <vector>

namespace Audio
{
// Plays the mixer's blocks through SDL's audio device at the kit's rate, as 32-bit floats.
// A mixer thread of the kit keeps a ring of a few blocks full; SDL's callback only copies
// out of it, playing silence when it runs dry, so it never waits on the mixer or the main
// thread. The device starts once the ring is first full. Without a device, or with one
// that refuses the format, the sound is mixed on the clock and discarded after one warning.
class SDLAudioOutput : public Output
{
public:
    ~SDLAudioOutput() override;

    int GetDriverCount() const override { return 1; }
    int GetDriverSpeakerMode(int driver) const override { return 2; }
    bool Start(BlockSource& source, const OutputFormat& format, std::string& error) override;
    void Stop() override;

    // True while the device could not be had and the sound goes nowhere.
    bool IsSilent() const { return m_Silent.has_value(); }
    // Callbacks that found the ring short after the device started.
    uint64_t GetUnderrunCount() const { return m_Underruns.load(); }

private:
    static void* ThreadEntry(void* output);
    static void Callback(void* output, uint8_t* stream, int length);
    void RunMixer();
    void Fill(float* out, size_t frames);
    // Copies count frames between the ring, from the running frame position, and frames.
    void CopyRing(uint64_t position, float* frames, size_t count, bool intoRing);

    BlockSource* m_Source = nullptr;
    OutputFormat m_Format;
    uint32_t m_Device = 0;
    std::optional<NoSoundOutput> m_Silent;
    Thread m_Thread;
    Semaphore m_Space;
    std::vector<float> m_Ring;
    size_t m_RingFrames = 0;
    // Frames written by the mixer and read by the callback since the start.
    std::atomic<uint64_t> m_Written{ 0 };
    std::atomic<uint64_t> m_Read{ 0 };
    std::atomic<uint64_t> m_Underruns{ 0 };
    std::atomic<bool> m_Quit{ false };
    bool m_Running = false;
};
}
