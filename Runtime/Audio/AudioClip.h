#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Audio/AudioHandles.h"
#include "Runtime/BaseClasses/NamedObject.h"

// A sound asset: its stored bytes (or a range of the streaming file beside its asset
// file) and the kit sound made from them, decoded at load, kept compressed, or
// streamed. Hands out paused channels for sources to play.
class AudioClip : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(AudioClip, NamedObject, kClassIDAudioClip)
    CORVID_DECLARE_TRANSFER()

    enum LoadMode
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreamFromDisc = 2
    };

    AudioClip(MemoryLabel label, CreationMode mode);
    ~AudioClip() override;

    // Bit 2 of the mode: the loading thread already made the sound.
    void WakeUp(int mode) override;
    void WakeUpOnLoadingThread() override;
    size_t EstimateMemoryUsage() const override { return GetRuntimeMemorySize(); }

    int GetFrequency() const { return m_Frequency; }
    int GetChannels() const { return m_Channels; }
    int GetBitsPerSample() const { return m_Bits; }
    // Seconds; 0 without a sound.
    float GetLength() const;
    // Frames; 0 without a sound.
    uint32_t GetSampleCount() const;
    bool IsReadyToPlay() const { return true; }
    uint32_t GetKitMode() const;

    bool LoadSound();
    void UnloadSound();
    // After the kit restarted: bytes freed by the earlier load are read again first.
    bool ReloadSound();
    // Paused, with the clip's 2D or 3D mode; null when none can be made.
    Audio::Channel CreateChannel();
    uint32_t GetRuntimeMemorySize() const;

    const Audio::Sound& GetSound() const { return m_Sound; }
    size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetFormat() const { return m_Format; }
    void SetFormat(int format) { m_Format = format; }
    bool Is3D() const { return m_3D; }
    void Set3D(bool is3D) { m_3D = is3D; }
    bool GetUseHardware() const { return m_UseHardware; }
    void SetUseHardware(bool use) { m_UseHardware = use; }
    int GetLoadMode() const { return m_Stream; }
    void SetLoadMode(int mode) { m_Stream = mode; }
    const std::vector<uint8_t>& GetAudioData() const { return m_AudioData; }
    void SetAudioData(const std::vector<uint8_t>& data) { m_AudioData = data; }
    const std::string& GetStreamedPath() const { return m_StreamedPath; }
    uint32_t GetStreamedOffset() const { return m_StreamedOffset; }
    uint32_t GetStreamedSize() const { return m_StreamedSize; }
    void SetStreamedData(const std::string& path, uint32_t offset, uint32_t size);

private:
    struct StreamInstance
    {
        Audio::Sound sound;
        Audio::Channel channel;
    };

    bool IsStreamMode() const { return (GetKitMode() & Audio::kModeStream) != 0; }
    Audio::CreateSoundInfo FillCreateInfo();
    Audio::Sound CreateKitSound();
    Audio::Channel CreateSoftwareStreamChannel();
    template<class TransferFunction>
    void TransferAudioData(TransferFunction& transfer);

    int m_Frequency;
    int m_Type;
    int m_Format;
    int m_Channels;
    bool m_3D;
    bool m_UseHardware;
    int m_Bits;
    std::vector<uint8_t> m_AudioData;
    int m_Stream;
    uint32_t m_StreamedOffset;
    uint32_t m_StreamedSize;
    std::string m_StreamedPath;
    Audio::Sound m_Sound;
    std::vector<StreamInstance> m_StreamInstances;
};
