/*
 * Owns the kit's sound system and carries it through start, stepping, reload and close. Waking
 * starts the system, or restarts it when the requested speaker mode has changed, then applies
 * volume and 3D settings. Sources wait in a scheduled list until the next Update, move to the
 * playing list, and sit in a paused list during a global pause. A null m_System stands for no
 * sound, and the per-frame, sound and channel calls then return early. Closing shuts sources down
 * before their clips unload, and a reload rebuilds clips before it wakes sources.
 */
#include "Runtime/Audio/AudioManager.h"
#include <limits>
#include <vector>
#include "Kits/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioPlayLog.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

CORVID_IMPLEMENT_CLASS(AudioManager)
CORVID_IMPLEMENT_TRANSFER(AudioManager)

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioManager";
const int kTypeTreeVersion = 1;
const int kVirtualChannels = 100;
const uint32_t kStreamBufferBytes = 64000;
const int kDSPBufferCount = 4;
const int kMetaAnimatable = 0x800;
// The kit's iOS session categories: ambient plays along with other applications' audio.
const int kSessionAmbient = 1;
const int kSessionSoloAmbient = 2;

// Gathers the objects before the first call, so f works through a fixed snapshot: objects created
// during the walk are not visited, and f must not destroy one that is still to come.
template<class T, class F>
void ForEachObject(ClassID classID, F&& f)
{
    std::vector<Object*> objects;
    FindAllDerivedObjectPointers(classID, &objects, false);
    for (Object* object : objects)
        f(*static_cast<T*>(object));
}

// The next node is read after the call returns.
template<class T, class F>
void WalkList(List<T>& list, F&& f)
{
    for (LinkedListElement* element = list.m_Next; element != &list; element = element->m_Next)
        f(*static_cast<typename List<T>::Node*>(element)->GetOwner());
}

// The successor is read before the node is handled, so it may move away.
template<class T, class F>
void WalkListMoving(List<T>& list, F&& f)
{
    for (LinkedListElement* element = list.m_Next; element != &list;)
    {
        LinkedListElement* next = element->m_Next;
        // After this call the element may be linked into another list, where its m_Next would lead
        // the walk astray.
        f(*static_cast<typename List<T>::Node*>(element)->GetOwner());
        element = next;
    }
}

// The kit calls back when its device list changes: the first driver becomes current.
int OnAudioDeviceListChanged(Audio::System* system, int type, void*, void*)
{
    // Other system events are acknowledged without action.
    if (type != Audio::kSystemCallbackDeviceListChanged)
        return Audio::kOK;
    int drivers = 0;
    const int counted = system->GetNumDrivers(&drivers);
    if (counted != Audio::kOK)
        return counted;
    // With no driver left there is nothing to select, and that is not reported as an error.
    if (drivers == 0)
        return Audio::kOK;
    const int selected = system->SetDriver(0);
    if (selected != Audio::kOK)
    {
        ReportLogMessageString(std::string("FMOD failed to initialize default device...(") + Audio::GetResultText(selected) + ")", 0, kSourceFile,
            __LINE__, kLogModeError, 0);
        return selected;
    }
    return Audio::kOK;
}
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", kMetaAnimatable);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.TransferWithTypeString(m_DSPBufferSize, "m_DSPBufferSize", "int");
}

AudioManager::AudioManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode), m_SpeakerModeInUse(Audio::kSpeakerStereo), m_DriverSpeakerMode(Audio::kSpeakerStereo), m_System(nullptr)
{
    ResetToDefaults();
}

AudioManager::~AudioManager()
{
    // Closing needs a live system, since sources and clips give back their channels and sounds
    // there; only then is the system itself released. The lists are emptied last, so no node is
    // left pointing into this object.
    CloseAudioSystem();
    if (m_System != nullptr)
        m_System->Release();
    m_System = nullptr;
    ClearList(m_PlayingSources);
    ClearList(m_PausedSources);
    ClearList(m_ScheduledSources);
    ClearList(m_Listeners);
}

void AudioManager::ResetToDefaults()
{
    m_Volume = 1.0F;
    // Tracks the volume last sent to the master group, while m_Volume is the saved setting.
    m_CurrentVolume = 1.0F;
    m_RolloffScale = 1.0F;
    m_SpeedOfSound = 347.0F;
    m_DopplerFactor = 1.0F;
    m_DefaultSpeakerMode = Audio::kSpeakerStereo;
    // Zero means the kit's own buffer size is kept; StartAudioOutput then skips the call that sets
    // it.
    m_DSPBufferSize = 0;
}

bool AudioManager::Check(int result, const char* text, int mode)
{
    // Returning true only on success lets callers chain steps with &&, so the first failure is
    // logged and the later steps do not run.
    if (result == Audio::kOK)
        return true;
    ReportLogMessageString(std::string(text) + Audio::GetResultText(result), 0, kSourceFile, __LINE__, mode, 0);
    return false;
}

void AudioManager::FailStartUp()
{
    // A half-started kit would hand out null groups: drop it, so every later call finds
    // no kit and the next wake starts over.
    m_System->Release();
    m_System = nullptr;
    // These handles belong to the released system, so they are reset along with it.
    m_MasterGroup = Audio::ChannelGroup();
    m_SecondGroup = Audio::ChannelGroup();
}

bool AudioManager::InitAudioSystem()
{
    // A system that was closed but not released is reused here, which is the case on a reload;
    // creation happens only from null.
    if (m_System == nullptr && !Check(Audio::System::Create(&m_System), "FMOD failed to initialize ... ", kLogModeError))
    {
        m_System = nullptr;
        return false;
    }
    // The output must be initialised before groups are requested. The chain stops at the first
    // failure, and whatever was set up until then is dropped as a whole.
    bool started = StartAudioOutput()
        && Check(m_System->SetStreamBufferSize(kStreamBufferBytes, Audio::kTimeUnitBytes), "FMOD failed to initialize ... ", kLogModeError)
        && Check(m_System->SetCallback(&OnAudioDeviceListChanged), "FMOD failed to setup system callbacks ... ", kLogModeError)
        && Check(m_System->Set3DRolloffCallback(&AudioRolloffCallback), "FMOD failed to setup channel callbacks ... ", kLogModeError)
        && Check(m_System->GetMasterChannelGroup(&m_MasterGroup), "FMOD failed to setup channel groups ... ", kLogModeError)
        && Check(m_System->CreateChannelGroup(nullptr, &m_SecondGroup), "FMOD failed to setup channel groups ... ", kLogModeError);
    if (!started)
    {
        FailStartUp();
        return false;
    }
    m_SecondGroup.SetVolume(1.0F);
    // Records the requested mode even where StartAudioOutput fell back to the driver's. WakeUp
    // compares this field with the setting, so a limited driver would otherwise cause a reload on
    // each wake.
    m_SpeakerModeInUse = m_DefaultSpeakerMode;
    return true;
}

bool AudioManager::StartAudioOutput()
{
    int drivers = 0;
    if (!Check(m_System->GetNumDrivers(&drivers), "FMOD failed to getting number of drivers fails ... ", kLogModeError))
        return false;
    // A device without drivers still gets a running system on the silent output, so clips and
    // sources work as usual.
    if (drivers == 0 && !Check(m_System->SetOutput(Audio::kOutputNoSound), "FMOD failed to initialize nosound device... ", kLogModeError))
        return false;
    int driver = 0;
    m_System->GetDriver(&driver);
    // Capabilities are asked for only when a driver exists; otherwise m_DriverSpeakerMode keeps
    // its earlier value, stereo after construction.
    if (drivers > 0 && !Check(m_System->GetDriverCaps(driver, &m_DriverSpeakerMode), "FMOD failed to get driver capabilities ... ", kLogModeError))
        return false;
    m_SpeakerModeInUse = m_DefaultSpeakerMode;
    // The driver's mode wins when its enum value is lower than the requested one. Matrix stereo is
    // exempt and is passed on as requested.
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != Audio::kSpeakerMatrixStereo)
        m_SpeakerModeInUse = m_DriverSpeakerMode;
    // A refused speaker mode is only a warning: start-up goes on and the result is not tested.
    Check(m_System->SetSpeakerMode(m_SpeakerModeInUse), "FMOD failed to set speaker mode ... ", kLogModeWarning);

    PlayerSettings* settings = static_cast<PlayerSettings*>(GetManagerByIndex(kManagerPlayerSettings));
    const bool overrideMusic = settings != nullptr && settings->GetOverrideIPodMusic();
    Audio::InitRecord record;
    // Overriding music takes the solo category and turns mixing off; without it, or without player
    // settings, the ambient category lets other audio continue. The two fields must agree.
    record.sessionCategory = overrideMusic ? kSessionSoloAmbient : kSessionAmbient;
    record.forceSpeakerOutput = false;
    record.mixWithOthers = !overrideMusic;

    // Buffer settings have to reach the kit before Init. A size of 1024 with 4 buffers, for
    // example, queues 4096 samples in all; a larger size adds latency but tolerates slower mixing.
    if (m_DSPBufferSize != 0
        && !Check(m_System->SetDSPBufferSize(uint32_t(m_DSPBufferSize), kDSPBufferCount), "FMOD failed to set DSP Buffer size ... ", kLogModeError))
        return false;
    return Check(m_System->Init(kVirtualChannels, 0, &record), "FMOD failed to initialize ... ", kLogModeError);
}

// Runs at load and again when settings change. The kit is started if absent, reloaded if the
// speaker mode differs, and otherwise kept, with only volume and 3D settings applied anew.
void AudioManager::WakeUp(int mode)
{
    Super::WakeUp(mode);
    if (m_System == nullptr)
    {
        InitAudioSystem();
        // Start-up failure leaves the pointer null, and the calls below would dereference it.
        if (m_System == nullptr)
            return;
    }
    else if (m_SpeakerModeInUse != m_DefaultSpeakerMode)
    {
        ReloadAudioSystem();
        if (m_System == nullptr)
            return;
    }
    m_CurrentVolume = m_Volume;
    m_System->GetMasterChannelGroup(&m_MasterGroup);
    m_MasterGroup.SetVolume(m_CurrentVolume);
    // The middle argument is the distance factor; 1 means one world unit is one metre to the kit.
    m_System->Set3DSettings(m_DopplerFactor, 1.0F, m_RolloffScale);
}

// Stops the kit but keeps m_System allocated, so InitAudioSystem can start the same system again.
// Does nothing when there is no system.
void AudioManager::CloseAudioSystem()
{
    if (m_System == nullptr)
        return;
    // Sources go first because their channels play the clips' sounds and may sit in the second
    // group; releasing either underneath them would leave them with dead handles.
    ForEachObject<AudioSource>(kClassIDAudioSource, [](AudioSource& source) { source.Shutdown(); });
    if (!m_SecondGroup.IsNull())
        m_SecondGroup.Release();
    m_SecondGroup = Audio::ChannelGroup();
    // The kit keeps its master group until the system goes.
    m_MasterGroup = Audio::ChannelGroup();
    // Sounds belong to the system, so clips let go of them before it closes.
    ForEachObject<AudioClip>(kClassIDAudioClip, [](AudioClip& clip) { clip.UnloadSound(); });
    m_System->Close();
}

void AudioManager::ReloadAudioSystem()
{
    CloseAudioSystem();
    // On failure m_System is null, and clips and sources stay unloaded.
    if (!InitAudioSystem())
        return;
    // Clips come before sources, so a source that starts on waking finds its sound already made.
    ForEachObject<AudioClip>(kClassIDAudioClip, [](AudioClip& clip) { clip.ReloadSound(); });
    ForEachObject<AudioSource>(kClassIDAudioSource, [](AudioSource& source) { source.WakeUp(kWakeUpInactiveGameObject); });
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // The order matters: newly started sources join the playing list in time for this frame's
    // update, listeners move before the sources that measure distance to them, and the kit goes
    // last to take in all of these changes.
    StartScheduledSources();
    WalkList(m_Listeners, [](AudioListener& listener) { listener.Update(); });
    WalkList(m_PlayingSources, [](AudioSource& source) { source.Update(); });
    m_System->Update();
}

void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    // Listeners and sources each decide for themselves whether this step or the frame step is
    // theirs. Scheduled sources and the kit's own update wait for Update.
    WalkList(m_Listeners, [](AudioListener& listener) { listener.FixedUpdate(); });
    WalkList(m_PlayingSources, [](AudioSource& source) { source.FixedUpdate(); });
}

void AudioManager::StartScheduledSources()
{
    // Holding the mixer keeps the clock still for the whole batch, so two sources scheduled with
    // equal delays start on the same sample.
    m_System->LockDSP();
    uint32_t high = 0;
    uint32_t low = 0;
    m_System->GetDSPClock(&high, &low);
    // Joins the two halves: high 1 and low 5 give 4294967301.
    const uint64_t clock = (uint64_t(high) << 32) | low;
    WalkListMoving(m_ScheduledSources, [&](AudioSource& source) {
        const uint64_t delay = source.GetStartDelay();
        // A delay past the clock's range never sounds rather than wrapping to an early start.
        const uint64_t start = delay > std::numeric_limits<uint64_t>::max() - clock ? std::numeric_limits<uint64_t>::max() : clock + delay;
        const Audio::Channel& channel = source.GetMainChannel();
        // A zero delay sets no start time, so the channel sounds as soon as it is unpaused.
        if (delay != 0)
            channel.SetDelay(Audio::kDelayDSPClockStart, uint32_t(start >> 32), uint32_t(start));
        // Channels are prepared paused and released here, after the delay is in place. A source
        // the user paused stays silent but still moves to the playing list.
        channel.SetPaused(source.IsUserPaused());
        if (!source.IsUserPaused() && !channel.IsNull())
            source.LogPlayEvent(AudioPlayLog::kStarted, start);
        InsertListNode(m_PlayingSources, source.GetPlayNode());
    });
    m_System->UnlockDSP();
    // The walk links only play nodes, so the schedule nodes are still in this list and leave it
    // together here.
    ClearList(m_ScheduledSources);
}

void AudioManager::SetPause(bool pause)
{
    if (pause)
    {
        WalkListMoving(m_PlayingSources, [&](AudioSource& source) {
            // Sources that are not playing stay in the playing list, and so are not resumed by the
            // later unpause; their one-shots are paused all the same.
            if (source.IsPlaying())
            {
                source.Pause();
                InsertListNode(m_PausedSources, source.GetPlayNode());
            }
            source.PauseOneShots();
        });
        return;
    }
    // Play can take the source's node out of the paused list, hence the walk that saves the
    // successor. One-shots follow afterwards, over the playing list.
    WalkListMoving(m_PausedSources, [](AudioSource& source) { source.Play(0); });
    WalkList(m_PlayingSources, [](AudioSource& source) { source.UnpauseOneShots(); });
}

void AudioManager::SetListenerVolume(float volume)
{
    if (m_System == nullptr)
        return;
    // Leaves m_Volume alone, so the next WakeUp returns to the saved volume.
    m_MasterGroup.SetVolume(volume);
    m_CurrentVolume = volume;
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up, const Vector3f& forward)
{
    if (m_System == nullptr)
        return;
    const Audio::Vector kitPosition{position.x, position.y, position.z};
    const Audio::Vector kitVelocity{velocity.x, velocity.y, velocity.z};
    const Audio::Vector kitForward{forward.x, forward.y, forward.z};
    const Audio::Vector kitUp{up.x, up.y, up.z};
    // The kit takes forward before up, the reverse of this method's parameters. Index 0 is the
    // single listener in use.
    m_System->Set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp);
}

void AudioManager::AddListener(ListNode<AudioListener>& node)
{
    InsertListNode(m_Listeners, node);
}

void AudioManager::RemoveListener(ListNode<AudioListener>& node)
{
    UnlinkListNode(node);
}

AudioListener* AudioManager::GetActiveListener() const
{
    // The tail is the most recently added listener. When it leaves, the one added before it takes
    // over.
    return m_Listeners.IsEmpty() ? nullptr : static_cast<List<AudioListener>::Node*>(m_Listeners.m_Prev)->GetOwner();
}

void AudioManager::AddPlayingSource(ListNode<AudioSource>& playNode)
{
    InsertListNode(m_PlayingSources, playNode);
}

// Holds the source until the next Update, which adds the delay to the clock read at that moment,
// not at this call. Leaving the play list keeps the source from being updated meanwhile.
void AudioManager::ScheduleSource(AudioSource& source, uint64_t delay)
{
    UnlinkListNode(source.GetPlayNode());
    source.SetStartDelay(delay);
    InsertListNode(m_ScheduledSources, source.GetScheduleNode());
}

void AudioManager::RemoveSource(AudioSource& source)
{
    // A source has two nodes, one for the scheduled list and one shared by the playing and paused
    // lists, so unlinking both removes it wherever it is.
    UnlinkListNode(source.GetScheduleNode());
    UnlinkListNode(source.GetPlayNode());
}

// Makes a kit sound, or returns a null one when there is no kit or the kit refuses. The caller's
// info is changed along the way, so it should not be reused as if untouched.
Audio::Sound AudioManager::CreateSound(const char* nameOrData, Audio::CreateSoundInfo& info, uint32_t mode, bool useHardware)
{
    if (m_System == nullptr)
        return Audio::Sound();
    if ((mode & Audio::kModeStream) != 0)
    {
        // Streamed MPEG goes through the platform's audio queue, with the policy below telling
        // whether hardware is wanted.
        if (info.suggestedSoundType == Audio::kSoundTypeMPEG)
            info.suggestedSoundType = Audio::kSoundTypeAudioQueue;
        info.audioQueuePolicy = useHardware ? 0 : 1;
    }
    Audio::Sound sound;
    int result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    // A format refusal gets one more try as MPEG: a streamed MPEG clip first goes in as an audio
    // queue sound and, if refused, again as plain MPEG. Other errors are not retried.
    if (result == Audio::kErrFormat)
    {
        info.suggestedSoundType = Audio::kSoundTypeMPEG;
        result = m_System->CreateSound(nameOrData, mode, &info, &sound);
    }
    if (result != Audio::kOK)
        return Audio::Sound();
    sound.SetMode(Audio::kModeLoopOff);
    return sound;
}

Audio::Channel AudioManager::PlaySound(const Audio::Sound& sound, bool paused)
{
    Audio::Channel channel;
    // The -1 lets the kit pick a free channel. Failure gives a null channel, so callers must test
    // for it.
    if (m_System == nullptr || m_System->PlaySound(-1, sound, paused, &channel) != Audio::kOK)
        return Audio::Channel();
    return channel;
}

int AudioManager::GetOutputRate() const
{
    int rate = 0;
    int outputs = 0;
    int inputs = 0;
    // A rate of 0 means unknown, so callers must not divide by it unchecked.
    if (m_System == nullptr || m_System->GetSoftwareFormat(&rate, &outputs, &inputs) != Audio::kOK)
        return 0;
    return rate;
}

uint64_t AudioManager::GetDSPClock() const
{
    uint32_t high = 0;
    uint32_t low = 0;
    // Without a kit the clock reads 0. Otherwise it is the same 64-bit count that scheduled starts
    // are measured against.
    if (m_System == nullptr)
        return 0;
    m_System->GetDSPClock(&high, &low);
    return (uint64_t(high) << 32) | low;
}

AudioManager* GetAudioManagerInstance()
{
    Object* manager = GetManagerByIndex(kManagerAudioManager);
    // The class check guards the cast, so a slot holding another kind of manager gives null.
    return manager != nullptr && manager->GetClassID() == kClassIDAudioManager ? static_cast<AudioManager*>(manager) : nullptr;
}

// Returns 1 for the fixed step when the object or one of its ancestors has a rigidbody, and 2 for
// the frame step otherwise. A listener on a child of a moving body thus gets 1, in step with the
// physics that moves it.
int ChooseAudioUpdateStep(Corvid::GameObject& gameObject)
{
    for (Transform* transform = gameObject.QueryComponent<Transform>(); transform != nullptr; transform = transform->GetParent())
    {
        if (Corvid::FindComponentOfClass(transform->GetGameObject(), kClassIDRigidbody) != nullptr)
            return 1;
    }
    // Matters for an object without a transform, where the loop never runs and its own body is
    // still to be checked.
    return Corvid::FindComponentOfClass(gameObject, kClassIDRigidbody) != nullptr ? 1 : 2;
}
