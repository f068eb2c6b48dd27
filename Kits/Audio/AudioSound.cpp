/*
 * Answers queries about a sound and lets callers edit its stored bytes. Most calls hold the state
 * lock from handle check to return. Editing takes a Lock and Unlock pair: Lock hands out a private
 * copy of a range, and Unlock publishes the edited copy for later blocks.
 */
#include "Kits/Audio/AudioHandles.h"

#include "Kits/Audio/AudioObjects.h"
#include "Kits/Audio/AudioSystem.h"

#include <algorithm>
#include <cstring>

namespace Audio
{
// The lock is a local of the calling method, so sound stays valid until that method returns.
#define AUDIO_SOUND_STATE() \
    System* system = m_Handle.system; \
    if (!system) \
        return kErrInvalidHandle; \
    Mutex::AutoLock lock(system->m_StateMutex); \
    SoundState* sound = system->ResolveSound(m_Handle); \
    if (!sound) \
        return kErrInvalidHandle

// The range may run past the end and wrap to the start. With 100 bytes, offset 80 and length 50,
// region1 gets 20 bytes and region2 the first 30. Both regions lie in lockCopy, so writes to them
// are not heard before Unlock.
Result Sound::Lock(uint32_t offset, uint32_t length, void** region1, void** region2,
                   uint32_t* length1, uint32_t* length2) const
{
    AUDIO_SOUND_STATE();
    // These sounds hold encoded bytes, not PCM frames, so there is nothing a caller could edit as
    // samples.
    if (sound->decodedPerChannel)
        return kErrUnsupported;
    if (sound->locked)
        return kErrLocked;
    const uint32_t size = uint32_t(sound->bytes->size());
    if (offset >= size || length == 0 || !region1 || !length1)
        return kErrInvalidParameter;
    // A longer request is cut to one full pass, so no byte appears in both regions.
    length = std::min(length, size);
    const uint32_t first = std::min(length, size - offset);
    const uint32_t second = length - first;
    if (second > 0 && (!region2 || !length2))
        return kErrInvalidParameter;
    const uint8_t* bytes = sound->bytes->data();
    sound->lockCopy.assign(bytes + offset, bytes + offset + first);
    sound->lockCopy.insert(sound->lockCopy.end(), bytes, bytes + second);
    sound->locked = true;
    sound->lockOffset = offset;
    *region1 = sound->lockCopy.data();
    *length1 = first;
    if (region2)
        *region2 = second > 0 ? sound->lockCopy.data() + first : nullptr;
    if (length2)
        *length2 = second;
    return kOK;
}

// Without a lock in force the call changes nothing and answers kErrLocked, so a second Unlock
// fails too.
Result Sound::Unlock(void* region1, void* region2, uint32_t length1, uint32_t length2) const
{
    AUDIO_SOUND_STATE();
    std::vector<uint8_t>& copy = sound->lockCopy;
    const bool matches = sound->locked && region1 == copy.data() && size_t(length1) + length2 == copy.size()
        && (length2 == 0 || region2 == copy.data() + length1);
    if (!matches)
        return kErrLocked;
    // A new copy of the bytes: a block in progress keeps reading the old ones.
    auto bytes = std::make_shared<std::vector<uint8_t>>(*sound->bytes);
    std::memcpy(bytes->data() + sound->lockOffset, copy.data(), length1);
    std::memcpy(bytes->data(), copy.data() + length1, length2);
    sound->bytes = std::move(bytes);
    sound->locked = false;
    copy.clear();
    copy.shrink_to_fit();
    // The mixer works from a snapshot; this makes the next block take a fresh one.
    system->m_Dirty.store(true);
    return kOK;
}

Result Sound::GetLength(uint32_t* length, uint32_t unit) const
{
    AUDIO_SOUND_STATE();
    // Milliseconds are worked out in 64 bits, since frames times 1000 passes 32 bits above
    // 4,294,967 frames. 88200 frames at 44100 give 2000.
    uint32_t value;
    if (unit == kTimeUnitPCM)
        value = sound->frames;
    else if (unit == kTimeUnitMilliseconds)
        value = uint32_t(uint64_t(sound->frames) * 1000u / uint64_t(sound->rate));
    else if (unit == kTimeUnitBytes)
        value = uint32_t(sound->bytes->size());
    else
        return kErrInvalidParameter;
    if (length)
        *length = value;
    return kOK;
}

Result Sound::GetFormat(int* type, int* format, int* channels, int* bits) const
{
    AUDIO_SOUND_STATE();
    if (type)
        *type = sound->type;
    if (format)
        *format = sound->fileFormat;
    if (channels)
        *channels = sound->channels;
    // Bits follow the file's format, not the storage: a decoded 16-bit file reports 16 though it
    // is held as floats.
    if (bits)
        *bits = BytesPerSample(sound->fileFormat) * 8;
    return kOK;
}

Result Sound::GetLockFormat(int* format) const
{
    AUDIO_SOUND_STATE();
    if (!format)
        return kErrInvalidParameter;
    *format = sound->format;
    return kOK;
}

Result Sound::GetDefaults(float* frequency, int* priority) const
{
    AUDIO_SOUND_STATE();
    if (frequency)
        *frequency = float(sound->rate);
    if (priority)
        *priority = 128;
    return kOK;
}

// Just the loop bits can change. A mode with neither bit succeeds and leaves the sound as it was;
// both at once are refused.
Result Sound::SetMode(uint32_t mode) const
{
    AUDIO_SOUND_STATE();
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal;
    if ((mode & loopBits) == loopBits)
        return kErrInvalidParameter;
    if (mode & loopBits)
        sound->mode = (sound->mode & ~loopBits) | (mode & loopBits);
    return kOK;
}

Result Sound::GetMode(uint32_t* mode) const
{
    AUDIO_SOUND_STATE();
    if (mode)
        *mode = sound->mode;
    return kOK;
}

Result Sound::GetMemoryInfo(uint32_t* bytes) const
{
    AUDIO_SOUND_STATE();
    if (bytes)
        *bytes = sound->decodedPerChannel ? sound->memoryBytes : uint32_t(sound->bytes->size());
    return kOK;
}

Result Sound::SetUserData(void* userData) const
{
    AUDIO_SOUND_STATE();
    sound->userData = userData;
    return kOK;
}

Result Sound::GetUserData(void** userData) const
{
    AUDIO_SOUND_STATE();
    if (userData)
        *userData = sound->userData;
    return kOK;
}

// The macro is not used here because ReleaseSound must take the block lock before the state lock.
Result Sound::Release() const
{
    if (!m_Handle.system)
        return kErrInvalidHandle;
    return m_Handle.system->ReleaseSound(m_Handle);
}
}
