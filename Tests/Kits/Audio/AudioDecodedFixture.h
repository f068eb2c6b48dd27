/*
 * Gives decoder tests a started system, a way to create a sound straight from encoded bytes, and a
 * way to read back what the sound stores so that it can be compared with a reference decode.
 */
#pragma once
#include "Tests/Kits/Audio/AudioEncodedFixtures.h"
#include "Tests/Kits/Audio/AudioKitFixture.h"

#include <string>
#include <unistd.h>

// A started system and sounds made from encoded bytes.
class AudioDecodedFixture : public AudioKitFixture
{
protected:
    void SetUp() override { Start(); }

    Audio::Result Create(const std::vector<uint8_t>& bytes, int type, Audio::Sound* sound,
                         uint32_t mode = Audio::kModeOpenMemory | Audio::kMode2D | Audio::kModeLoopOff)
    {
        Audio::CreateSoundInfo info;
        // In memory mode the name argument is the data pointer, so the byte count has to travel in
        // the info record.
        info.length = uint32_t(bytes.size());
        info.suggestedSoundType = type;
        return system->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, sound);
    }

    // The sample's stored floats, through a lock.
    static std::vector<float> Samples(const Audio::Sound& sound)
    {
        uint32_t bytes = 0;
        sound.GetLength(&bytes, Audio::kTimeUnitBytes);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstLength = 0, secondLength = 0;
        if (sound.Lock(0, bytes, &first, &second, &firstLength, &secondLength) != Audio::kOK)
            return {};
        // The lock covers the sound from its start to its end, so the first part is taken as the
        // whole. Lengths are in bytes, at four to a float.
        std::vector<float> out(firstLength / 4);
        std::memcpy(out.data(), first, firstLength);
        sound.Unlock(first, second, firstLength, secondLength);
        return out;
    }

    std::string TempPath(const char* name)
    {
        // The process id keeps test processes that run at the same time from sharing a file.
        return std::string(testing::TempDir()) + "/audio_" + std::to_string(getpid()) + "_" + name;
    }
};

