/*
 * Binds the audio script calls to native clips, sources and the listener volume. Each binding
 * turns the managed wrapper into its native object, converts the arguments and forwards the call;
 * most raise a script exception when the object is gone. The register functions at the end tie the
 * script-side names to these functions and must run before scripts make the calls. Sample data
 * passes directly between managed float arrays and the clip, counted in whole frames.
 */
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingUtility.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <limits>

// Scripts play sources, set their clip and volume, the listener's volume, and read clips.
namespace
{
    // Script delays count samples at this rate whatever the output runs at.
    const double kScriptDelayRate = 44100.0;

    // For callers that accept a missing clip; the bindings that need one use
    // ScriptingWrapperToObjectOrRaise instead.
    AudioClip* ClipOrNull(MonoObject* wrapper)
    {
        return static_cast<AudioClip*>(ScriptingWrapperToObject(wrapper, kClassIDAudioClip));
    }

    int OutputRate()
    {
        // Without a manager the rate is 0, which makes ToOutputSamples return 0, so the delay
        // vanishes.
        const AudioManager* manager = GetAudioManagerInstance();
        return manager != nullptr ? manager->GetOutputRate() : 0;
    }

    // 2^64 and beyond saturate, so a huge delay stays a late start instead of wrapping.
    uint64_t ToOutputSamples(uint64_t delay)
    {
        // The fraction is cut off: at an output rate of 22050 a delay of 3 becomes 1.5 and then 1,
        // while at 88200 a delay of 1000 becomes 2000.
        const double samples = double(delay) * (OutputRate() / kScriptDelayRate);
        // Must come before the cast, because converting a double of 2^64 or more to uint64_t is
        // undefined. The negated test would also catch a value that is not a number.
        if (!(samples < 18446744073709551616.0))
            return std::numeric_limits<uint64_t>::max();
        return uint64_t(samples);
    }

    float AudioClip_get_length(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<AudioClip>(self).GetLength(); }
    // Narrowed to int, the type this binding returns to the script.
    int AudioClip_get_samples(MonoObject* self) { return int(ScriptingWrapperToObjectOrRaise<AudioClip>(self).GetSampleCount()); }
    int AudioClip_get_channels(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<AudioClip>(self).GetChannels(); }
    int AudioClip_get_frequency(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<AudioClip>(self).GetFrequency(); }
    MonoBoolean AudioClip_get_isReadyToPlay(MonoObject* self) { return ScriptingWrapperToObjectOrRaise<AudioClip>(self).IsReadyToPlay(); }

    // A null array, or a clip of no channels, has no frames to move.
    uint32_t ArrayFrames(MonoArray* data, const AudioClip& clip)
    {
        // The channel test also keeps the division below from dividing by zero.
        if (data == nullptr || clip.GetChannels() <= 0)
            return 0;
        // Array length counts single floats, so it is divided by the channels. Ten floats for a
        // clip of 4 channels make 2 frames, and the last 2 floats are left out.
        return uint32_t(GetScriptingArrayLength(data) / uint32_t(clip.GetChannels()));
    }

    void AudioClip_GetData(MonoObject* self, MonoArray* data, int offsetSamples)
    {
        AudioClip& clip = ScriptingWrapperToObjectOrRaise<AudioClip>(self);
        const uint32_t frames = ArrayFrames(data, clip);
        // Zero frames covers a null array as well as one shorter than a frame, so no element
        // address is taken from null. The clip writes straight into the managed array.
        if (frames > 0)
            clip.GetData(mono_array_addr(data, float, 0), frames, offsetSamples);
    }

    void AudioClip_SetData(MonoObject* self, MonoArray* data, int offsetSamples)
    {
        AudioClip& clip = ScriptingWrapperToObjectOrRaise<AudioClip>(self);
        const uint32_t frames = ArrayFrames(data, clip);
        // Same guard as in AudioClip_GetData, with the clip reading from the array.
        if (frames > 0)
            clip.SetData(mono_array_addr(data, float, 0), frames, offsetSamples);
    }

    // The registry hands out the new instance ID; the clip has no sound until it is set up.
    MonoObject* AudioClip_Construct_Internal()
    {
        Object* created = CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal);
        // The script receives null here and no exception is raised.
        if (created == nullptr)
            return nullptr;
        // Defaults are set before the wake-up, so WakeUp sees an initialised clip; the wrapper is
        // made last.
        created->ResetToDefaults();
        created->WakeUp(kWakeUpCreatedByCode);
        return ObjectToScriptingObject(created);
    }

    void AudioClip_Init_Internal(MonoObject* self, MonoString* name, int lengthSamples, int channels, int frequency, MonoBoolean is3D, MonoBoolean stream)
    {
        // Held in a local so that the pointer from c_str stays valid for the whole InitScriptClip
        // call.
        const std::string clipName = ScriptingStringToCpp(name);
        ScriptingWrapperToObjectOrRaise<AudioClip>(self).InitScriptClip(clipName.c_str(), lengthSamples, channels, frequency, is3D != 0, stream != 0);
    }

    // Left as it was for a value that is not a number or infinite; otherwise unclamped.
    void AudioListener_set_volume(float volume)
    {
        AudioManager* manager = GetAudioManagerInstance();
        // Without a manager the volume is dropped, not remembered for later.
        if (manager != nullptr && std::isfinite(volume))
            manager->SetListenerVolume(volume);
    }

    void AudioSource_Play(MonoObject* self, uint64_t delay)
    {
        // The source receives output samples, not the script's 44100 Hz count.
        const uint64_t outputDelay = ToOutputSamples(delay);
        ScriptingWrapperToObjectOrRaise<AudioSource>(self).Play(outputDelay);
    }

    void AudioSource_INTERNAL_CALL_Stop(MonoObject* self) { ScriptingWrapperToObjectOrRaise<AudioSource>(self).Stop(); }
    void AudioSource_INTERNAL_CALL_Pause(MonoObject* self) { ScriptingWrapperToObjectOrRaise<AudioSource>(self).Pause(); }

    // Without a live clip, or with a scale that is not a finite number, nothing plays.
    void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clipWrapper, float volumeScale)
    {
        AudioClip* clip = ClipOrNull(clipWrapper);
        // Tested before the source is looked up, so a missing clip returns quietly even when the
        // source is gone too.
        if (clip == nullptr || !std::isfinite(volumeScale))
            return;
        ScriptingWrapperToObjectOrRaise<AudioSource>(self).PlayOneShot(*clip, volumeScale);
    }

    // Unlike in PlayOneShot, a missing clip is passed on as null and not ignored.
    void AudioSource_set_clip(MonoObject* self, MonoObject* clip) { ScriptingWrapperToObjectOrRaise<AudioSource>(self).SetAudioClip(ClipOrNull(clip)); }
    void AudioSource_set_volume(MonoObject* self, float volume) { ScriptingWrapperToObjectOrRaise<AudioSource>(self).SetVolume(volume); }
}

// The cast to a plain pointer hides each function's signature from the compiler. A changed
// parameter or return type therefore has to be matched by hand in the managed declaration, and so
// does a changed name string.
void RegisterAudioClipBindings()
{
    RegisterInternalCall("CorvidEngine.AudioClip::get_length", (const void*)&AudioClip_get_length);
    RegisterInternalCall("CorvidEngine.AudioClip::get_samples", (const void*)&AudioClip_get_samples);
    RegisterInternalCall("CorvidEngine.AudioClip::get_channels", (const void*)&AudioClip_get_channels);
    RegisterInternalCall("CorvidEngine.AudioClip::get_frequency", (const void*)&AudioClip_get_frequency);
    RegisterInternalCall("CorvidEngine.AudioClip::get_isReadyToPlay", (const void*)&AudioClip_get_isReadyToPlay);
    RegisterInternalCall("CorvidEngine.AudioClip::GetData", (const void*)&AudioClip_GetData);
    RegisterInternalCall("CorvidEngine.AudioClip::SetData", (const void*)&AudioClip_SetData);
    RegisterInternalCall("CorvidEngine.AudioClip::Construct_Internal", (const void*)&AudioClip_Construct_Internal);
    RegisterInternalCall("CorvidEngine.AudioClip::Init_Internal", (const void*)&AudioClip_Init_Internal);
}

// Only the setter is bound here, and it is static on the script side, so it takes no wrapper.
void RegisterAudioListenerBindings()
{
    RegisterInternalCall("CorvidEngine.AudioListener::set_volume", (const void*)&AudioListener_set_volume);
}

void RegisterAudioSourceBindings()
{
    RegisterInternalCall("CorvidEngine.AudioSource::Play", (const void*)&AudioSource_Play);
    // The INTERNAL_CALL_ prefix is part of the name being bound and has to stay in the string.
    RegisterInternalCall("CorvidEngine.AudioSource::INTERNAL_CALL_Stop", (const void*)&AudioSource_INTERNAL_CALL_Stop);
    RegisterInternalCall("CorvidEngine.AudioSource::INTERNAL_CALL_Pause", (const void*)&AudioSource_INTERNAL_CALL_Pause);
    RegisterInternalCall("CorvidEngine.AudioSource::PlayOneShot", (const void*)&AudioSource_PlayOneShot);
    RegisterInternalCall("CorvidEngine.AudioSource::set_clip", (const void*)&AudioSource_set_clip);
    RegisterInternalCall("CorvidEngine.AudioSource::set_volume", (const void*)&AudioSource_set_volume);
}
