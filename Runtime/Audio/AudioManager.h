#pragma once
#include <cstdint>
#include "Kits/Audio/AudioHandles.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Audio
{
class System;
}
namespace Corvid
{
class GameObject;
}
class AudioListener;
class AudioSource;

// The project's sound settings and the audio kit for the whole run: the kit's output,
// its master group, the registries of listeners and sources, the batched sample-exact
// start of newly played sources, the per-frame and fixed-step 3D updates and the
// player's pause.
class AudioManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager, kClassIDAudioManager)
    CORVID_DECLARE_TRANSFER()

    AudioManager(MemoryLabel label, CreationMode mode);
    ~AudioManager() override;

    void ResetToDefaults() override;
    // Starts the kit the first time, restarts it when the speaker mode changed, and
    // applies the volume and the 3D settings.
    void WakeUp(int mode) override;

    // False with the kit released: the next wake tries again.
    bool InitAudioSystem();
    void CloseAudioSystem();
    // Close, start again and rebuild every clip and source.
    void ReloadAudioSystem();

    void Update();
    void FixedUpdate();
    void SetPause(bool pause);

    // Lasts until the next wake; unclamped. Nothing without the kit.
    void SetListenerVolume(float volume);
    float GetCurrentVolume() const { return m_CurrentVolume; }
    void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up, const Vector3f& forward);

    void AddListener(ListNode<AudioListener>& node);
    void RemoveListener(ListNode<AudioListener>& node);
    // The most recently added listener, or null.
    AudioListener* GetActiveListener() const;

    void AddPlayingSource(ListNode<AudioSource>& playNode);
    void ScheduleSource(AudioSource& source, uint64_t delay);
    void RemoveSource(AudioSource& source);

    // Null without the kit or when it refuses; an unsupported type is retried once as MPEG.
    Audio::Sound CreateSound(const char* nameOrData, Audio::CreateSoundInfo& info, uint32_t mode, bool useHardware);
    // A channel on any free slot, or null.
    Audio::Channel PlaySound(const Audio::Sound& sound, bool paused);

    Audio::System* GetSystem() const { return m_System; }
    const Audio::ChannelGroup& GetMasterGroup() const { return m_MasterGroup; }
    const Audio::ChannelGroup& GetSecondGroup() const { return m_SecondGroup; }
    float GetRolloffScale() const { return m_RolloffScale; }
    // The kit's output rate in Hz, 0 without the kit.
    int GetOutputRate() const;
    // Output frames mixed so far, 0 without the kit.
    uint64_t GetDSPClock() const;

    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    float GetSpeedOfSound() const { return m_SpeedOfSound; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }
    int GetDefaultSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetDefaultSpeakerMode(int mode) { m_DefaultSpeakerMode = mode; }
    int GetSpeakerModeInUse() const { return m_SpeakerModeInUse; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetDSPBufferSize(int size) { m_DSPBufferSize = size; }

    const List<AudioSource>& GetPlayingSources() const { return m_PlayingSources; }
    const List<AudioSource>& GetPausedSources() const { return m_PausedSources; }
    const List<AudioSource>& GetScheduledSources() const { return m_ScheduledSources; }

private:
    bool StartAudioOutput();
    void StartScheduledSources();
    // Logs the failed step's text with the kit's text; false for a failure.
    bool Check(int result, const char* text, int mode);
    void FailStartUp();

    float m_Volume;
    float m_CurrentVolume;
    float m_RolloffScale;
    float m_SpeedOfSound;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    int m_SpeakerModeInUse;
    int m_DriverSpeakerMode;
    int m_DSPBufferSize;
    List<AudioSource> m_PlayingSources;
    List<AudioSource> m_PausedSources;
    List<AudioSource> m_ScheduledSources;
    List<AudioListener> m_Listeners;
    Audio::System* m_System;
    Audio::ChannelGroup m_MasterGroup;
    Audio::ChannelGroup m_SecondGroup;
};

AudioManager* GetAudioManagerInstance();

// 1 when the game object or an ancestor has a body (3D updates in the fixed step), else 2.
int ChooseAudioUpdateStep(Corvid::GameObject& gameObject);
