#pragma once
#include "Kits/Audio/AudioState.h"

#include <cstdint>
#include <vector>

namespace Audio
{
// Mixes blocks from a copy of the system's state. Snapshot and WriteBack run under the
// state lock; Mix runs without it, on the mixing thread, under the block lock.
class Mixer
{
public:
    void Configure(int outputChannels, uint32_t blockLength, size_t channelCount);
    // Copies what the next block needs; consumes pending positions.
    void Snapshot(System* system, SystemState& state);
    // Mixes one block starting at clock frame blockStart into out; true when a channel ended.
    bool Mix(float* out, uint64_t blockStart);
    // Positions and run figures go back to the state; ended channels are freed.
    void WriteBack(System* system, SystemState& state);

private:
    struct Voice
    {
        bool active = false;
        uint32_t generation = 0;
        bool first = true;
        bool ended = false;
        SampleBytes bytes;
        // Streams and compressed samples: frames come from the feed, by their index in
        // the order played, through a copy the size of a block's reads.
        std::shared_ptr<ChannelFeed> feed;
        std::vector<float> feedFrames;
        int format = kFormatPCM16;
        int channels = 1;
        uint32_t frames = 0;
        int unitSlot = -1;
        double position = 0.0;
        double step = 1.0;
        bool loop = false;
        bool paused = false;
        bool hasDelay = false;
        uint64_t startFrame = 0;
        uint32_t groupSlot = 0;
        bool monoPath = true;
        float target[8] = {};
        float previous[8] = {};
        bool heard = false;
        uint64_t firstFrame = 0;
        uint64_t lastFrame = 0;
        float peak = 0.0f;
    };
    struct GroupMix
    {
        bool used = false;
        int parentSlot = -1;
        float gain = 1.0f;
        std::vector<uint32_t> children;
        std::vector<uint32_t> units;
        std::vector<float> buffer;
    };
    struct UnitMix
    {
        bool bypass = true;
        DSPReadCallback read = nullptr;
        DSPState state;
    };

    void SnapshotGroups(System* system, SystemState& state);
    void SnapshotVoice(System* system, Voice& voice, ChannelState& channel, SystemState& state);
    void MixVoice(Voice& voice, uint64_t blockStart);
    template<class Adder>
    void MixFeed(Voice& voice, uint32_t begin, Adder& mix);
    void RunUnits(GroupMix& group);
    void MixGroup(uint32_t slot);

    int m_OutputChannels = 2;
    uint32_t m_BlockLength = 1024;
    std::vector<Voice> m_Voices;
    std::vector<GroupMix> m_Groups;
    std::vector<UnitMix> m_Units;
    uint32_t m_MasterGroup = 0;
    std::vector<float> m_Scratch;
};
}
