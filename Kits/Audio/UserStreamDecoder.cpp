/*
 * Presents an application's read callback as a decoder of fixed length. Read splits a request into
 * callback calls and advances m_Position, which Seek moves; both stop at m_Frames, the length
 * given at creation. A callback error latches m_Failed, and reads then return nothing until a
 * successful Seek clears it.
 */
#include "Kits/Audio/UserStreamDecoder.h"

#include <algorithm>
#include <cstring>

namespace Audio
{
namespace
{
    const uint32_t kReadBytes = 16384;
}

// The length is in bytes, and a partial last frame is dropped: 1004 bytes of stereo floats make
// 125 frames of 8 bytes.
UserStreamDecoder::UserStreamDecoder(const Sound& sound, const CreateSoundInfo& info)
    : m_Sound(sound)
    , m_Read(info.readCallback)
    , m_SetPosition(info.setPositionCallback)
    , m_Frames(info.length / (sizeof(float) * uint32_t(info.channels)))
{
    m_Type = kSoundTypeUser;
    m_FileFormat = kFormatFloat;
    m_Channels = info.channels;
    m_Rate = info.defaultFrequency;
}

uint32_t UserStreamDecoder::Read(float* out, uint32_t frames)
{
    const size_t frameBytes = sizeof(float) * size_t(m_Channels);
    // Whole frames a call, within the reader's limit.
    const uint32_t callFrames = uint32_t(std::max<size_t>(1, kReadBytes / frameBytes));
    uint32_t done = 0;
    while (!m_Failed && done < frames && m_Position < m_Frames)
    {
        const uint32_t n = uint32_t(std::min<uint64_t>({ uint64_t(frames - done), uint64_t(callFrames), m_Frames - m_Position }));
        float* at = out + size_t(done) * size_t(m_Channels);
        std::memset(at, 0, n * frameBytes);
        if (m_Read(&m_Sound, at, uint32_t(n * frameBytes)) != 0)
        {
            // The frames of the failed call are not counted in done or in the position.
            m_Failed = true;
            break;
        }
        done += n;
        m_Position += n;
    }
    return done;
}

bool UserStreamDecoder::Seek(uint64_t frame)
{
    if (frame >= m_Frames)
        return false;
    m_Position = frame;
    m_Failed = false;
    if (m_SetPosition)
        m_SetPosition(&m_Sound, 0, uint32_t(frame), kTimeUnitPCM);
    return true;
}
}
