// Sound bytes come from data files: every type and kind the kit makes from them must
// decode or refuse, and play, without faults.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"

namespace
{
// Each input is tried as an in-memory sound for every pairing of six types with three kinds, then
// as a user-fed float sound once per kind. A sound that CreateSound accepts goes to PlayAndRender,
// which plays it, renders and releases it. The system lives for one input, while these statics
// carry the bytes to ReadInput and are set again before each user sound.
const uint8_t* s_Data = nullptr;
size_t s_Size = 0;
size_t s_Read = 0;

// A user sound fed from the input.
int ReadInput(Audio::Sound*, void* data, uint32_t bytes)
{
    // Capped at what is left, so s_Read never passes s_Size: 100 bytes asked for 64 at a time give
    // 64, 36, then 0.
    const size_t n = std::min(size_t(bytes), s_Size - s_Read);
    std::memcpy(data, s_Data + s_Read, n);
    s_Read += n;
    // A short read still returns 0; only a call that copies nothing returns 1.
    return n == 0 ? 1 : 0;
}

void PlayAndRender(Audio::System* system, Audio::MemoryOutput* output, const Audio::Sound& sound)
{
    Audio::Channel channel;
    if (system->PlaySound(-1, sound, false, &channel) == Audio::kOK)
    {
        channel.SetFrequency(96000.0f);
        output->RenderBlocks(3);
    }
    uint32_t length = 0;
    sound.GetLength(&length, Audio::kTimeUnitMilliseconds);
    // Reached even when PlaySound refuses, so an accepted sound never outlives its turn.
    sound.Release();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Audio::KitSettings settings;
    // Set before the system is created, because the cast of GetOutput below relies on a memory
    // output.
    settings.output = Audio::OutputKind::Memory;
    Audio::SetKitSettings(settings);
    Audio::System* system = nullptr;
    Audio::System::Create(&system);
    system->SetDSPBufferSize(256, 2);
    system->Init(8, 0, nullptr);
    auto* output = static_cast<Audio::MemoryOutput*>(system->GetOutput());

    const int types[] = { Audio::kSoundTypeUnknown, Audio::kSoundTypeAIFF, Audio::kSoundTypeMPEG,
                          Audio::kSoundTypeRaw, Audio::kSoundTypeWAV, Audio::kSoundTypeAudioQueue };
    const uint32_t kinds[] = { 0, Audio::kModeStream, Audio::kModeCompressedSample };
    for (int type : types)
        for (uint32_t kind : kinds)
        {
            Audio::CreateSoundInfo info;
            info.length = uint32_t(size);
            info.suggestedSoundType = type;
            // Raw bytes take their record from the first byte.
            info.format = 1 + data[0] % 5;
            // Bits 3 to 5 give 1 to 8 channels: a first byte of 43 makes format 4 and 6 channels.
            info.channels = 1 + (data[0] >> 3) % 8;
            info.defaultFrequency = 44100;
            Audio::Sound sound;
            if (system->CreateSound(reinterpret_cast<const char*>(data), Audio::kModeOpenMemory | Audio::kModeLoopNormal | kind,
                                    &info, &sound) == Audio::kOK)
                PlayAndRender(system, output, sound);
        }

    for (uint32_t kind : kinds)
    {
        Audio::CreateSoundInfo info;
        info.format = Audio::kFormatFloat;
        info.channels = 1 + data[0] % 8;
        info.defaultFrequency = 44100;
        info.length = uint32_t(size);
        info.readCallback = &ReadInput;
        s_Data = data;
        s_Size = size;
        // Rewound for each kind, or the next sound would start where the last one stopped reading.
        s_Read = 0;
        Audio::Sound sound;
        if (system->CreateSound(nullptr, Audio::kModeOpenUser | kind, &info, &sound) == Audio::kOK)
            PlayAndRender(system, output, sound);
    }
    system->Release();
    Audio::SetKitSettings(Audio::KitSettings());
    return 0;
}
