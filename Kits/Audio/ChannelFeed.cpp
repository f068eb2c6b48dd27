/*
 * Keeps a window of decoded frames ahead of a reader. Acquire drops what lies before its position,
 * raises the mark it needs and waits; Fill decodes a chunk per call and appends it, returning true
 * when it did work. They share the window under m_Mutex, but decoding runs with it released, so a
 * seek generation shows Fill when its result is stale. Positions run on across loops, because a
 * wrap appends to the same window.
 */
#include "Kits/Audio/ChannelFeed.h"

#include "Kits/Audio/StreamThread.h"

#include <algorithm>

namespace Audio
{
namespace
{
    const uint32_t kChunkFrames = 2048;
}

ChannelFeed::ChannelFeed(std::unique_ptr<SoundDecoder> decoder, bool loop, uint32_t aheadFrames, StreamThread* thread)
    : m_Decoder(std::move(decoder))
    , m_Thread(thread)
    , m_Channels(m_Decoder->GetChannels())
    , m_Ahead(aheadFrames)
    , m_Loop(loop)
{
    m_Chunk.resize(size_t(kChunkFrames) * size_t(m_Channels));
}

uint32_t ChannelFeed::Acquire(uint64_t first, uint32_t count, float* out)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (first > m_Start)
    {
        const size_t drop = size_t(std::min<uint64_t>(first - m_Start, End() - m_Start));
        m_Frames.erase(m_Frames.begin(), m_Frames.begin() + drop * size_t(m_Channels));
        m_Start += drop;
    }
    m_Wanted = first + count;
    // The thread's lock is taken before a feed's there: wake it with this one let go.
    lock.unlock();
    m_Thread->Wake();
    lock.lock();
    // A seek during the wait can move the window away from first, which ends the wait with 0
    // frames; an end or retirement can give fewer than count.
    m_Arrived.wait(lock, [&] { return End() >= first + count || m_Ended || m_Retired || first < m_Start || first > End(); });
    if (first < m_Start || first > End())
        return 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(count, End() - first));
    const float* from = m_Frames.data() + size_t(first - m_Start) * size_t(m_Channels);
    std::copy(from, from + size_t(n) * size_t(m_Channels), out);
    return n;
}

void ChannelFeed::Seek(uint64_t frame)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Frames.clear();
        m_Start = frame;
        m_Wanted = frame;
        m_SeekFrame = frame;
        m_SeekPending = true;
        m_Ended = false;
        // Makes a Fill that is decoding right now discard its chunk, which belongs to the old
        // position.
        ++m_SeekGeneration;
    }
    m_Thread->Wake();
}

void ChannelFeed::SetLoop(bool loop)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Loop = loop;
}

bool ChannelFeed::Fill()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Retired)
        return false;
    if (m_SeekPending)
    {
        const uint64_t frame = m_SeekFrame;
        const uint64_t generation = m_SeekGeneration;
        m_SeekPending = false;
        m_JustWrapped = false;
        lock.unlock();
        const bool sought = m_Decoder->Seek(frame);
        lock.lock();
        if (generation == m_SeekGeneration && !sought)
        {
            m_Ended = true;
            m_Arrived.notify_all();
        }
        return true;
    }
    // With m_Start 1000, m_Ahead 4096 and m_Wanted 6000, decoding goes on until End() reaches
    // 6000, so a request larger than the read-ahead is still met.
    if (m_Ended || End() >= std::max(m_Start + m_Ahead, m_Wanted))
        return false;
    const uint64_t generation = m_SeekGeneration;
    const bool loop = m_Loop;
    lock.unlock();
    const uint32_t got = m_Decoder->Read(m_Chunk.data(), kChunkFrames);
    // At the end a loop starts over; a sound that gives nothing from its start ends.
    bool ended = false;
    // Without the m_JustWrapped test, an empty looping sound would rewind forever and leave
    // Acquire waiting.
    if (got < kChunkFrames)
        ended = !loop || (got == 0 && m_JustWrapped) || !m_Decoder->Seek(0);
    m_JustWrapped = got < kChunkFrames && !ended;
    lock.lock();
    if (generation != m_SeekGeneration)
        return true;
    m_Frames.insert(m_Frames.end(), m_Chunk.begin(), m_Chunk.begin() + size_t(got) * size_t(m_Channels));
    m_Ended = ended;
    m_Arrived.notify_all();
    return true;
}

void ChannelFeed::Retire()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Retired = true;
    // Releases a reader blocked in Acquire, since Fill adds nothing more once retired.
    m_Arrived.notify_all();
}

bool ChannelFeed::IsRetired()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Retired;
}
}
