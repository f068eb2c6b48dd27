#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Kits/Audio/AudioHandles.h"
#include "Runtime/BaseClasses/NamedObject.h"

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;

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

    // Script access to the samples as floats, at an offset in frames that wraps as the
    // kit's lock does; nothing is read or written outside the locked regions.
    void GetData(float* out, uint32_t frames, int32_t offset);
    void SetData(const float* in, uint32_t frames, int32_t offset);
    // A float clip fed by its managed object's reader, filled once or streamed.
    bool InitScriptClip(const char* name, int32_t length, int32_t channels, int32_t frequency, bool is3D, bool stream);
    bool IsMadeByScript() const { return m_MadeByScript; }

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
    struct SampleLock
    {
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0;
        uint32_t secondLength = 0;
    };

    int GetLockFormat() const;
    // Logs the kit's refusal.
    bool LockFrames(uint32_t frames, int32_t offset, uint32_t sampleBytes, SampleLock& lock);
    void PrepareScriptCallbacks();
    void ReleaseScriptCallbacks();
    // Null once the clip's wrapper is collected.
    MonoObject* GetScriptInstance() const;
    Audio::CreateSoundInfo FillScriptCreateInfo();
    static int OnPCMRead(Audio::Sound* sound, void* data, uint32_t bytes);
    static int OnPCMSetPosition(Audio::Sound* sound, int subsound, uint32_t position, uint32_t unit);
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
    bool m_MadeByScript;
    uint32_t m_ScriptSampleLength;
    bool m_ScriptStream;
    MonoDomain* m_ScriptDomain;
    // Weak, so the clip's own wrapper is not kept alive by the clip.
    uint32_t m_ScriptObjectHandle;
    MonoMethod* m_ReaderMethod;
    MonoMethod* m_SetPositionMethod;
};
