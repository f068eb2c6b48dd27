#include "Runtime/Audio/AudioClip.h"
#include "Kits/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(AudioClip)
CORVID_IMPLEMENT_TRANSFER(AudioClip)

namespace
{
const int kTypeTreeVersion = 4;
const int kMetaHidden = 0x10;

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
            m_AudioData.clear();
            SetStreamedData(image->GetPath(), offset, size);
            return;
        }
    }
    transfer.Transfer(m_AudioData, "m_AudioData");
}

AudioClip::AudioClip(MemoryLabel label, CreationMode mode)
    : NamedObject(label, mode), m_Frequency(0), m_Type(0), m_Format(0), m_Channels(0), m_3D(true), m_UseHardware(false), m_Bits(0), m_Stream(0),
      m_StreamedOffset(0), m_StreamedSize(0)
{
}

AudioClip::~AudioClip()
{
    UnloadSound();
}

void AudioClip::WakeUp(int mode)
{
    Super::WakeUp(mode);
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
    Audio::CreateSoundInfo info = FillCreateInfo();
    const uint32_t mode = GetKitMode();
    if (!m_StreamedPath.empty())
        return manager->CreateSound(m_StreamedPath.c_str(), info, mode, m_UseHardware);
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
    UnloadSound();
    m_Sound = CreateKitSound();
    if (m_Sound.IsNull())
        return false;
    const bool stream = IsStreamMode();
    if (stream && !m_UseHardware)
        m_StreamInstances.push_back({m_Sound, Audio::Channel()});
    int type = 0;
    int format = 0;
    m_Sound.GetFormat(&type, &format, &m_Channels, &m_Bits);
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
    if (stream && m_UseHardware)
    {
        m_Sound.Release();
        m_Sound = Audio::Sound();
    }
    return true;
}

void AudioClip::UnloadSound()
{
    if (m_StreamInstances.empty())
    {
        if (!m_Sound.IsNull())
            m_Sound.Release();
    }
    for (const StreamInstance& instance : m_StreamInstances)
    {
        if (!instance.channel.IsNull())
            instance.channel.Stop();
        if (!instance.sound.IsNull())
            instance.sound.Release();
    }
    m_StreamInstances.clear();
    m_Sound = Audio::Sound();
}

bool AudioClip::ReloadSound()
{
    // Only a clip stored on disk can be read again.
    if (m_AudioData.empty() && m_StreamedPath.empty() && IsPersistent())
        GetPersistentManager().RereadObject(*this);
    return LoadSound();
}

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

Audio::Channel AudioClip::CreateSoftwareStreamChannel()
{
    AudioManager& manager = *GetAudioManagerInstance();
    for (StreamInstance& instance : m_StreamInstances)
    {
        m_Sound = instance.sound;
        bool playing = false;
        bool paused = false;
        if (!instance.channel.IsNull())
        {
            instance.channel.IsPlaying(&playing);
            instance.channel.GetPaused(&paused);
            if (playing || paused)
                continue;
            // An ended channel answers no user data, so only a source still holding this
            // very channel is stopped, never one that plays something else by now.
            if (AudioSource* source = GetAudioSourceFromChannel(instance.channel))
                source->Stop();
        }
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
    switch (m_Stream)
    {
    case kDecompressOnLoad:
        return kitBytes;
    case kCompressedInMemory:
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
        return size;
    }
    default:
        return 0;
    }
}
