/*
 * Carries out the calls of a channel handle. Each one checks that the handle has a system, refuses
 * bad arguments, then gives that system a lambda to run on the ChannelState the handle names.
 * Setters go through ChangeChannel, with one exception, and getters through ReadChannel. Getters
 * accept a null out-pointer, so they can be used just to test the handle. Setters that bear on 3D
 * rolloff store their fields first and then call Refresh3D from inside the lambda.
 */
#include "Kits/Audio/AudioHandles.h"

#include "Kits/Audio/AudioObjects.h"
#include "Kits/Audio/AudioSystem.h"

#include <cmath>

namespace Audio
{
namespace
{
    // Both bounds are included, so a pan of exactly -1 or 1 passes, while NaN and the infinities
    // fail.
    bool InRange(float value, float low, float high) { return std::isfinite(value) && value >= low && value <= high; }
    bool IsFinite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}

// Declares the local named system that the rest of the method uses. It stands first in each
// method, so a null handle answers kErrInvalidHandle even when the arguments are bad too.
#define AUDIO_CHANNEL_SYSTEM() \
    System* system = m_Handle.system; \
    if (!system) \
        return kErrInvalidHandle

// Ends the channel by its slot. The handle itself is left as it was, so it and its copies go stale
// rather than null: IsNull still answers false.
Result Channel::Stop() const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ChangeChannel(m_Handle, [&](ChannelState&) {
        EndChannel(system, system->m_State, m_Handle.slot);
        return kOK;
    });
}

Result Channel::SetPaused(bool paused) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.paused = paused;
        // Runs after the flag is stored, so that the refresh works from the new paused state.
        system->Refresh3D(m_Handle.slot, true);
        return kOK;
    });
}

Result Channel::GetPaused(bool* paused) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (paused)
            *paused = channel.paused;
        return kOK;
    });
}

// Only ever writes true. A channel that has ended is reported by the result, with the out-value
// untouched, so callers must check the result first. The paused flag and the delay are not looked
// at, so a paused channel counts as playing.
Result Channel::IsPlaying(bool* playing) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState&) {
        if (playing)
            *playing = true;
        return kOK;
    });
}

// There is no upper limit: 2.0 is accepted, while negative, NaN and infinite values are refused.
Result Channel::SetVolume(float volume) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!std::isfinite(volume) || volume < 0.0f)
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.volume = volume;
        return kOK;
    });
}

Result Channel::GetVolume(float* volume) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (volume)
            *volume = channel.volume;
        return kOK;
    });
}

Result Channel::SetFrequency(float frequency) const
{
    AUDIO_CHANNEL_SYSTEM();
    // Zero and negative rates pass; only NaN and the infinities are refused.
    if (!std::isfinite(frequency))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.frequency = frequency;
        return kOK;
    });
}

Result Channel::GetFrequency(float* frequency) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (frequency)
            *frequency = channel.frequency;
        return kOK;
    });
}

Result Channel::SetPan(float pan) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!InRange(pan, -1.0f, 1.0f))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.pan = pan;
        return kOK;
    });
}

Result Channel::SetMute(bool mute) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.mute = mute;
        return kOK;
    });
}

Result Channel::GetMute(bool* mute) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (mute)
            *mute = channel.mute;
        return kOK;
    });
}

Result Channel::SetPriority(int priority) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (priority < 0 || priority > 256)
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.priority = priority;
        return kOK;
    });
}

Result Channel::GetPriority(int* priority) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (priority)
            *priority = channel.priority;
        return kOK;
    });
}

// The loop bits and the 2D/3D bits are two exclusive pairs. Asking for both bits of a pair is an
// error, and asking for neither keeps what the channel has. For example, a channel at 0x9 given
// 0x2 has its loop pair cleared to leave 0x8 and ends at 0xA.
Result Channel::SetMode(uint32_t mode) const
{
    AUDIO_CHANNEL_SYSTEM();
    if ((mode & kModeLoopOff) && (mode & kModeLoopNormal))
        return kErrInvalidParameter;
    if ((mode & kMode2D) && (mode & kMode3D))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        if (mode & (kModeLoopOff | kModeLoopNormal))
            channel.mode = (channel.mode & ~uint32_t(kModeLoopOff | kModeLoopNormal)) | (mode & (kModeLoopOff | kModeLoopNormal));
        if (mode & (kMode2D | kMode3D))
            channel.mode = (channel.mode & ~uint32_t(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
        // This bit can only be turned on here: a mode without it leaves the channel's bit as it
        // was.
        if (mode & kModeCustomRolloff)
            channel.mode |= kModeCustomRolloff;
        system->Refresh3D(m_Handle.slot, true);
        return kOK;
    });
}

Result Channel::GetMode(uint32_t* mode) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (mode)
            *mode = channel.mode;
        return kOK;
    });
}

// Turns the position into a whole frame of the sound, rounding down. At 44100 Hz, 1500 ms is frame
// 66150 and 1 ms is frame 44. With 2-byte stereo samples a frame takes 4 bytes, so byte 10 falls
// in frame 2.
Result Channel::SetPosition(uint32_t position, uint32_t unit) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        // A channel that plays a unit has no sound to give a rate, format or length, so this test
        // must come before soundSlot is used as an index.
        if (channel.unitSlot >= 0)
            return kErrUnsupported;
        const SoundState& sound = system->m_State.sounds[channel.soundSlot];
        double frame = 0.0;
        if (unit == kTimeUnitPCM)
            frame = double(position);
        else if (unit == kTimeUnitMilliseconds)
            frame = std::floor(double(position) * double(sound.rate) / 1000.0);
        else if (unit == kTimeUnitBytes)
            frame = double(position / uint32_t(BytesPerSample(sound.format) * sound.channels));
        else
            return kErrInvalidParameter;
        // The last position accepted is frames - 1, so a sound with no frames refuses every
        // position.
        if (frame >= double(sound.frames))
            return kErrInvalidParameter;
        // The pending pair records the seek, and position is set beside it because that is the
        // field GetPosition reads.
        channel.positionPending = true;
        channel.pendingPosition = frame;
        channel.position = frame;
        return kOK;
    });
}

// Drops the fraction of the current frame before converting, so frame 66150.7 at 44100 Hz gives
// 1500 ms. Milliseconds round down here as well as in SetPosition: 1 ms is stored as frame 44 and
// reads back as 0.
Result Channel::GetPosition(uint32_t* position, uint32_t unit) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (channel.unitSlot >= 0)
            return kErrUnsupported;
        const SoundState& sound = system->m_State.sounds[channel.soundSlot];
        const double frame = std::floor(channel.position);
        uint32_t value;
        if (unit == kTimeUnitPCM)
            value = uint32_t(frame);
        else if (unit == kTimeUnitMilliseconds)
            value = uint32_t(frame * 1000.0 / double(sound.rate));
        else if (unit == kTimeUnitBytes)
            value = uint32_t(frame) * uint32_t(BytesPerSample(sound.format) * sound.channels);
        else
            return kErrInvalidParameter;
        if (position)
            *position = value;
        return kOK;
    });
}

Result Channel::SetDelay(int type, uint32_t clockHigh, uint32_t clockLow) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (type != kDelayDSPClockStart)
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.hasDelay = true;
        // The cast comes before the shift so that the high half is kept: high 1 and low 5 make
        // frame 4294967301.
        channel.startFrame = uint64_t(clockHigh) << 32 | clockLow;
        return kOK;
    });
}

Result Channel::GetDelay(int type, uint32_t* clockHigh, uint32_t* clockLow) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (type != kDelayDSPClockStart)
        return kErrInvalidParameter;
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        // With no delay set both halves read 0, the same answer as for a delay set to frame 0.
        const uint64_t start = channel.hasDelay ? channel.startFrame : 0;
        if (clockHigh)
            *clockHigh = uint32_t(start >> 32);
        if (clockLow)
            *clockLow = uint32_t(start);
        return kOK;
    });
}

Result Channel::SetUserData(void* userData) const
{
    AUDIO_CHANNEL_SYSTEM();
    // The one setter that goes through ReadChannel. The pointer is stored as given and is not
    // followed here.
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        channel.userData = userData;
        return kOK;
    });
}

Result Channel::GetUserData(void** userData) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (userData)
            *userData = channel.userData;
        return kOK;
    });
}

// The group is resolved inside the lambda, before anything is stored, so a stale group leaves the
// channel where it was. Only the slot is kept, not the generation.
Result Channel::SetChannelGroup(const ChannelGroup& group) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        if (!system->ResolveGroup(group.GetHandle()))
            return kErrInvalidHandle;
        channel.groupSlot = group.GetHandle().slot;
        return kOK;
    });
}

Result Channel::GetChannelGroup(ChannelGroup* group) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        // Builds a handle from the slot and the group's present generation. There is no test for a
        // missing group, so groupSlot must name a valid group at all times.
        if (group)
            *group = ChannelGroup(ObjectHandle{ system, channel.groupSlot, system->m_State.groups[channel.groupSlot].generation });
        return kOK;
    });
}

// A channel that plays a unit gives a null Sound and still answers kOK.
Result Channel::GetCurrentSound(Sound* sound) const
{
    AUDIO_CHANNEL_SYSTEM();
    return system->ReadChannel(m_Handle, [&](ChannelState& channel) {
        if (sound)
            *sound = channel.unitSlot >= 0 ? Sound()
                : Sound(ObjectHandle{ system, channel.soundSlot, system->m_State.sounds[channel.soundSlot].generation });
        return kOK;
    });
}

// Both vectors are checked before either is stored, so a refused call changes nothing. A null one
// keeps its old value.
Result Channel::Set3DAttributes(const Vector* position, const Vector* velocity) const
{
    AUDIO_CHANNEL_SYSTEM();
    if ((position && !IsFinite(*position)) || (velocity && !IsFinite(*velocity)))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        if (position)
            channel.position3D = *position;
        if (velocity)
            channel.velocity3D = *velocity;
        return kOK;
    });
}

Result Channel::Set3DMinMaxDistance(float minDistance, float maxDistance) const
{
    AUDIO_CHANNEL_SYSTEM();
    // Equal distances are allowed, and so is a minimum of 0.
    if (!std::isfinite(minDistance) || !std::isfinite(maxDistance) || minDistance < 0.0f || maxDistance < minDistance)
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.minDistance = minDistance;
        channel.maxDistance = maxDistance;
        system->Refresh3D(m_Handle.slot, true);
        return kOK;
    });
}

Result Channel::Set3DConeSettings(float insideDegrees, float outsideDegrees, float outsideVolume) const
{
    AUDIO_CHANNEL_SYSTEM();
    // The inside angle, once checked, is the lower bound for the outside one: 90 and 90 pass, 90
    // and 60 do not.
    if (!InRange(insideDegrees, 0.0f, 360.0f) || !InRange(outsideDegrees, insideDegrees, 360.0f)
        || !InRange(outsideVolume, 0.0f, 1.0f))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.coneInside = insideDegrees;
        channel.coneOutside = outsideDegrees;
        channel.coneOutsideVolume = outsideVolume;
        return kOK;
    });
}

// The vector is kept as given, without being normalised, and a zero vector is accepted.
Result Channel::Set3DConeOrientation(const Vector& orientation) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!IsFinite(orientation))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.coneOrientation = orientation;
        return kOK;
    });
}

Result Channel::Set3DDopplerLevel(float level) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!InRange(level, 0.0f, 5.0f))
        return kErrInvalidParameter;
    // Like the cone and spread setters, this stores its value without calling Refresh3D.
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.dopplerLevel = level;
        return kOK;
    });
}

Result Channel::Set3DPanLevel(float level) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!InRange(level, 0.0f, 1.0f))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.panLevel = level;
        // The new level must be stored before this call, which is given only the slot.
        system->Refresh3D(m_Handle.slot, true);
        return kOK;
    });
}

Result Channel::Set3DSpread(float degrees) const
{
    AUDIO_CHANNEL_SYSTEM();
    if (!InRange(degrees, 0.0f, 360.0f))
        return kErrInvalidParameter;
    return system->ChangeChannel(m_Handle, [&](ChannelState& channel) {
        channel.spread = degrees;
        return kOK;
    });
}
}
