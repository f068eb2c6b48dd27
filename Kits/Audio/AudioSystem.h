#pragma once
#include "Kits/Audio/AudioHandles.h"
#include "Kits/Audio/AudioMixer.h"
#include "Kits/Audio/AudioOutput.h"
#include "Kits/Audio/AudioState.h"
#include "Kits/Audio/StreamThread.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Audio
{
// The audio system: its output, its channels, sounds, groups and units, and the mixer
// that turns them into blocks of DSP-buffer length. The clock counts frames mixed.
// Calls on a system and its objects may come from any thread; only LockDSP and the
// releases wait for a block in progress.
class System : public BlockSource
{
public:
    static Result Create(System** system);
    // Closes and deletes the system.
    Result Release();

    // Drivers of the output the kit settings chose (or the no-sound output).
    Result GetNumDrivers(int* count);
    Result GetDriver(int* driver);
    Result SetDriver(int driver);
    Result GetDriverCaps(int driver, int* speakerMode);
    // Before Init: kOutputNoSound mixes on a paced thread and discards.
    Result SetOutput(int type);
    // Before Init: 0 to 7.
    Result SetSpeakerMode(int speakerMode);
    Result GetSpeakerMode(int* speakerMode);
    // Before Init: a power of two from 64 to 8192 frames, 2 to 8 buffers.
    Result SetDSPBufferSize(uint32_t length, int count);
    Result GetDSPBufferSize(uint32_t* length, int* count);
    Result SetStreamBufferSize(uint32_t size, uint32_t unit);
    Result GetStreamBufferSize(uint32_t* size, uint32_t* unit);
    // Starts the output with maxChannels channels; the record is kept for the platform.
    Result Init(int maxChannels, uint32_t flags, const InitRecord* record);
    // Stops the output and releases every object; Init may follow again.
    Result Close();
    // Refreshes 3D channels (asking the rolloff callback) and reports device-list changes.
    Result Update();

    Result SetCallback(SystemCallback callback);
    Result Set3DRolloffCallback(RolloffCallback callback);
    Result Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    // Listener 0 only; null arguments keep their values.
    Result Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    // Null arguments are skipped.
    Result Get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);

    Result GetMasterChannelGroup(ChannelGroup* group);
    Result CreateChannelGroup(const char* name, ChannelGroup* group);
    Result GetSoftwareFormat(int* rate, int* outputChannels, int* maxInputChannels);

    // Holds the mixer between blocks: calls made under it land in one block.
    Result LockDSP();
    Result UnlockDSP();
    Result GetDSPClock(uint32_t* high, uint32_t* low);

    Result CreateSound(const char* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound* sound);
    // channelIndex -1: a free channel, else the one stolen (largest priority value, then oldest).
    Result PlaySound(int channelIndex, const Sound& sound, bool paused, Channel* channel);
    // The unit becomes the channel's generator.
    Result PlayDSP(int channelIndex, const DSP& unit, bool paused, Channel* channel);
    Result CreateDSP(const DSPDescription* description, DSP* unit);
    // kDSPTypeSFXReverb only.
    Result CreateDSPByType(int type, DSP* unit);
    Result CreateReverb(Reverb* reverb);

    // For tests and the windowed host.
    Output* GetOutput() { return m_Output.get(); }
    const std::string& GetOutputError() const { return m_OutputError; }
    std::vector<ChannelRun> GetChannelRuns();
    // State-lock acquisitions by the mixer; one per block while no call changes anything.
    uint64_t GetMixerLockCount() const { return m_MixerLockCount.load(); }

    void MixBlock(float* out) override;

private:
    friend class Channel;
    friend class Sound;
    friend class ChannelGroup;
    friend class DSP;
    friend class Reverb;

    System();
    ~System() override;

    ChannelState* ResolveChannel(const ObjectHandle& handle);
    SoundState* ResolveSound(const ObjectHandle& handle);
    GroupState* ResolveGroup(const ObjectHandle& handle);
    UnitState* ResolveUnit(const ObjectHandle& handle);
    ReverbState* ResolveReverb(const ObjectHandle& handle);

    // F(ChannelState&) -> Result, under the state lock.
    template<class F>
    Result ReadChannel(const ObjectHandle& handle, F&& f)
    {
        Mutex::AutoLock lock(m_StateMutex);
        ChannelState* channel = ResolveChannel(handle);
        return channel ? f(*channel) : kErrInvalidHandle;
    }
    template<class F>
    Result ChangeChannel(const ObjectHandle& handle, F&& f)
    {
        Mutex::AutoLock lock(m_StateMutex);
        ChannelState* channel = ResolveChannel(handle);
        if (!channel)
            return kErrInvalidHandle;
        m_Dirty.store(true);
        return f(*channel);
    }

    // Filled through the record's reader on the calling thread.
    Result CreateUserSample(uint32_t mode, const CreateSoundInfo* info, Sound* sound);
    Result CreateUserStream(uint32_t mode, const CreateSoundInfo* info, Sound* sound);
    // A slot with what the record gives; under the state lock.
    SoundState& TakeUserSound(uint32_t mode, const CreateSoundInfo& info, Sound* sound);
    // Streams and compressed samples keep their encoded bytes; the length is decoded once.
    Result MakeDecodedPerChannel(int type, SampleBytes encoded, SoundState* state);
    // The channel's own decoder and its feed on the stream thread.
    Result StartFeed(SoundState& sound, uint32_t soundSlot, ChannelState& channel);
    uint32_t StreamBufferBytes(int channels) const;
    Result TakeChannel(uint32_t* slot);
    void Refresh3D(uint32_t slot, bool askRolloff);
    void RemoveUnitFromChain(UnitState& unit, uint32_t unitSlot);
    Result ReleaseSound(const ObjectHandle& handle);
    Result ReleaseGroup(const ObjectHandle& handle);
    Result ReleaseUnit(const ObjectHandle& handle);
    Result RemoveUnit(const ObjectHandle& handle);
    void ClearObjects();
    uint32_t NextGeneration() { return ++m_Generation; }

    Mutex m_StateMutex;
    // Held by the mixer for each block, and by LockDSP and the releases.
    Mutex m_BlockMutex;
    SystemState m_State;
    Mixer m_Mixer;
    StreamThread m_StreamThread;
    std::unique_ptr<Output> m_Output;
    std::string m_OutputError;
    std::atomic<bool> m_Dirty{ true };
    std::atomic<uint64_t> m_Clock{ 0 };
    std::atomic<uint64_t> m_MixerLockCount{ 0 };
    bool m_Started = false;
    uint32_t m_Generation = 0;
    int m_Driver = 0;
    int m_SpeakerMode = kSpeakerStereo;
    uint32_t m_BufferLength = 1024;
    int m_BufferCount = 4;
    uint32_t m_StreamBufferSize = 16384;
    uint32_t m_StreamBufferUnit = kTimeUnitBytes;
    InitRecord m_InitRecord;
    SystemCallback m_Callback = nullptr;
    RolloffCallback m_RolloffCallback = nullptr;
};
}
