/*
 * Builds and clears away the small world the audio tests run in: encoded sound data, the time and
 * audio managers, game objects, components and clips. SetUp only prepares the settings and the
 * time manager, so a test can still change the settings until StartManager applies them. Rendering
 * and block length are read through the audio manager and need it started. Objects and clips made
 * here are listed in the fixture, which destroys them in TearDown.
 */
#include "AudioTestSupport.h"
#include <algorithm>
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Kits/Audio/AudioEncodedFixtures.h"
#include "Tests/Support/AudioObjects.h"
#include "Tests/Support/DynamicsTestEnvironment.h"

namespace
{
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new DynamicsTestEnvironment(&RegisterAudioClasses));
}

std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate, int format)
{
    return AudioEncoded::Encode(format, channels, rate, samples);
}

std::vector<uint8_t> EncodeConstantWav(float value, uint32_t frames, int channels)
{
    // The frame count is widened first so that the product with the channels is worked out in
    // size_t.
    return EncodeWav(std::vector<float>(size_t(frames) * channels, value), channels);
}

void AudioTest::SetUp()
{
    // A copy of the kit's current settings with only the output changed; the kit does not see it
    // until StartManager.
    m_Settings = Audio::GetKitSettings();
    m_Settings.output = Audio::OutputKind::Memory;
    m_Time = static_cast<TimeManager*>(CreateObjectOfClass(kClassIDTimeManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    SetManagerByIndex(kManagerTimeManager, m_Time);
    AudioPlayLog::Clear();
}

AudioManager& AudioTest::StartManager(void (*setUp)(AudioManager&))
{
    Audio::SetKitSettings(m_Settings);
    m_Manager = static_cast<AudioManager*>(CreateObjectOfClass(kClassIDAudioManager, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // The callback runs before the manager is in its slot and woken, so whatever it sets is in
    // place when WakeUp runs.
    if (setUp != nullptr)
        setUp(*m_Manager);
    SetManagerByIndex(kManagerAudioManager, m_Manager);
    m_Manager->WakeUp(kWakeUpInactiveGameObject);
    return *m_Manager;
}

void AudioTest::DestroyManager()
{
    // Lets TearDown call this even if a test never started the manager or has destroyed it
    // already.
    if (m_Manager == nullptr)
        return;
    // The slot is cleared after the destruction, so code that runs during it can still find the
    // manager by index.
    DestroyObjectNow(m_Manager);
    SetManagerByIndex(kManagerAudioManager, nullptr);
    m_Manager = nullptr;
}

void AudioTest::TearDown()
{
    // Newest first, so children made after their parents go before them. Objects go before clips
    // and clips before the manager, so no source outlives its clip and no clip the manager.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyDynamicsObject(*it);
    m_Objects.clear();
    for (AudioClip* clip : m_Clips)
        DestroyObjectNow(clip);
    m_Clips.clear();
    DestroyManager();
    SetManagerByIndex(kManagerTimeManager, nullptr);
    DestroyObjectNow(m_Time);
    // SetUp copies the kit's settings, so without this reset one test's changes would leak into
    // the next.
    Audio::SetKitSettings(Audio::KitSettings());
    Audio::ClearOperationFailures();
    AudioPlayLog::Clear();
}

Corvid::GameObject& AudioTest::MakeObject(const char* name, const Vector3f& position, Corvid::GameObject* parent)
{
    Corvid::GameObject* gameObject = static_cast<Corvid::GameObject*>(CreateObjectOfClass(kClassIDGameObject, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    Transform* transform = static_cast<Transform*>(CreateObjectOfClass(kClassIDTransform, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    transform->ResetToDefaults();
    gameObject->AttachComponent(*transform);
    if (parent != nullptr)
        transform->SetParent(parent->QueryComponent<Transform>());
    // Set after the parent, so that joining the parent cannot alter the position asked for.
    transform->SetPosition(position);
    gameObject->MakeActive();
    m_Objects.push_back(gameObject);
    return *gameObject;
}

void AudioTest::DestroyObject(Corvid::GameObject& gameObject)
{
    // The object must have come from MakeObject. It leaves the list first, or TearDown would
    // destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &gameObject));
    DestroyDynamicsObject(&gameObject);
}

AudioSource& AudioTest::AddSource(Corvid::GameObject& gameObject, AudioClip* clip, void (*setUp)(AudioSource&))
{
    AudioSource* source = static_cast<AudioSource*>(CreateObjectOfClass(kClassIDAudioSource, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    // Everything is set before the attach because the object is already active. With play on awake
    // off the source waits for Play, unless the callback turns it on again.
    source->SetPlayOnAwake(false);
    source->SetAudioClip(clip);
    if (setUp != nullptr)
        setUp(*source);
    gameObject.AttachComponent(*source);
    return *source;
}

AudioListener& AudioTest::AddListener(Corvid::GameObject& gameObject)
{
    AudioListener* listener = static_cast<AudioListener*>(CreateObjectOfClass(kClassIDAudioListener, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject.AttachComponent(*listener);
    return *listener;
}

AudioClip& AudioTest::MakeClip(const char* name, const std::vector<uint8_t>& bytes, int type, int loadMode, bool is3D)
{
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectOfClass(kClassIDAudioClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    clip->SetName(name);
    clip->SetType(type);
    clip->SetLoadMode(loadMode);
    clip->Set3D(is3D);
    clip->SetAudioData(bytes);
    // Waking comes last, once the type, load mode and bytes are all set.
    clip->WakeUp(kWakeUpCreatedByCode);
    m_Clips.push_back(clip);
    return *clip;
}

void AudioTest::DestroyClip(AudioClip& clip)
{
    m_Clips.erase(std::find(m_Clips.begin(), m_Clips.end(), &clip));
    DestroyObjectNow(&clip);
}

std::vector<float> AudioTest::Render(int blocks)
{
    // Drops earlier output, so the result holds only these blocks; channels play on from where
    // they were.
    Output().ClearRendered();
    Output().RenderBlocks(blocks);
    return Output().GetRendered();
}

uint32_t AudioTest::BlockLength()
{
    uint32_t length = 0;
    // The length counts frames, so a rendered stereo block holds twice as many floats.
    m_Manager->GetSystem()->GetDSPBufferSize(&length, nullptr);
    return length;
}
