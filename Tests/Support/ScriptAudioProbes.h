#pragma once
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Kits/Audio/AudioEncodedFixtures.h"

#include <vector>

// Internal calls of CorvidApiTests.AudioProbe: the audio manager on the kit's memory
// output at a chosen rate, clips written as WAV files in memory, and the rendered mix.
// Stop (also run when the engine is removed) frees the manager and the clips made here.
namespace ScriptAudioProbes
{
struct State
{
    AudioManager* manager = nullptr;
    std::vector<InstanceID> clips;
};

inline State& Current()
{
    static State state;
    return state;
}

inline void Stop()
{
    State& state = Current();
    for (InstanceID clip : state.clips)
    {
        if (Object* object = LookupInstanceMap(clip))
            DestroyObjectNow(object);
    }
    state.clips.clear();
    if (state.manager != nullptr)
    {
        DestroyObjectNow(state.manager);
        SetManagerByIndex(kManagerAudioManager, nullptr);
        state.manager = nullptr;
    }
    Audio::SetKitSettings(Audio::KitSettings());
}

// False when the kit did not start.
inline MonoBoolean Start(int outputRate)
{
    Stop();
    Audio::KitSettings settings = Audio::GetKitSettings();
    settings.output = Audio::OutputKind::Memory;
    settings.outputRate = outputRate;
    Audio::SetKitSettings(settings);
    State& state = Current();
    state.manager = static_cast<AudioManager*>(CreateObjectOfClass(kClassIDAudioManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerAudioManager, state.manager);
    state.manager->WakeUp(kWakeUpInactiveGameObject);
    return state.manager->GetSystem() != nullptr;
}

// A 2D clip of frames x channels samples of one value at the rate; no frames, no sound.
inline MonoObject* NewClip(float value, int frames, int channels, int rate)
{
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->SetName("Probe");
    clip->SetType(Audio::kSoundTypeWAV);
    clip->Set3D(false);
    if (frames > 0)
        clip->SetAudioData(AudioEncoded::Encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, channels, rate, std::vector<float>(size_t(frames) * channels, value)));
    clip->WakeUp(kWakeUpCreatedByCode);
    Current().clips.push_back(clip->GetInstanceID());
    return ObjectToScriptingObject(clip);
}

inline void Update()
{
    Current().manager->Update();
}

inline uint64_t Clock()
{
    return Current().manager->GetDSPClock();
}

inline int BlockLength()
{
    uint32_t length = 0;
    Current().manager->GetSystem()->GetDSPBufferSize(&length, nullptr);
    return int(length);
}

// The interleaved stereo frames of the next count blocks.
inline MonoArray* Render(int blocks)
{
    Audio::MemoryOutput& output = *static_cast<Audio::MemoryOutput*>(Current().manager->GetSystem()->GetOutput());
    output.ClearRendered();
    output.RenderBlocks(blocks);
    const std::vector<float>& rendered = output.GetRendered();
    MonoArray* samples = mono_array_new(mono_domain_get(), mono_get_single_class(), rendered.size());
    for (size_t i = 0; i < rendered.size(); ++i)
        mono_array_set(samples, float, i, rendered[i]);
    return samples;
}

inline void Install()
{
    RegisterInternalCall("CorvidApiTests.AudioProbe::Start", (const void*)&Start);
    RegisterInternalCall("CorvidApiTests.AudioProbe::Stop", (const void*)&Stop);
    RegisterInternalCall("CorvidApiTests.AudioProbe::NewClip", (const void*)&NewClip);
    RegisterInternalCall("CorvidApiTests.AudioProbe::Update", (const void*)&Update);
    RegisterInternalCall("CorvidApiTests.AudioProbe::Clock", (const void*)&Clock);
    RegisterInternalCall("CorvidApiTests.AudioProbe::BlockLength", (const void*)&BlockLength);
    RegisterInternalCall("CorvidApiTests.AudioProbe::Render", (const void*)&Render);
}
}
