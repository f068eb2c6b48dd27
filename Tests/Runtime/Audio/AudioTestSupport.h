#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>
#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioSystem.h"
#include "Kits/Audio/MemoryOutput.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioPlayLog.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"

// Frames x channels float samples as a WAV file, written by libsndfile in memory.
std::vector<uint8_t> EncodeWav(const std::vector<float>& samples, int channels, int rate = 44100, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT);
std::vector<uint8_t> EncodeConstantWav(float value, uint32_t frames, int channels = 1);

// The time and audio managers in their slots with the kit on its memory output; game
// objects with transforms, sources, listeners and clips made in code, all gone at the end.
class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The kit settings the manager starts with; StartManager applies them.
    Audio::KitSettings& Settings() { return m_Settings; }
    AudioManager& StartManager(void (*setUp)(AudioManager&) = nullptr);
    void DestroyManager();

    Corvid::GameObject& MakeObject(const char* name, const Vector3f& position = Vector3f::zero, Corvid::GameObject* parent = nullptr);
    void DestroyObject(Corvid::GameObject& gameObject);
    AudioSource& AddSource(Corvid::GameObject& gameObject, AudioClip* clip = nullptr, void (*setUp)(AudioSource&) = nullptr);
    AudioListener& AddListener(Corvid::GameObject& gameObject);
    // A clip of the bytes, woken as a clip made by code is.
    AudioClip& MakeClip(const char* name, const std::vector<uint8_t>& bytes, int type = Audio::kSoundTypeWAV, int loadMode = 0, bool is3D = false);
    void DestroyClip(AudioClip& clip);

    Audio::MemoryOutput& Output() { return *static_cast<Audio::MemoryOutput*>(m_Manager->GetSystem()->GetOutput()); }
    // Renders count blocks and answers the interleaved stereo frames.
    std::vector<float> Render(int blocks);
    uint32_t BlockLength();

    AudioManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    Audio::KitSettings m_Settings;
    std::vector<Corvid::GameObject*> m_Objects;
    std::vector<AudioClip*> m_Clips;
};
