#pragma once
#include "Kits/Audio/SoundDecoder.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Audio
{
class StreamThread;

// The decoded frames ahead of one channel playing a stream or a compressed sample. The
// stream thread fills it through the channel's own decoder; the mixer takes frames by
// their index in the order played (a loop continues counting past the sound's end) and
// waits for frames not decoded yet, so runs repeat exactly.
class ChannelFeed
{
public:
    ChannelFeed(std::unique_ptr<SoundDecoder> decoder, bool loop, uint32_t aheadFrames, StreamThread* thread);

    int GetChannels() const { return m_Channels; }

    // Mixing thread: frames [first, first + count) into out; fewer only where the sound
    // ends. Frames before first are given up.
    uint32_t Acquire(uint64_t first, uint32_t count, float* out);
    // Frames continue from the sound's frame.
    void Seek(uint64_t frame);
    void SetLoop(bool loop);

    // Stream thread: one step of decoding ahead; false when there is nothing to do.
    bool Fill();
    // The channel ended: the feed decodes no more and wakes a waiting mixer.
    void Retire();
    bool IsRetired();

private:
    uint64_t End() const { return m_Start + m_Frames.size() / size_t(m_Channels); }

    std::mutex m_Mutex;
    std::condition_variable m_Arrived;
    // The stream thread's alone, outside the lock.
    std::unique_ptr<SoundDecoder> m_Decoder;
    std::vector<float> m_Chunk;
    bool m_JustWrapped = false;
    StreamThread* m_Thread;
    const int m_Channels;
    const uint32_t m_Ahead;
    // Under the lock.
    std::vector<float> m_Frames;
    uint64_t m_Start = 0;
    uint64_t m_Wanted = 0;
    uint64_t m_SeekGeneration = 0;
    uint64_t m_SeekFrame = 0;
    bool m_SeekPending = false;
    bool m_Loop;
    bool m_Ended = false;
    bool m_Retired = false;
};
}
