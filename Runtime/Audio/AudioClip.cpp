/*
 * Makes a clip's kit sound from stored bytes, a region of a streaming file or script callbacks,
 * and plays it. GetKitMode and the fill functions describe the source, CreateKitSound makes the
 * sound, and LoadSound keeps it and reads its properties back. CreateChannel then starts playback,
 * on the shared sound or, for streams, on one that serves a single channel. GetData and SetData
 * lock the sound's memory and convert from and to floats. For script-made clips the kit calls the
 * static functions at the end, which find their clip through the sound's user data.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Kits/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Utilities/Conversion.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/WorldPlaying.h"
#include "Runtime/Mono/AttachedThreads.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(AudioClip)
CORVID_IMPLEMENT_TRANSFER(AudioClip)

namespace
{
const int kTypeTreeVersion = 4;
const int kMetaHidden = 0x10;
const char* const kSourceFile = "Runtime/Audio/AudioClip";
// Floats handed to a reader per call; larger requests are served in parts.
const uint32_t kReaderFloats = 4096;

// Types the kit decodes while playing from compressed bytes.
bool DecodesWhilePlaying(int type)
{
    switch (type)
    {
    case 2: case 9: case 10: case 12: case 13: case 17: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(kTypeTreeVersion);
    Super::Transfer(transfer);
    transfer.Transfer(m_Format, "m_Format", kMetaHidden);
    transfer.Transfer(m_Type, "m_Type", kMetaHidden);
    transfer.Transfer(m_3D, "m_3D", kMetaHidden);
    transfer.Transfer(m_UseHardware, "m_UseHardware", kMetaHidden);
    // The order of these calls and this alignment are the stored layout; changing either would
    // misread existing data.
    transfer.Align();
    transfer.TransferWithTypeString(m_Stream, "m_Stream", "int", kMetaHidden);
    TransferAudioData(transfer);
}

template<class TransferFunction>
void AudioClip::TransferAudioData(TransferFunction& transfer)
{
    // A clip read from the streaming file describes the form it was read in.
    if constexpr (TransferFunction::IsGeneratingTypeTree())
    {
        if (!m_StreamedPath.empty())
        {
            transfer.Transfer(m_StreamedSize, "ri_size");
            transfer.Transfer(m_StreamedOffset, "ri_offset");
            return;
        }
    }
    if constexpr (TransferFunction::IsReading())
    {
        // A streamed clip's bytes may lie in the streaming file beside its asset file,
        // stored as their size and offset there.
        const ResourceImage* image = m_Stream == kStreamFromDisc ? transfer.GetResourceImage(ResourceImage::kStreamedKind) : nullptr;
        if (image != nullptr)
        {
            uint32_t size = 0;
            uint32_t offset = 0;
            transfer.Transfer(size, "ri_size");
            transfer.Transfer(offset, "ri_offset");
            // Drops bytes left from an earlier read, as the streaming file is the source now.
            m_AudioData.clear();
            SetStreamedData(image->GetPath(), offset, size);
            return;
        }
    }
    transfer.Transfer(m_AudioData, "m_AudioData");
}

AudioClip::AudioClip(MemoryLabel label, CreationMode mode)
    : NamedObject(label, mode), m_Frequency(0), m_Type(0), m_Format(0), m_Channels(0), m_3D(true), m_UseHardware(false), m_Bits(0), m_Stream(0),
      m_StreamedOffset(0), m_StreamedSize(0), m_MadeByScript(false), m_ScriptSampleLength(0), m_ScriptStream(true), m_ScriptDomain(nullptr),
      m_ScriptObjectHandle(0), m_ReaderMethod(nullptr), m_SetPositionMethod(nullptr)
{
}

AudioClip::~AudioClip()
{
    // The sound goes first: the kit may call the reader until the sound is released, and the
    // reader uses the script handle freed next.
    UnloadSound();
    ReleaseScriptCallbacks();
}

void AudioClip::WakeUp(int mode)
{
    Super::WakeUp(mode);
    // A mode with the bit of value 2 set skips the load; WakeUpOnLoadingThread loads without such
    // a test.
    if ((mode & 2) == 0)
        LoadSound();
}

void AudioClip::WakeUpOnLoadingThread()
{
    LoadSound();
}

void AudioClip::SetStreamedData(const std::string& path, uint32_t offset, uint32_t size)
{
    m_StreamedPath = path;
    m_StreamedOffset = offset;
    m_StreamedSize = size;
}

uint32_t AudioClip::GetKitMode() const
{
    uint32_t mode = Audio::kModeLoopNormal | (m_3D ? Audio::kMode3D : Audio::kMode2D) | Audio::kModeMPEGSearch | Audio::kModeCustomRolloff;
    // The first match decides: a script-made clip ignores m_Stream, and a streaming file path
    // outranks compressed bytes in memory.
    if (m_MadeByScript)
        return mode | Audio::kModeOpenUser | Audio::kModeSoftware | (m_ScriptStream ? uint32_t(Audio::kModeStream) : 0u);
    if (!m_StreamedPath.empty())
        return mode | Audio::kModeSoftware | Audio::kModeStream;
    if (m_Stream == kCompressedInMemory)
        return mode | Audio::kModeOpenMemory | Audio::kModeSoftware | (DecodesWhilePlaying(m_Type) ? Audio::kModeCompressedSample : Audio::kModeStream);
    return mode | Audio::kModeOpenMemory | Audio::kModeSoftware;
}

Audio::CreateSoundInfo AudioClip::FillCreateInfo()
{
    Audio::CreateSoundInfo info;
    info.suggestedSoundType = m_Type;
    info.format = m_Format;
    info.length = uint32_t(m_AudioData.size());
    info.defaultFrequency = m_Frequency;
    info.channels = m_Channels;
    info.userData = this;
    if (!m_StreamedPath.empty())
    {
        // Length and offset here name the clip's region within the streaming file, replacing the
        // size of m_AudioData set above.
        info.length = m_StreamedSize;
        info.fileOffset = m_StreamedOffset;
    }
    return info;
}

Audio::Sound AudioClip::CreateKitSound()
{
    AudioManager* manager = GetAudioManagerInstance();
    if (manager == nullptr)
        return Audio::Sound();
    if (m_MadeByScript)
    {
        // Computed in 64 bits because FillScriptCreateInfo forms the same product in 32. For
        // example, 600,000,000 frames of 2 channels need 4,800,000,000 bytes, which is over the
        // 32-bit limit, so no sound is made.
        const uint64_t bytes = uint64_t(m_ScriptSampleLength) * 4 * uint64_t(std::max(m_Channels, 0));
        if (m_Channels < 1 || m_Channels > 8 || m_ScriptSampleLength == 0 || m_Frequency <= 0 || bytes > std::numeric_limits<uint32_t>::max())
            return Audio::Sound();
        Audio::CreateSoundInfo info = FillScriptCreateInfo();
        return manager->CreateSound(GetName(), info, GetKitMode(), false);
    }
    Audio::CreateSoundInfo info = FillCreateInfo();
    const uint32_t mode = GetKitMode();
    if (!m_StreamedPath.empty())
        return manager->CreateSound(m_StreamedPath.c_str(), info, mode, m_UseHardware);
    // This is also the state after an earlier load gave its bytes up below; ReloadSound reads them
    // in again first.
    if (m_AudioData.empty())
        return Audio::Sound();
    const Audio::Sound sound = manager->CreateSound(reinterpret_cast<const char*>(m_AudioData.data()), info, mode, m_UseHardware);
    // The kit holds its own decoded or compressed copy; a stream reads these bytes as it plays.
    if ((mode & Audio::kModeStream) == 0)
        std::vector<uint8_t>().swap(m_AudioData);
    return sound;
}

bool AudioClip::LoadSound()
{
    // The old sounds and channels must go before m_Sound is overwritten, or their handles would be
    // lost.
    UnloadSound();
    m_Sound = CreateKitSound();
    if (m_Sound.IsNull())
        return false;
    const bool stream = IsStreamMode();
    // Listed without a channel, so that the first call of CreateSoftwareStreamChannel plays this
    // sound instead of making a second one.
    if (stream && !m_UseHardware)
        m_StreamInstances.push_back({m_Sound, Audio::Channel()});
    int type = 0;
    int format = 0;
    m_Sound.GetFormat(&type, &format, &m_Channels, &m_Bits);
    // Type and format are filled in just when they are still 0, while channels, bits, frequency
    // and the 3D flag are taken from the sound on every load.
    if (m_Type == 0)
        m_Type = type;
    if (m_Format == 0)
        m_Format = format;
    float frequency = 0.0F;
    int priority = 0;
    m_Sound.GetDefaults(&frequency, &priority);
    m_Frequency = int(frequency);
    uint32_t soundMode = 0;
    m_Sound.GetMode(&soundMode);
    m_3D = (soundMode & Audio::kMode3D) != 0;
    // A hardware stream is opened here just to read its properties, since CreateChannel makes a
    // fresh one for each play. Until then m_Sound is null, and GetLength and GetSampleCount return
    // 0.
    if (stream && m_UseHardware)
    {
        m_Sound.Release();
        m_Sound = Audio::Sound();
    }
    return true;
}

void AudioClip::UnloadSound()
{
    // Listed instances own their sounds, and m_Sound can be a second handle to one of them. It is
    // therefore released by itself just when the list is empty; otherwise one sound would be
    // released twice.
    if (m_StreamInstances.empty())
    {
        if (!m_Sound.IsNull())
            m_Sound.Release();
    }
    for (const StreamInstance& instance : m_StreamInstances)
    {
        // The channel stops before the sound it plays is released.
        if (!instance.channel.IsNull())
            instance.channel.Stop();
        if (!instance.sound.IsNull())
            instance.sound.Release();
    }
    m_StreamInstances.clear();
    m_Sound = Audio::Sound();
}

// Loading a non-stream sound frees m_AudioData, so loading the clip a second time needs its bytes
// from disk first. A clip that still has bytes, a streaming file or script callbacks goes straight
// to LoadSound.
bool AudioClip::ReloadSound()
{
    // Only a clip stored on disk can be read again.
    if (m_AudioData.empty() && m_StreamedPath.empty() && !m_MadeByScript && IsPersistent())
        GetPersistentManager().RereadObject(*this);
    return LoadSound();
}

// Picks one of three ways to play. A non-stream sound is shared by all its channels, a hardware
// stream is made anew for each play, and a software stream uses one sound per busy channel. The
// result is null when there is no audio manager or the play fails, so callers must check it.
Audio::Channel AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerInstance();
    if (manager == nullptr)
        return Audio::Channel();
    Audio::Channel channel;
    if (!IsStreamMode())
        channel = manager->PlaySound(m_Sound, true);
    else if (m_UseHardware)
    {
        // One hardware stream plays at a time: a new play ends the old one.
        if (!m_Sound.IsNull())
            m_Sound.Release();
        m_Sound = CreateKitSound();
        channel = manager->PlaySound(m_Sound, true);
    }
    else
        channel = CreateSoftwareStreamChannel();
    if (!channel.IsNull())
        channel.SetMode(m_3D ? Audio::kMode3D : Audio::kMode2D);
    return channel;
}

// Reuses a listed stream whose channel has ended or was never started, and makes another sound
// when none of them can be played. For example, with two instances, the first playing and the
// second ended, the second sound plays again and the list stays at two.
Audio::Channel AudioClip::CreateSoftwareStreamChannel()
{
    // Used without a null check because CreateChannel has already returned when there is no
    // manager.
    AudioManager& manager = *GetAudioManagerInstance();
    for (StreamInstance& instance : m_StreamInstances)
    {
        // m_Sound moves along with the loop, so on success it is the sound that starts playing,
        // and the length queries answer for that one.
        m_Sound = instance.sound;
        bool playing = false;
        bool paused = false;
        if (!instance.channel.IsNull())
        {
            instance.channel.IsPlaying(&playing);
            instance.channel.GetPaused(&paused);
            // A paused channel counts as busy, since taking its stream would cut off a play that
            // can still resume.
            if (playing || paused)
                continue;
            // An ended channel answers no user data, so only a source still holding this
            // very channel is stopped, never one that plays something else by now.
            if (AudioSource* source = GetAudioSourceFromChannel(instance.channel))
                source->Stop();
        }
        // The instance keeps this result even when it is null; the loop then goes on, and a later
        // call finds the sound free to try again.
        instance.channel = manager.PlaySound(instance.sound, true);
        if (!instance.channel.IsNull())
            return instance.channel;
    }
    const Audio::Sound sound = CreateKitSound();
    if (sound.IsNull())
        return Audio::Channel();
    m_Sound = sound;
    const Audio::Channel channel = manager.PlaySound(sound, true);
    if (!channel.IsNull())
        m_StreamInstances.push_back({sound, channel});
    else
        sound.Release();
    return channel;
}

float AudioClip::GetLength() const
{
    uint32_t milliseconds = 0;
    if (m_Sound.IsNull() || m_Sound.GetLength(&milliseconds, Audio::kTimeUnitMilliseconds) != Audio::kOK)
        return 0.0F;
    return float(milliseconds) / 1000.0F;
}

uint32_t AudioClip::GetSampleCount() const
{
    uint32_t frames = 0;
    if (m_Sound.IsNull() || m_Sound.GetLength(&frames, Audio::kTimeUnitPCM) != Audio::kOK)
        return 0;
    return frames;
}

uint32_t AudioClip::GetRuntimeMemorySize() const
{
    uint32_t kitBytes = 0;
    if (!m_Sound.IsNull())
        m_Sound.GetMemoryInfo(&kitBytes);
    // What counts as the clip's memory depends on where its bytes live: in the kit, in m_AudioData
    // or in the system's stream buffer.
    switch (m_Stream)
    {
    case kDecompressOnLoad:
        return kitBytes;
    case kCompressedInMemory:
        // The type decides which copies count: both for 14, the clip's own bytes alone for 22 and
        // 9, the kit's alone for the rest. Capacity is used because it is what the vector really
        // holds allocated.
        if (m_Type == 14)
            return uint32_t(m_AudioData.capacity()) + kitBytes;
        if (m_Type == 22 || m_Type == 9)
            return uint32_t(m_AudioData.capacity());
        return kitBytes;
    case kStreamFromDisc:
    {
        AudioManager* manager = GetAudioManagerInstance();
        uint32_t size = 0;
        uint32_t unit = 0;
        if (manager != nullptr && manager->GetSystem() != nullptr)
            manager->GetSystem()->GetStreamBufferSize(&size, &unit);
        // This is a setting of the whole system, so each disc-streamed clip reports the same
        // value, or 0 without a system.
        return size;
    }
    default:
        return 0;
    }
}

int AudioClip::GetLockFormat() const
{
    // The kit keeps decoded files as floats; raw and script-made sounds as they came.
    int format = m_Format;
    m_Sound.GetLockFormat(&format);
    return format;
}

// On success the sound stays locked, and the caller must unlock it with the same four values from
// lock. The range can come back in two parts, which GetData and SetData treat as consecutive
// samples. On failure the kit's error is logged and nothing is left to unlock.
bool AudioClip::LockFrames(uint32_t frames, int32_t offset, uint32_t sampleBytes, SampleLock& lock)
{
    // Two channels of 4-byte samples make frames of 8 bytes, so an offset of 100 frames starts at
    // byte 800.
    const uint32_t frameBytes = uint32_t(m_Channels) * sampleBytes;
    // The kit caps the length at the sound's size; the offset wraps as its own does.
    const uint32_t length = uint32_t(std::min<uint64_t>(uint64_t(frames) * frameBytes, std::numeric_limits<uint32_t>::max()));
    const Audio::Result locked = m_Sound.Lock(uint32_t(offset) * frameBytes, length, &lock.first, &lock.second, &lock.firstLength, &lock.secondLength);
    if (locked == Audio::kOK)
        return true;
    ReportLogMessage(Audio::GetResultText(locked), 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
    return false;
}

void AudioClip::GetData(float* out, uint32_t frames, int32_t offset)
{
    if (IsStreamMode())
    {
        ReportLogMessage("Cannot get data from streamed sample", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Sound.IsNull() || out == nullptr || m_Channels <= 0)
        return;
    const int format = GetLockFormat();
    const uint32_t sampleBytes = uint32_t(GetBytesPerSample(format));
    // Without a byte size per sample the locked lengths could not be divided into samples, so the
    // sound is not locked at all.
    if (sampleBytes == 0)
    {
        ConvertSamplesToFloat(format, nullptr, out, 0);
        return;
    }
    const uint64_t wanted = uint64_t(frames) * m_Channels * sampleBytes;
    SampleLock lock;
    if (!LockFrames(frames, offset, sampleBytes, lock))
        return;
    // out has room for frames * channels floats. If the locked parts hold more than that,
    // converting them would write past its end, so nothing is copied; the unlock below still runs.
    if (uint64_t(lock.firstLength) + lock.secondLength > wanted)
        ReportLogMessageString("Array can not hold the number of samples (" + std::to_string(uint64_t(lock.firstLength) + lock.secondLength - wanted) + ")", 0,
                               kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    else
    {
        ConvertSamplesToFloat(format, lock.first, out, lock.firstLength / sampleBytes);
        if (lock.second != nullptr && lock.secondLength > 0)
            ConvertSamplesToFloat(format, lock.second, out + lock.firstLength / sampleBytes, lock.secondLength / sampleBytes);
    }
    m_Sound.Unlock(lock.first, lock.second, lock.firstLength, lock.secondLength);
}

void AudioClip::SetData(const float* in, uint32_t frames, int32_t offset)
{
    if (IsStreamMode())
    {
        ReportLogMessage("Cannot set data on streamed sample", 0, kSourceFile, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    if (m_Sound.IsNull() || in == nullptr || m_Channels <= 0)
        return;
    const int format = GetLockFormat();
    const uint32_t sampleBytes = uint32_t(GetBytesPerSample(format));
    if (sampleBytes == 0)
        return;
    const uint64_t given = uint64_t(frames) * m_Channels * sampleBytes;
    SampleLock lock;
    if (!LockFrames(frames, offset, sampleBytes, lock))
        return;
    // Each part is limited by both its locked bytes and the floats still left in the input. For
    // 1000 mono frames of 2-byte samples locked as 1200 and 800 bytes, 600 floats go to the first
    // part and the next 400 to the second.
    const uint64_t floats = uint64_t(frames) * uint32_t(m_Channels);
    const uint32_t firstFloats = uint32_t(std::min<uint64_t>(lock.firstLength / sampleBytes, floats));
    ConvertFloatToSamples(format, in, lock.first, firstFloats);
    if (lock.second != nullptr && lock.secondLength > 0)
        ConvertFloatToSamples(format, in + firstFloats, lock.second, std::min<uint64_t>(lock.secondLength / sampleBytes, floats - firstFloats));
    // The samples that fit have been written by now, and just the excess is reported: 2000 bytes
    // given for 1500 locked warns of 500.
    if (given > uint64_t(lock.firstLength) + lock.secondLength)
        ReportLogMessageString("Data too long to fit the audioclip. " + std::to_string(given - lock.firstLength - lock.secondLength) + " bytes discarded", 0,
                               kSourceFile, __LINE__, kLogModeWarning, GetInstanceID());
    m_Sound.Unlock(lock.first, lock.second, lock.firstLength, lock.secondLength);
}

// Turns this object into a clip whose samples come from script. The fields must be set before
// CreateKitSound, which reads them through GetKitMode and FillScriptCreateInfo. The callbacks are
// prepared before it too, so that a read arriving while the sound is being made already finds its
// method.
bool AudioClip::InitScriptClip(const char* name, int32_t length, int32_t channels, int32_t frequency, bool is3D, bool stream)
{
    ResetToDefaults();
    UnloadSound();
    m_MadeByScript = true;
    // A negative length becomes 0, which CreateKitSound refuses, instead of wrapping to a huge
    // unsigned count.
    m_ScriptSampleLength = length > 0 ? uint32_t(length) : 0;
    m_ScriptStream = stream;
    m_Channels = int16_t(channels);
    m_Frequency = frequency;
    // Format and bit depth must agree with FillScriptCreateInfo and with OnPCMRead, which copies
    // 4-byte floats unconverted.
    m_Format = 5;
    m_Bits = 32;
    m_3D = is3D;
    SetName(name);
    PrepareScriptCallbacks();
    m_Sound = CreateKitSound();
    // As in LoadSound, the stream is listed without a channel so that the first play takes it.
    if (!m_Sound.IsNull() && stream)
        m_StreamInstances.push_back({m_Sound, Audio::Channel()});
    if (IsWorldPlaying())
        MarkDontDestroyOnLoad(this);
    return true;
}

void AudioClip::PrepareScriptCallbacks()
{
    // Frees the handle of an earlier call, which would otherwise leak when the clip is set up
    // again.
    ReleaseScriptCallbacks();
    // Remembered because the callbacks can run on kit threads, which need a domain to attach to.
    m_ScriptDomain = mono_domain_get();
    MonoObject* instance = ObjectToScriptingObject(this);
    if (instance == nullptr)
        return;
    // The handle is weak, so the clip does not keep its script object alive. Once that object is
    // collected, GetScriptInstance returns null and the callbacks do nothing.
    m_ScriptObjectHandle = mono_gchandle_new_weakref(instance, false);
    MonoClass* klass = mono_object_get_class(instance);
    // Methods are found by name and parameter count. Renaming them in script would leave these
    // pointers null, and the callbacks would return at once.
    m_ReaderMethod = mono_class_get_method_from_name(klass, "InvokePCMReaderCallback_Internal", 1);
    m_SetPositionMethod = mono_class_get_method_from_name(klass, "InvokePCMSetPositionCallback_Internal", 1);
}

void AudioClip::ReleaseScriptCallbacks()
{
    if (m_ScriptObjectHandle != 0)
        mono_gchandle_free(m_ScriptObjectHandle);
    m_ScriptObjectHandle = 0;
    m_ReaderMethod = nullptr;
    m_SetPositionMethod = nullptr;
}

MonoObject* AudioClip::GetScriptInstance() const
{
    return m_ScriptObjectHandle != 0 ? mono_gchandle_get_target(m_ScriptObjectHandle) : nullptr;
}

Audio::CreateSoundInfo AudioClip::FillScriptCreateInfo()
{
    Audio::CreateSoundInfo info;
    // This cannot overflow, because CreateKitSound checks the same product in 64 bits before
    // calling here.
    info.length = m_ScriptSampleLength * 4 * uint32_t(m_Channels);
    info.format = 5;
    info.defaultFrequency = m_Frequency;
    info.channels = m_Channels;
    info.readCallback = &AudioClip::OnPCMRead;
    info.setPositionCallback = &AudioClip::OnPCMSetPosition;
    // The callbacks get back to the clip through this pointer, so the clip must outlive the sound.
    info.userData = this;
    return info;
}

namespace
{
// Attaches a kit thread for one script call; the main thread never attaches. False when
// no more threads can be attached, and then no script may run.
class ScriptCallScope
{
public:
    explicit ScriptCallScope(MonoDomain* domain)
        : m_Attached(false), m_Usable(true)
    {
        // The main thread leaves with m_Attached false and m_Usable true, so the destructor does
        // not detach it.
        if (IsCurrentThread(GetMainThreadHandle()))
            return;
        m_Attached = domain != nullptr && AttachNativeThread(domain) != nullptr;
        m_Usable = m_Attached;
    }
    ~ScriptCallScope()
    {
        if (m_Attached)
            DetachNativeThread();
    }
    bool IsUsable() const { return m_Usable; }

private:
    bool m_Attached;
    bool m_Usable;
};

// The cast relies on the user data being the AudioClip pointer that FillScriptCreateInfo stored.
AudioClip* ClipOfSound(Audio::Sound* sound)
{
    void* userData = nullptr;
    if (sound == nullptr || sound->GetUserData(&userData) != Audio::kOK)
        return nullptr;
    return static_cast<AudioClip*>(userData);
}
}

// Fills the kit's buffer with floats from the script's reader, in parts of at most kReaderFloats.
// A request of 40000 bytes is 10000 floats, asked for as 4096, 4096 and 1808. Each path returns
// kOK, and a script exception is logged and ends the request early.
int AudioClip::OnPCMRead(Audio::Sound* sound, void* data, uint32_t bytes)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr || clip->m_ReaderMethod == nullptr)
        return Audio::kOK;
    ScriptCallScope scope(clip->m_ScriptDomain);
    if (!scope.IsUsable())
        return Audio::kOK;
    // Fetched after the scope has attached the thread, since Mono objects may be handled just on
    // attached threads.
    MonoObject* instance = clip->GetScriptInstance();
    if (instance == nullptr)
        return Audio::kOK;
    uint8_t* out = static_cast<uint8_t*>(data);
    for (uint32_t done = 0; done < bytes / 4;)
    {
        const uint32_t floats = std::min(kReaderFloats, bytes / 4 - done);
        // The array is exactly as long as the part, so its length tells the script how many floats
        // are due.
        MonoArray* array = mono_array_new(clip->m_ScriptDomain, mono_get_single_class(), floats);
        void* arguments[] = { array };
        MonoObject* exception = nullptr;
        // Passing &exception makes Mono hand a script exception back here instead of letting it
        // unwind into the kit's code.
        mono_runtime_invoke(clip->m_ReaderMethod, instance, arguments, &exception);
        if (exception != nullptr)
        {
            LogScriptingException(exception, clip->GetInstanceID());
            return Audio::kOK;
        }
        // Copied after the exception check, so a part the script failed to finish does not reach
        // the kit.
        std::memcpy(out + done * 4, mono_array_addr(array, float, 0), floats * 4);
        done += floats;
    }
    return Audio::kOK;
}

int AudioClip::OnPCMSetPosition(Audio::Sound* sound, int, uint32_t position, uint32_t)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr || clip->m_SetPositionMethod == nullptr)
        return Audio::kOK;
    ScriptCallScope scope(clip->m_ScriptDomain);
    if (!scope.IsUsable())
        return Audio::kOK;
    MonoObject* instance = clip->GetScriptInstance();
    if (instance == nullptr)
        return Audio::kOK;
    // Mono takes a value-type argument as a pointer to the value, so a local holds it; OnPCMRead
    // passes its array object directly.
    int32_t newPosition = int32_t(position);
    void* arguments[] = { &newPosition };
    MonoObject* exception = nullptr;
    mono_runtime_invoke(clip->m_SetPositionMethod, instance, arguments, &exception);
    if (exception != nullptr)
        LogScriptingException(exception, clip->GetInstanceID());
    return Audio::kOK;
}
