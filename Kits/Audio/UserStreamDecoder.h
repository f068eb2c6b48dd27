#pragma once
#include "Kits/Audio/AudioHandles.h"
#include "Kits/Audio/SoundDecoder.h"

namespace Audio
{
// A user stream's float frames from its reader, on the stream thread. The reader is asked
// for at most 16384 bytes a call, in a zeroed buffer; a reader error ends the sound.
class UserStreamDecoder : public SoundDecoder
{
public:
    UserStreamDecoder(const Sound& sound, const CreateSoundInfo& info);

    uint32_t Read(float* out, uint32_t frames) override;
    // Tells the set-position callback.
    bool Seek(uint64_t frame) override;
    uint32_t GetStateBytes() const override { return 0; }

private:
    Sound m_Sound;
    SoundReadCallback m_Read;
    SoundSetPositionCallback m_SetPosition;
    uint64_t m_Frames;
    uint64_t m_Position = 0;
    bool m_Failed = false;
};
}
