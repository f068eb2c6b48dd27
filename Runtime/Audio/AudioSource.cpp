/*
 * Plays clips for one game object: a main channel driven by Play, Pause and Stop, plus overlapping
 * one-shots, each held in a heap record until it ends. Setters store a value and push it to the
 * main channel and the one-shots; ApplyChannelSettings replays them all when a channel is made or
 * resumed. Channels run through a dry or a wet group under the manager's master group, so the
 * groups are set up before a channel is created. At each step UpdateChannels moves the live
 * channels with the object and drops finished one-shots.
 */
#include "Runtime/Audio/AudioSource.h"
#include <algorithm>
#include <cmath>
#include "Kits/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(AudioSource)
CORVID_IMPLEMENT_TRANSFER(AudioSource)

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioSource";
const int kTypeTreeVersion = 3;
const int kMetaAnimatable = 0x800;
// Set in the low bit of a channel's user data when it points to a OneShot rather than an
// AudioSource. Both types are aligned to more than one byte, so a plain pointer has this bit
// clear.
const uintptr_t kOneShotTag = 1;
const Vector3f kForward(0.0F, 0.0F, 1.0F);

void HandleDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<AudioSource*>(receiver)->AttachFiltersToWetGroup();
}

// A stored value that is not a finite number takes the field's default.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

void MakeOneKeyCurve(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0F, value);
    curve.SetKeys(&key, 1);
}

void ClampOneKeyCurve(AnimationCurve& curve)
{
    // Only a constant curve is held to 0..1: a single key of 1.7 becomes 1, while a curve with
    // more keys keeps its values.
    if (curve.GetKeyCount() != 1)
        return;
    Keyframe key = curve.GetKey(0);
    key.value = std::clamp(FiniteOr(key.value, 0.0F), 0.0F, 1.0F);
    curve.SetKeys(&key, 1);
}

// A one-key curve gives its value; otherwise the argument is held inside the keys' span.
float EvaluateClampedToKeys(const AnimationCurve& curve, float t)
{
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    // Past the maximum distance the last key's value holds instead of the curve wrapping: with
    // keys from 0 to 1, a t of 1.5 is read at 1.
    const std::pair<float, float> span = curve.GetKeyTimeSpan();
    return curve.Evaluate(std::clamp(t, span.first, span.second));
}

Audio::Vector ToKit(const Vector3f& v)
{
    return Audio::Vector{v.x, v.y, v.z};
}
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    // Names and order here form the stored layout, so renaming or moving a field changes how saved
    // data reads. The cone settings are not part of it and a load does not bring them back.
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kMetaAnimatable);
    // Padding after the bool is part of the layout, for reading as well as writing.
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.TransferWithTypeString(m_Priority, "Priority", "int");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
}

// m_UserPaused starts true so that IsPlaying goes by the kit's own state until a Play clears it.
// An update mode of 0 means not chosen yet.
AudioSource::AudioSource(MemoryLabel label, CreationMode mode)
    : AudioBehaviour(label, mode), m_PlayNode(this), m_ScheduleNode(this), m_StartDelay(0), m_VelocityUpdateMode(0), m_PreviousPosition(Vector3f::zero),
      m_UserPaused(true)
{
    ResetToDefaults();
}

AudioSource::~AudioSource()
{
    ReleaseChannelGroups();
    // The manager's lists link through nodes that live inside this object, so they must be taken
    // out before its memory goes.
    UnlinkListNode(m_PlayNode);
    UnlinkListNode(m_ScheduleNode);
    for (OneShot* oneShot : m_OneShots)
        delete oneShot;
}

void AudioSource::InitializeClass()
{
    AddMessageCallback(kClassID, kOnDidAddComponent, &HandleDidAddComponent, kClassIDComponent);
}

void AudioSource::ResetToDefaults()
{
    m_ConeInsideAngle = 360.0F;
    m_ConeOutsideAngle = 360.0F;
    m_ConeOutsideVolume = 1.0F;
    m_Priority = 128;
    m_DopplerLevel = 1.0F;
    m_MinDistance = 1.0F;
    m_MaxDistance = 500.0F;
    m_Pan2D = 0.0F;
    m_Pitch = 1.0F;
    m_Volume = 1.0F;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = false;
    m_Mute = false;
    m_BypassEffects = false;
    m_PlayOnAwake = true;
    // Emptied curves are refilled by the CheckConsistency call below, which holds their defaults.
    m_RolloffCustomCurve.SetKeys(nullptr, 0);
    m_PanLevelCustomCurve.SetKeys(nullptr, 0);
    m_SpreadCustomCurve.SetKeys(nullptr, 0);
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // One NaN gain would turn the whole mix into NaN: a stored value that is not finite
    // takes its field's default before the clamps.
    m_Volume = std::clamp(FiniteOr(m_Volume, 1.0F), 0.0F, 1.0F);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = std::clamp(FiniteOr(m_Pitch, 1.0F), -3.0F, 3.0F);
    m_DopplerLevel = std::clamp(FiniteOr(m_DopplerLevel, 1.0F), 0.0F, 5.0F);
    m_MinDistance = std::max(FiniteOr(m_MinDistance, 1.0F), 0.0F);
    m_MaxDistance = FiniteOr(m_MaxDistance, 500.0F);
    // Keeps a non-zero divisor for distance / m_MaxDistance and for the linear rolloff: a minimum
    // and maximum of 0 give a maximum of 0.000001.
    if (m_MaxDistance < m_MinDistance + 0.000001F)
        m_MaxDistance = m_MinDistance + 0.000001F;
    m_Pan2D = std::clamp(FiniteOr(m_Pan2D, 0.0F), -1.0F, 1.0F);
    // Curve time is distance over maximum distance, so this default goes from full gain at the
    // listener to silence at the maximum distance.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0F, 1.0F));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0F, 0.0F));
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        MakeOneKeyCurve(m_PanLevelCustomCurve, 1.0F);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        MakeOneKeyCurve(m_SpreadCustomCurve, 0.0F);
    ClampOneKeyCurve(m_RolloffCustomCurve);
    ClampOneKeyCurve(m_PanLevelCustomCurve);
    ClampOneKeyCurve(m_SpreadCustomCurve);
}

void AudioSource::WakeUp(int mode)
{
    // Groups come before the settings, because ApplyChannelSettings assigns the channels to them.
    const bool active = GetGameObjectPtr() != nullptr && IsGameObjectActive();
    if (active)
        SetupChannelGroups();
    ApplyChannelSettings();
    // Without a fresh starting point the first velocity would be measured from a stale position:
    // an object placed at x = 100 with the old position at zero would seem to cover 100 units in
    // one step.
    if (active && (mode & (kWakeUpLoadedBit | kWakeUpCreatedByCode | kWakeUpActivated)) != 0)
        m_PreviousPosition = ComputeMotion().position;
    Super::WakeUp(mode);
}

void AudioSource::OnDeactivate(int mode)
{
    // Mode 1 keeps the objects that live through a level load: they play on.
    if (mode == 1)
        return;
    Super::OnDeactivate(mode);
    ReleaseChannelGroups();
}

void AudioSource::JoinUpdateManager()
{
    // The IsPlaying test matters because Play on a channel that is already running stops it and
    // starts over.
    if (m_PlayOnAwake && IsWorldPlaying() && !IsPlaying() && IsGameObjectActive() && GetEnabled())
        Play(0);
}

void AudioSource::LeaveUpdateManager()
{
    Stop();
}

void AudioSource::ChooseUpdateStep()
{
    // Chosen once and then kept: 1 updates in the fixed step, 2 in the frame.
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = ChooseAudioUpdateStep(GetGameObject());
}

void AudioSource::Update()
{
    // Just one of Update and FixedUpdate gets past the mode test, so the channels move once per
    // step of the chosen kind and the derived velocity is divided by that step's delta time.
    ChooseUpdateStep();
    if (m_VelocityUpdateMode == 2)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    ChooseUpdateStep();
    if (m_VelocityUpdateMode == 1)
        UpdateChannels();
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Setting the same clip again leaves it playing.
    if (m_AudioClip.GetInstanceID() == (clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone))
        return;
    // Stops before the new clip is stored, so that the stop is logged under the old clip's name.
    Stop();
    m_AudioClip = clip;
}

void AudioSource::LogKitFailure(int result) const
{
    if (result != Audio::kOK)
        ReportLogMessage(Audio::GetResultText(result), 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
}

uint64_t AudioSource::CurrentSample() const
{
    const AudioManager* manager = GetAudioManagerInstance();
    return manager != nullptr ? manager->GetDSPClock() : 0;
}

// The clip is a parameter because a one-shot plays its own clip, not the source's. A missing clip
// or game object is logged with an empty name.
void AudioSource::LogEvent(AudioPlayLog::Event event, const AudioClip* clip, uint64_t sample) const
{
    const Corvid::GameObject* gameObject = GetGameObjectPtr();
    AudioPlayLog::Add({clip != nullptr ? clip->GetName() : "", gameObject != nullptr ? gameObject->GetName() : "", GetInstanceID(), event, sample});
}

void AudioSource::LogPlayEvent(AudioPlayLog::Event event, uint64_t sample) const
{
    LogEvent(event, GetAudioClip(), sample);
}

// Creates the groups that are missing and hangs both under the master group. It can be called
// before every play: existing groups are kept, and without a manager or a kit nothing happens.
void AudioSource::SetupChannelGroups()
{
    AudioManager* manager = GetAudioManagerInstance();
    if (manager == nullptr || manager->GetSystem() == nullptr)
        return;
    Audio::System& system = *manager->GetSystem();
    if (m_DryGroup.IsNull())
        LogKitFailure(system.CreateChannelGroup("Dry Group", &m_DryGroup));
    if (m_WetGroup.IsNull())
        LogKitFailure(system.CreateChannelGroup("Wet Group", &m_WetGroup));
    Audio::ChannelGroup parent;
    // The two groups are attached together, so the dry group's parent stands for both and a
    // repeated call does not add them again.
    m_DryGroup.GetParentGroup(&parent);
    if (parent == manager->GetMasterGroup())
        return;
    LogKitFailure(manager->GetMasterGroup().AddGroup(m_DryGroup));
    LogKitFailure(manager->GetMasterGroup().AddGroup(m_WetGroup));
}

void AudioSource::ReleaseChannelGroups()
{
    if (!m_DryGroup.IsNull())
        LogKitFailure(m_DryGroup.Release());
    // The handle is cleared even when the release fails, so the next SetupChannelGroups creates a
    // new group instead of reusing a dead one.
    m_DryGroup = Audio::ChannelGroup();
    if (!m_WetGroup.IsNull())
        LogKitFailure(m_WetGroup.Release());
    m_WetGroup = Audio::ChannelGroup();
}

void AudioSource::AssignChannelGroup(const Audio::Channel& channel)
{
    const Audio::ChannelGroup& target = m_BypassEffects ? m_DryGroup : m_WetGroup;
    Audio::ChannelGroup current;
    // Leaves the channel alone when its group cannot be read or is already the right one.
    if (channel.GetChannelGroup(&current) != Audio::kOK || current == target)
        return;
    LogKitFailure(channel.SetChannelGroup(target));
}

bool AudioSource::GatherFilterDSPs(std::vector<Audio::DSP>& units, bool create)
{
    // No filter component gives a unit yet: the list stays as it is.
    return !units.empty();
}

void AudioSource::AttachFiltersToWetGroup()
{
    if (m_WetGroup.IsNull())
        return;
    std::vector<Audio::DSP> units;
    GatherFilterDSPs(units, true);
    for (const Audio::DSP& unit : units)
    {
        LogKitFailure(unit.Remove());
        LogKitFailure(m_WetGroup.AddDSP(unit));
    }
}

template<class F>
void AudioSource::ForEachOneShot(F&& f)
{
    for (OneShot* oneShot : m_OneShots)
        f(*oneShot);
}

void AudioSource::SetConeInsideAngle(float angle)
{
    m_ConeInsideAngle = angle;
    // The kit takes all three cone values in one call, so the other two cone setters store their
    // value and come through here.
    m_Channel.Set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
    ForEachOneShot([&](OneShot& o) { o.channel.Set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume); });
}

void AudioSource::SetConeOutsideAngle(float angle)
{
    m_ConeOutsideAngle = angle;
    SetConeInsideAngle(m_ConeInsideAngle);
}

void AudioSource::SetConeOutsideVolume(float volume)
{
    m_ConeOutsideVolume = std::clamp(volume, 0.0F, 1.0F);
    SetConeInsideAngle(m_ConeInsideAngle);
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    AssignChannelGroup(m_Channel);
    ForEachOneShot([&](OneShot& o) { AssignChannelGroup(o.channel); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::clamp(level, 0.0F, 5.0F);
    m_Channel.Set3DDopplerLevel(m_DopplerLevel);
    ForEachOneShot([&](OneShot& o) { o.channel.Set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetPitch(float pitch)
{
    // The kit is given a rate, not a ratio: pitch 0.5 on a 44100 Hz clip sets 22050. One-shots use
    // the rate of their own clip.
    m_Pitch = pitch;
    if (const AudioClip* clip = GetAudioClip())
        m_Channel.SetFrequency(m_Pitch * float(clip->GetFrequency()));
    ForEachOneShot([&](OneShot& o) { o.channel.SetFrequency(m_Pitch * float(o.clip->GetFrequency())); });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 255);
    m_Channel.SetPriority(m_Priority);
    ForEachOneShot([&](OneShot& o) { o.channel.SetPriority(m_Priority); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::max(distance, 0.0F);
    m_Channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    ForEachOneShot([&](OneShot& o) { o.channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum cannot go below the minimum: asking for 5 with a minimum of 10 stores 10.
    m_MaxDistance = std::max(distance, m_MinDistance);
    m_Channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
    ForEachOneShot([&](OneShot& o) { o.channel.Set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetPan2D(float pan)
{
    m_Pan2D = std::clamp(pan, -1.0F, 1.0F);
    m_Channel.SetPan(m_Pan2D);
    ForEachOneShot([&](OneShot& o) { o.channel.SetPan(m_Pan2D); });
}

void AudioSource::SetVolume(float volume)
{
    // NaN would pass the clamp and silence the whole mix with it.
    m_Volume = std::isnan(volume) ? 0.0F : std::clamp(volume, 0.0F, 1.0F);
    m_Channel.SetVolume(m_Volume);
    // A one-shot's own scale multiplies the source volume: 0.5 with a scale of 0.4 plays at 0.2.
    ForEachOneShot([&](OneShot& o) { o.channel.SetVolume(m_Volume * o.volumeScale); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    m_Channel.SetMode(m_Loop ? Audio::kModeLoopNormal : Audio::kModeLoopOff);
    // One-shots do not follow the loop setting: UpdateChannels frees them once they finish, and a
    // looping one would stay until Stop.
    ForEachOneShot([&](OneShot& o) { o.channel.SetMode(Audio::kModeLoopOff); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    m_Channel.SetMute(m_Mute);
    ForEachOneShot([&](OneShot& o) { o.channel.SetMute(m_Mute); });
}

// Sends each field through its own setter, which clamps it again where that setter clamps and
// passes it to the main channel and the listed one-shots. A new per-channel setting needs a call
// here too, or fresh channels would miss it.
void AudioSource::ApplyChannelSettings()
{
    SetConeOutsideAngle(m_ConeOutsideAngle);
    SetConeInsideAngle(m_ConeInsideAngle);
    SetConeOutsideVolume(m_ConeOutsideVolume);
    SetBypassEffects(m_BypassEffects);
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan2D(m_Pan2D);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    const AudioClip* clip = GetAudioClip();
    // The 2D or 3D mode comes from the source's clip, so it goes to the main channel alone.
    if (clip != nullptr && !m_Channel.IsNull())
        m_Channel.SetMode(clip->Is3D() ? Audio::kMode3D : Audio::kMode2D);
}

// Resumes a paused main channel where it stood, ignoring the delay; otherwise stops what is
// playing and prepares a new channel from the start of the clip, which the manager then schedules.
void AudioSource::Play(uint64_t delay)
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr || !IsGameObjectActive())
        ReportLogMessage("Can not play a disabled audio source", 0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    AudioManager* manager = GetAudioManagerInstance();
    if (manager == nullptr)
        return;
    SetupChannelGroups();
    AudioClip* clip = GetAudioClip();
    // A clip that is not ready leaves a running channel untouched, whereas a null clip goes on to
    // stop it and then starts nothing.
    if (clip != nullptr && !clip->IsReadyToPlay())
        return;
    if (!m_Channel.IsNull())
    {
        bool paused = false;
        if (m_Channel.GetPaused(&paused) == Audio::kOK && paused)
        {
            ApplyChannelSettings();
            m_Channel.SetPaused(false);
            manager->AddPlayingSource(m_PlayNode);
            LogEvent(AudioPlayLog::kResumed, clip, CurrentSample());
            return;
        }
        // Stop also ends the one-shots still sounding.
        Stop();
    }
    if (clip == nullptr)
        return;
    m_Channel = clip->CreateChannel();
    if (m_Channel.IsNull())
        return;
    AttachFiltersToWetGroup();
    // The rolloff callback finds the source through this pointer and gives a gain of 0 without it,
    // so it is set before the channel is scheduled.
    m_Channel.SetUserData(this);
    AssignChannelGroup(m_Channel);
    ApplyChannelSettings();
    // Computed once, before m_PreviousPosition is overwritten, because the velocity may depend on
    // the old value.
    const Motion motion = ComputeMotion();
    Update3DAttributes(m_Channel, motion);
    m_PreviousPosition = motion.position;
    m_Channel.SetPosition(0, Audio::kTimeUnitPCM);
    // Scheduling comes last, once the channel has its group, settings and position. The start is
    // not logged here, as the delay can put it later than now.
    manager->ScheduleSource(*this, delay);
    m_UserPaused = false;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr || !IsGameObjectActive())
        ReportLogMessage("Can not play a disabled audio source", 0, kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    AudioManager* manager = GetAudioManagerInstance();
    if (manager == nullptr)
        return;
    SetupChannelGroups();
    OneShot* oneShot = new OneShot{clip.CreateChannel(), &clip, volumeScale, this};
    AttachFiltersToWetGroup();
    // Nothing refers to the record yet, so it can simply be deleted.
    if (oneShot->channel.IsNull())
    {
        delete oneShot;
        return;
    }
    // The tag tells GetAudioSourceFromChannel to go through the record. The channel keeps this raw
    // address, so the record must outlive its use of it.
    oneShot->channel.SetUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(oneShot) | kOneShotTag));
    const Audio::Vector position = ToKit(ComputeMotion().position);
    // Only the position is given here; the velocity follows with the next UpdateChannels.
    oneShot->channel.Set3DAttributes(&position, nullptr);
    // Listed before the settings are applied, since the setters reach only one-shots in this list,
    // and unpaused after them, so that it is not heard at the wrong volume or pitch.
    m_OneShots.push_back(oneShot);
    ApplyChannelSettings();
    oneShot->channel.SetPaused(false);
    LogEvent(AudioPlayLog::kStarted, &clip, CurrentSample());
    manager->AddPlayingSource(m_PlayNode);
}

// Ends the main channel and the one-shots and takes the source off the manager's lists. Only the
// main channel's stop is logged.
void AudioSource::Stop()
{
    if (!m_Channel.IsNull())
    {
        m_Channel.Stop();
        LogEvent(AudioPlayLog::kStopped, GetAudioClip(), CurrentSample());
    }
    m_Channel = Audio::Channel();
    for (OneShot* oneShot : m_OneShots)
    {
        // The channel is stopped before its record is deleted, because its user data points to
        // that record.
        oneShot->channel.Stop();
        delete oneShot;
    }
    m_OneShots.clear();
    std::vector<Audio::DSP> units;
    GatherFilterDSPs(units, false);
    for (const Audio::DSP& unit : units)
        LogKitFailure(unit.Remove());
    // With no manager left, the source unlinks its own nodes.
    if (AudioManager* manager = GetAudioManagerInstance())
        manager->RemoveSource(*this);
    else
    {
        UnlinkListNode(m_PlayNode);
        UnlinkListNode(m_ScheduleNode);
    }
}

void AudioSource::Pause()
{
    // Set even without a channel. One-shots are not touched and keep sounding; PauseOneShots
    // handles those.
    m_UserPaused = true;
    if (m_Channel.IsNull())
        return;
    m_Channel.SetPaused(true);
    LogEvent(AudioPlayLog::kPaused, GetAudioClip(), CurrentSample());
}

bool AudioSource::IsPlaying() const
{
    if (m_Channel.IsNull())
        return false;
    bool playing = false;
    m_Channel.IsPlaying(&playing);
    bool paused = false;
    if (m_Channel.GetPaused(&paused) != Audio::kOK)
        return false;
    // After Play and until Pause, a channel whose handle still answers counts as playing even if
    // the kit reports it paused. Otherwise the kit's own flags decide.
    if (!m_UserPaused)
        return true;
    return playing && !paused;
}

void AudioSource::PauseOneShots()
{
    ForEachOneShot([](OneShot& o) { o.channel.SetPaused(true); });
}

void AudioSource::UnpauseOneShots()
{
    ForEachOneShot([](OneShot& o) { o.channel.SetPaused(false); });
}

void AudioSource::Shutdown()
{
    // Channels are stopped before the groups they play through are released.
    Stop();
    ReleaseChannelGroups();
}

// The position comes from the transform. The velocity comes from the rigid body when there is one,
// else from the movement since m_PreviousPosition, so callers store the new position only after
// this call.
AudioSource::Motion AudioSource::ComputeMotion() const
{
    Motion motion{Vector3f::zero, Vector3f::zero};
    Corvid::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return motion;
    if (const Transform* transform = gameObject->QueryComponent<Transform>())
        motion.position = transform->GetPosition();
    if (const Rigidbody* body = static_cast<const Rigidbody*>(Corvid::FindComponentOfClass(*gameObject, kClassIDRigidbody)))
        motion.velocity = body->GetVelocity();
    else
    {
        // A move of 0.5 units in a 0.02 s step gives 0.5 * 50 = 25 units per second.
        motion.velocity = (motion.position - m_PreviousPosition) * GetAudioInverseDeltaTime();
    }
    return motion;
}

bool AudioSource::Update3DAttributes(const Audio::Channel& channel)
{
    return Update3DAttributes(channel, ComputeMotion());
}

bool AudioSource::Update3DAttributes(const Audio::Channel& channel, const Motion& motion)
{
    bool playing = false;
    // False means that the channel is gone, which UpdateChannels takes as the sign to drop a
    // one-shot. A live channel gives true even when there is no listener to measure from.
    if (channel.IsNull() || channel.IsPlaying(&playing) == Audio::kErrInvalidHandle)
        return false;
    Vector3f forward = kForward;
    if (const Transform* transform = GetGameObject().QueryComponent<Transform>())
        forward = RotateVectorByQuat(transform->GetRotation(), kForward);
    channel.Set3DConeOrientation(ToKit(NormalizeOrZero(forward)));
    const Audio::Vector position = ToKit(motion.position);
    const Audio::Vector velocity = ToKit(motion.velocity);
    channel.Set3DAttributes(&position, &velocity);
    const AudioManager* manager = GetAudioManagerInstance();
    const AudioListener* listener = manager != nullptr ? manager->GetActiveListener() : nullptr;
    if (listener == nullptr)
        return true;
    // At 125 units with a maximum distance of 500, t is 0.25; a spread curve that gives 0.25 there
    // sets 90 degrees.
    const float t = Magnitude(motion.position - listener->GetPreviousPosition()) / m_MaxDistance;
    channel.Set3DPanLevel(EvaluateClampedToKeys(m_PanLevelCustomCurve, t));
    if (GetAudioClip() != nullptr)
        channel.Set3DSpread(EvaluateClampedToKeys(m_SpreadCustomCurve, t) * 360.0F);
    return true;
}

void AudioSource::UpdateChannels()
{
    if (!GetEnabled() || !IsGameObjectActive())
        return;
    // One motion serves all the channels of this step, so they share the same position and
    // velocity.
    const Motion motion = ComputeMotion();
    // The index moves on only past a one-shot that is kept; after an erase the next one has slid
    // into the same slot.
    for (size_t i = 0; i < m_OneShots.size();)
    {
        OneShot* oneShot = m_OneShots[i];
        // Starts true so that, if the query leaves it unset, the handle check in
        // Update3DAttributes decides.
        bool playing = true;
        oneShot->channel.IsPlaying(&playing);
        if (playing && Update3DAttributes(oneShot->channel, motion))
        {
            ++i;
            continue;
        }
        oneShot->channel.Stop();
        delete oneShot;
        m_OneShots.erase(m_OneShots.begin() + i);
    }
    if (!m_Channel.IsNull())
    {
        bool paused = false;
        // A dead handle is cleared, so IsPlaying turns false and the next Play makes a new
        // channel. A paused channel keeps its last 3D attributes.
        if (m_Channel.GetPaused(&paused) == Audio::kErrInvalidHandle)
            m_Channel = Audio::Channel();
        else if (!paused)
            Update3DAttributes(m_Channel, motion);
    }
    // Stored even while the main channel is paused, so that after a resume the velocity covers one
    // step and not the whole pause.
    m_PreviousPosition = motion.position;
}

// Undoes the tagging done in PlayOneShot: a stored 0x1001 is the record at 0x1000, whose source is
// returned, while an even address is the source itself. Null for a channel without user data.
AudioSource* GetAudioSourceFromChannel(const Audio::Channel& channel)
{
    void* userData = nullptr;
    channel.GetUserData(&userData);
    const uintptr_t word = reinterpret_cast<uintptr_t>(userData);
    if (word == 0)
        return nullptr;
    if ((word & kOneShotTag) != 0)
        return reinterpret_cast<AudioSource::OneShot*>(word & ~kOneShotTag)->source;
    return static_cast<AudioSource*>(userData);
}
