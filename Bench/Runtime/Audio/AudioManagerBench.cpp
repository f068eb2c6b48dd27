/*
 * Times the audio manager's per-frame update for 100 looping sources against PlainUpdate, which
 * issues the same listener and channel calls by hand. Both sides run in each iteration, on the
 * same system, transforms, sources and channels, so the ratio of their summed times shows what the
 * manager's own bookkeeping costs. The setup order matters: the class registration, the kit
 * settings and the time manager come before the audio manager, and the clip is loaded before any
 * source plays it. The manager slots and kit settings are global, so the benchmark clears or
 * resets them when it ends.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Runtime/Audio/AudioRolloff.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Support/AudioObjects.h"
#include "Tests/Support/DynamicsObjects.h"

// The manager's per-frame update of 100 playing 3D sources on custom curves, against a
// loop making the same transform reads, curve evaluations and kit calls, and the same
// kit update, without the manager's lists and checks.
namespace
{
// The sources fill a 10 by 10 grid, so the position formula below relies on this count.
const int kSources = 100;

// Serves the listener as well as the sources. The object comes back already active, so a component
// attached afterwards joins an active object. The caller owns it and must destroy it.
Corvid::GameObject* MakeSpeaker(const Vector3f& position)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    transform->SetPosition(position);
    gameObject->MakeActive();
    return gameObject;
}

void SetTwoKeys(AnimationCurve& curve, float first, float last)
{
    // The keys sit at 0 and 1 because the curves are evaluated at distance over maximum distance,
    // clamped to that range.
    const Keyframe keys[] = {Keyframe(0.0F, first), Keyframe(1.0F, last)};
    curve.SetKeys(keys, 2);
}

Audio::Vector ToKit(const Vector3f& v)
{
    return Audio::Vector{v.x, v.y, v.z};
}

// What the manager's update does for the listener and each source, done directly.
void PlainUpdate(Audio::System& system, Transform& ear, Vector3f& earPrevious, std::vector<AudioSource*>& sources, std::vector<Vector3f>& previous)
{
    // Read once per pass, so the listener and all sources turn movement into velocity with the
    // same factor.
    const float inverseDelta = GetAudioInverseDeltaTime();
    const Vector3f earPosition = ear.GetPosition();
    const Quaternionf earRotation = ear.GetRotation();
    const Audio::Vector position = ToKit(earPosition);
    // Velocity is the move since the last pass, so earPrevious may only be overwritten after this
    // line.
    const Audio::Vector velocity = ToKit((earPosition - earPrevious) * inverseDelta);
    const Audio::Vector forward = ToKit(NormalizeOrZero(RotateVectorByQuat(earRotation, Vector3f(0.0F, 0.0F, 1.0F))));
    const Audio::Vector up = ToKit(NormalizeOrZero(RotateVectorByQuat(earRotation, Vector3f(0.0F, 1.0F, 0.0F))));
    system.Set3DListenerAttributes(0, &position, &velocity, &forward, &up);
    earPrevious = earPosition;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        AudioSource& source = *sources[i];
        // The transform is looked up again for each source in each pass, so the loop pays for that
        // lookup too.
        const Transform& transform = *source.GetGameObject().QueryComponent<Transform>();
        const Vector3f p = transform.GetPosition();
        const Audio::Channel& channel = source.GetMainChannel();
        channel.Set3DConeOrientation(ToKit(NormalizeOrZero(RotateVectorByQuat(transform.GetRotation(), Vector3f(0.0F, 0.0F, 1.0F)))));
        const Audio::Vector kitPosition = ToKit(p);
        // The previous positions start at zero, so the first pass sees each source move from the
        // origin to its place. Nothing moves after that, and the difference is zero.
        const Audio::Vector kitVelocity = ToKit((p - previous[i]) * inverseDelta);
        channel.Set3DAttributes(&kitPosition, &kitVelocity);
        // The listener sits at the origin, so source 0 at (-15, 0, 1) is about 15.03 away. With a
        // maximum distance of 100, t is about 0.15.
        const float t = std::clamp(Magnitude(p - earPosition) / source.GetMaxDistance(), 0.0F, 1.0F);
        channel.Set3DPanLevel(source.GetPanLevelCurve().Evaluate(t));
        // The curve holds a fraction of a full circle and the kit takes degrees: the 0.5 at
        // distance zero becomes 180.
        channel.Set3DSpread(source.GetSpreadCurve().Evaluate(t) * 360.0F);
        previous[i] = p;
    }
    // Runs once, after all channels have their new values, as one frame does.
    system.Update();
}
}

static void BM_AudioManagerUpdateHundredSources(benchmark::State& state)
{
    // The library may call this function several times while it settles on an iteration count, and
    // the static keeps the registration to one run.
    static bool registered = [] {
        RegisterDynamicsClasses(&RegisterAudioClasses);
        return true;
    }();
    (void)registered;
    // Starts from the current settings and changes only the output. This comes before the manager
    // is created and woken, so it starts up with memory output.
    Audio::KitSettings settings = Audio::GetKitSettings();
    settings.output = Audio::OutputKind::Memory;
    Audio::SetKitSettings(settings);
    TimeManager* time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerTimeManager, time);
    AudioManager* manager = static_cast<AudioManager*>(CreateObjectOfClass(kClassIDAudioManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerAudioManager, manager);
    manager->WakeUp(kWakeUpInactiveGameObject);

    // One second of a constant level at 44100 samples per second. The sources loop it, so they
    // don't run out during the measurement.
    std::vector<float> samples(44100, 0.25F);
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->SetType(Audio::kSoundTypeWAV);
    {
        // A small WAV header over float samples.
        std::vector<uint8_t> wav(44);
        // 44100 samples of 4 bytes make 176400 bytes. The RIFF size below adds the 36 header bytes
        // that follow its own field, giving 176436.
        const uint32_t dataBytes = uint32_t(samples.size() * 4);
        auto put32 = [&](size_t at, uint32_t v) { memcpy(&wav[at], &v, 4); };
        auto put16 = [&](size_t at, uint16_t v) { memcpy(&wav[at], &v, 2); };
        memcpy(&wav[0], "RIFF", 4);
        put32(4, 36 + dataBytes);
        memcpy(&wav[8], "WAVEfmt ", 8);
        put32(16, 16);
        // Format 3 is IEEE float, followed by one channel. The later fields must agree with it: 4
        // bytes per frame, 32 bits per sample and 44100 * 4 bytes per second.
        put16(20, 3);
        put16(22, 1);
        put32(24, 44100);
        put32(28, 44100 * 4);
        put16(32, 4);
        put16(34, 32);
        memcpy(&wav[36], "data", 4);
        put32(40, dataBytes);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
        wav.insert(wav.end(), bytes, bytes + dataBytes);
        clip->SetAudioData(wav);
    }
    clip->WakeUp(kWakeUpCreatedByCode);

    Corvid::GameObject* ear = MakeSpeaker(Vector3f::zero);
    AudioListener* listener = static_cast<AudioListener*>(CreateObjectOfClass(kClassIDAudioListener, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    ear->AttachComponent(*listener);
    std::vector<Corvid::GameObject*> speakers;
    std::vector<AudioSource*> sources;
    for (int i = 0; i < kSources; ++i)
    {
        // A grid with a spacing of 3: x runs from -15 to 12 and z from 1 to 28. Source 37 lands at
        // (6, 0, 10). All lie well within the maximum distance of 100, so t stays below 1.
        speakers.push_back(MakeSpeaker(Vector3f(float(i % 10) * 3.0F - 15.0F, 0.0F, float(i / 10) * 3.0F + 1.0F)));
        AudioSource* source = static_cast<AudioSource*>(CreateObjectOfClass(kClassIDAudioSource, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        // Playback starts with the explicit Play call below, once the clip, loop, rolloff and
        // curves are set and the source is attached.
        source->SetPlayOnAwake(false);
        source->SetAudioClip(clip);
        source->SetLoop(true);
        source->SetRolloffMode(AudioSource::kRolloffCustom);
        source->SetMaxDistance(100.0F);
        SetTwoKeys(source->GetPanLevelCurve(), 0.2F, 1.0F);
        SetTwoKeys(source->GetSpreadCurve(), 0.5F, 0.0F);
        speakers.back()->AttachComponent(*source);
        source->Play(0);
        sources.push_back(source);
    }
    // One update before the check and the timing. If the clip had the wrong length or a source
    // were silent, the two sides would not do the work being compared.
    manager->Update();
    if (clip->GetSampleCount() != samples.size() || manager->GetPlayingSources().Count() != kSources)
        state.SkipWithError("the sources do not play");

    // The loop drives the manager's own system, so both sides write to the same channels.
    Audio::System& system = *manager->GetSystem();
    Transform& earTransform = *ear->QueryComponent<Transform>();
    Vector3f earPrevious = Vector3f::zero;
    std::vector<Vector3f> previous(kSources, Vector3f::zero);
    double managerSeconds = 0.0;
    double loopSeconds = 0.0;
    uint64_t updates = 0;
    for (auto _ : state)
    {
        // The two sides take turns within each iteration, so load on the machine falls on both.
        loopSeconds += SecondsOnce([&] { PlainUpdate(system, earTransform, earPrevious, sources, previous); });
        managerSeconds += SecondsOnce([&] { manager->Update(); });
        ++updates;
    }
    // The counters are averages over all updates, not best times: 0.05 s over 1000 updates gives
    // 50 microseconds.
    state.counters["manager_us_per_update"] = managerSeconds / double(updates) * 1e6;
    state.counters["loop_us_per_update"] = loopSeconds / double(updates) * 1e6;
    state.counters["x_loop"] = managerSeconds / loopSeconds;

    // The speakers go first, while the clip their sources play and the manager still exist.
    for (Corvid::GameObject* speaker : speakers)
        DestroyDynamicsObject(speaker);
    DestroyDynamicsObject(ear);
    DestroyObjectNow(clip);
    DestroyObjectNow(manager);
    SetManagerByIndex(kManagerAudioManager, nullptr);
    SetManagerByIndex(kManagerTimeManager, nullptr);
    DestroyObjectNow(time);
    // Puts back default-constructed settings, so memory output does not carry over to later
    // benchmarks.
    Audio::SetKitSettings(Audio::KitSettings());
}
// The library's own time covers both sides together, so the counters are the figures to compare.
BENCHMARK(BM_AudioManagerUpdateHundredSources)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
