#pragma once
#include <cstdint>
#include <vector>
#include "Kits/Audio/AudioHandles.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioPlayLog.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Utilities/LinkedList.h"

class AudioClip;

// The component that makes sound: one main channel for its clip and any number of
// one-shot channels, all in its own "Dry Group" or "Wet Group" under the master group.
// Its settings reach every live channel when they change and when a channel starts;
// the manager starts its main channel and drives its 3D updates.
class AudioSource : public AudioBehaviour
{
    CORVID_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour, kClassIDAudioSource)
    CORVID_DECLARE_TRANSFER()

    enum RolloffMode
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2
    };

    // A channel started by PlayOneShot, named by its channel's user data with bit 0 set.
    struct OneShot
    {
        Audio::Channel channel;
        AudioClip* clip;
        float volumeScale;
        AudioSource* source;
    };

    AudioSource(MemoryLabel label, CreationMode mode);
    ~AudioSource() override;

    // Registers the "OnDidAddComponent" handler.
    static void InitializeClass();

    void ResetToDefaults() override;
    void CheckConsistency() override;
    void WakeUp(int mode) override;
    void OnDeactivate(int mode) override;
    void JoinUpdateManager() override;
    void LeaveUpdateManager() override;
    // Called by the manager for every playing source.
    void Update() override;
    void FixedUpdate() override;

    // The delay counts output samples; the start waits for the manager's next update.
    void Play(uint64_t delay);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop();
    void Pause();
    bool IsPlaying() const;
    void PauseOneShots();
    void UnpauseOneShots();

    AudioClip* GetAudioClip() const;
    // The same clip keeps playing; another stops the source first.
    void SetAudioClip(AudioClip* clip);

    void SetConeInsideAngle(float angle);
    void SetConeOutsideAngle(float angle);
    void SetConeOutsideVolume(float volume);
    void SetBypassEffects(bool bypass);
    void SetDopplerLevel(float level);
    void SetPitch(float pitch);
    void SetPriority(int priority);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetPan2D(float pan);
    void SetVolume(float volume);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }

    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    int GetPriority() const { return m_Priority; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetPan2D() const { return m_Pan2D; }
    int GetRolloffMode() const { return m_RolloffMode; }
    bool GetLoop() const { return m_Loop; }
    bool GetMute() const { return m_Mute; }
    bool GetBypassEffects() const { return m_BypassEffects; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    const AnimationCurve& GetCustomRolloffCurve() const { return m_RolloffCustomCurve; }
    AnimationCurve& GetPanLevelCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }

    void SetupChannelGroups();
    void ReleaseChannelGroups();
    void ApplyChannelSettings();
    void AttachFiltersToWetGroup();
    // The filter units of the game object in component order; true when there is one.
    bool GatherFilterDSPs(std::vector<Audio::DSP>& units, bool create);
    void UpdateChannels();
    // Stops and gives back the groups when the kit closes.
    void Shutdown();
    // False when the channel is null or has ended.
    bool Update3DAttributes(const Audio::Channel& channel);

    const Audio::Channel& GetMainChannel() const { return m_Channel; }
    const std::vector<OneShot*>& GetOneShots() const { return m_OneShots; }
    const Audio::ChannelGroup& GetDryGroup() const { return m_DryGroup; }
    const Audio::ChannelGroup& GetWetGroup() const { return m_WetGroup; }
    bool IsUserPaused() const { return m_UserPaused; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

    ListNode<AudioSource>& GetPlayNode() { return m_PlayNode; }
    ListNode<AudioSource>& GetScheduleNode() { return m_ScheduleNode; }
    uint64_t GetStartDelay() const { return m_StartDelay; }
    void SetStartDelay(uint64_t delay) { m_StartDelay = delay; }
    // Into the play log, for the main channel's clip.
    void LogPlayEvent(AudioPlayLog::Event event, uint64_t sample) const;

private:
    struct Motion
    {
        Vector3f position;
        Vector3f velocity;
    };

    Motion ComputeMotion() const;
    bool Update3DAttributes(const Audio::Channel& channel, const Motion& motion);
    void AssignChannelGroup(const Audio::Channel& channel);
    void ChooseUpdateStep();
    void LogKitFailure(int result) const;
    void LogEvent(AudioPlayLog::Event event, const AudioClip* clip, uint64_t sample) const;
    uint64_t CurrentSample() const;
    template<class F>
    void ForEachOneShot(F&& f);

    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_RolloffCustomCurve;
    float m_ConeInsideAngle;
    float m_ConeOutsideAngle;
    float m_ConeOutsideVolume;
    int m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    float m_Pitch;
    float m_Volume;
    int m_RolloffMode;
    bool m_Loop;
    bool m_Mute;
    bool m_BypassEffects;
    std::vector<OneShot*> m_OneShots;
    PPtr<AudioClip> m_AudioClip;
    ListNode<AudioSource> m_PlayNode;
    Audio::Channel m_Channel;
    ListNode<AudioSource> m_ScheduleNode;
    uint64_t m_StartDelay;
    Audio::ChannelGroup m_DryGroup;
    Audio::ChannelGroup m_WetGroup;
    bool m_PlayOnAwake;
    int m_VelocityUpdateMode;
    Vector3f m_PreviousPosition;
    bool m_UserPaused;
};

// The source a channel's user data names, or null.
AudioSource* GetAudioSourceFromChannel(const Audio::Channel& channel);
