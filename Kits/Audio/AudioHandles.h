#pragma once
#include "Kits/Audio/AudioResult.h"
#include "Kits/Audio/AudioTypes.h"

#include <cstdint>

// Channels, sounds, groups and units are handles: a slot of their system's table and
// the slot's generation. A handle whose object has ended or been released, or a null
// one, answers kErrInvalidHandle to every call and leaves its out-values alone.
namespace Audio
{
class ChannelGroup;
class DSP;

struct ObjectHandle
{
    System* system = nullptr;
    uint32_t slot = 0;
    uint32_t generation = 0;

    bool operator==(const ObjectHandle& other) const
    {
        return system == other.system && slot == other.slot && generation == other.generation;
    }
};

class Channel
{
public:
    Channel() = default;
    explicit Channel(const ObjectHandle& handle) : m_Handle(handle) {}
    bool IsNull() const { return m_Handle.system == nullptr; }
    const ObjectHandle& GetHandle() const { return m_Handle; }
    bool operator==(const Channel& other) const { return m_Handle == other.m_Handle; }

    Result Stop() const;
    // Asks the rolloff callback of a 3D channel with the custom-rolloff bit.
    Result SetPaused(bool paused) const;
    Result GetPaused(bool* paused) const;
    Result IsPlaying(bool* playing) const;
    Result SetVolume(float volume) const;
    Result GetVolume(float* volume) const;
    // Hz; negative plays backwards.
    Result SetFrequency(float frequency) const;
    Result GetFrequency(float* frequency) const;
    // -1 left to 1 right.
    Result SetPan(float pan) const;
    Result SetMute(bool mute) const;
    Result GetMute(bool* mute) const;
    // 0 most important to 256 least; steals take the largest value first.
    Result SetPriority(int priority) const;
    Result GetPriority(int* priority) const;
    // Loop (0x1, 0x2), 2D/3D (0x8, 0x10) and custom-rolloff bits; others are ignored.
    // Asks the rolloff callback.
    Result SetMode(uint32_t mode) const;
    Result GetMode(uint32_t* mode) const;
    Result SetPosition(uint32_t position, uint32_t unit) const;
    Result GetPosition(uint32_t* position, uint32_t unit) const;
    // kDelayDSPClockStart: the channel starts on that DSP clock frame, or at the next
    // block when the frame has passed.
    Result SetDelay(int type, uint32_t clockHigh, uint32_t clockLow) const;
    Result GetDelay(int type, uint32_t* clockHigh, uint32_t* clockLow) const;
    Result SetUserData(void* userData) const;
    Result GetUserData(void** userData) const;
    Result SetChannelGroup(const ChannelGroup& group) const;
    Result GetChannelGroup(ChannelGroup* group) const;
    Result GetCurrentSound(Sound* sound) const;
    // Taken by the next System::Update; either may be null.
    Result Set3DAttributes(const Vector* position, const Vector* velocity) const;
    // Asks the rolloff callback.
    Result Set3DMinMaxDistance(float minDistance, float maxDistance) const;
    Result Set3DConeSettings(float insideDegrees, float outsideDegrees, float outsideVolume) const;
    Result Set3DConeOrientation(const Vector& orientation) const;
    // 0 to 5.
    Result Set3DDopplerLevel(float level) const;
    // 0 (2D pan) to 1 (3D pan). Asks the rolloff callback.
    Result Set3DPanLevel(float level) const;
    // 0 to 360 degrees.
    Result Set3DSpread(float degrees) const;

private:
    ObjectHandle m_Handle;
};

class Sound
{
public:
    Sound() = default;
    explicit Sound(const ObjectHandle& handle) : m_Handle(handle) {}
    bool IsNull() const { return m_Handle.system == nullptr; }
    const ObjectHandle& GetHandle() const { return m_Handle; }
    bool operator==(const Sound& other) const { return m_Handle == other.m_Handle; }

    // Byte regions of the stored samples: one, or two where the range wraps past the
    // end. What is written into them is heard after Unlock, which takes the same
    // regions back. A sound holds one lock at a time.
    Result Lock(uint32_t offset, uint32_t length, void** region1, void** region2,
                uint32_t* length1, uint32_t* length2) const;
    Result Unlock(void* region1, void* region2, uint32_t length1, uint32_t length2) const;
    Result GetLength(uint32_t* length, uint32_t unit) const;
    Result GetFormat(int* type, int* format, int* channels, int* bits) const;
    // The format of the bytes Lock hands out: decoded sounds hold floats whatever the
    // file stored.
    Result GetLockFormat(int* format) const;
    Result GetDefaults(float* frequency, int* priority) const;
    // Loop bits only.
    Result SetMode(uint32_t mode) const;
    Result GetMode(uint32_t* mode) const;
    // Bytes the sound holds.
    Result GetMemoryInfo(uint32_t* bytes) const;
    Result SetUserData(void* userData) const;
    Result GetUserData(void** userData) const;
    // Stops its channels; returns once no block uses it.
    Result Release() const;

private:
    ObjectHandle m_Handle;
};

class ChannelGroup
{
public:
    ChannelGroup() = default;
    explicit ChannelGroup(const ObjectHandle& handle) : m_Handle(handle) {}
    bool IsNull() const { return m_Handle.system == nullptr; }
    const ObjectHandle& GetHandle() const { return m_Handle; }
    bool operator==(const ChannelGroup& other) const { return m_Handle == other.m_Handle; }

    Result SetVolume(float volume) const;
    Result GetVolume(float* volume) const;
    // Makes this group the child's parent; a group cannot become its own ancestor.
    Result AddGroup(const ChannelGroup& child) const;
    // Null for the master group.
    Result GetParentGroup(ChannelGroup* parent) const;
    // Appends the unit to the group's chain; the chain runs in the order added.
    Result AddDSP(const DSP& unit) const;
    // Moves the group's channels and children to its parent; returns once no block
    // uses it. The master group is released only with the system.
    Result Release() const;

private:
    ObjectHandle m_Handle;
};

struct DSPState;
// The unit's output block arrives holding its input; both hold length frames of
// interleaved channels. A unit that writes nothing passes the audio through.
typedef int (*DSPReadCallback)(DSPState* state, float* in, float* out, uint32_t length,
                               int inChannels, int outChannels);

struct DSPDescription
{
    char name[32] = {};
    // 0 takes whatever it is fed.
    int channels = 0;
    DSPReadCallback read = nullptr;
    void* userData = nullptr;
};

class DSP
{
public:
    DSP() = default;
    explicit DSP(const ObjectHandle& handle) : m_Handle(handle) {}
    bool IsNull() const { return m_Handle.system == nullptr; }
    const ObjectHandle& GetHandle() const { return m_Handle; }
    bool operator==(const DSP& other) const { return m_Handle == other.m_Handle; }

    // Takes the unit out of its group's chain, or ends the channel it generates.
    Result Remove() const;
    Result SetBypass(bool bypass) const;
    Result GetBypass(bool* bypass) const;
    Result SetUserData(void* userData) const;
    Result GetUserData(void** userData) const;
    // A unit made by type: parameter 0 to its count - 1.
    Result SetParameter(int index, float value) const;
    Result GetParameter(int index, float* value) const;
    // Removes it; returns once no block uses it.
    Result Release() const;

private:
    ObjectHandle m_Handle;
};

// A positioned 3D reverb. It keeps what it is given; the mix does not use it.
class Reverb
{
public:
    Reverb() = default;
    explicit Reverb(const ObjectHandle& handle) : m_Handle(handle) {}
    bool IsNull() const { return m_Handle.system == nullptr; }

    Result SetActive(bool active) const;
    Result GetActive(bool* active) const;
    Result Set3DAttributes(const Vector* position, float minDistance, float maxDistance) const;
    Result Get3DAttributes(Vector* position, float* minDistance, float* maxDistance) const;
    Result SetProperties(const ReverbProperties* properties) const;
    Result GetProperties(ReverbProperties* properties) const;
    Result Release() const;

private:
    ObjectHandle m_Handle;
};

// Handed to a unit's read callback on the mixing thread.
struct DSPState
{
    DSP instance;
    void* userData = nullptr;
};

// One finished run of a channel: the sound it played, the first and last output
// frames it was heard on, and the largest gain it was mixed with.
struct ChannelRun
{
    Sound sound;
    bool heard = false;
    uint64_t firstFrame = 0;
    uint64_t lastFrame = 0;
    float peakGain = 0.0f;
};
}
