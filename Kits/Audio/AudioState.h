#pragma once
#include "Kits/Audio/AudioHandles.h"
#include "Kits/Audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The system's objects as the API sees them, guarded by the system's state lock.
// The mixer copies what a block needs from here at the block's start and writes its
// results back at its end.
namespace Audio
{
typedef std::shared_ptr<const std::vector<uint8_t>> SampleBytes;
class ChannelFeed;

struct SoundState
{
    bool used = false;
    uint32_t generation = 0;
    // Replaced, never changed in place, so a block keeps reading the bytes it started with.
    SampleBytes bytes;
    int type = kSoundTypeRaw;
    // How the bytes are stored; decoded sounds are stored as floats.
    int format = kFormatPCM16;
    // The format of the file a decoded sound came from, as GetFormat reports it.
    int fileFormat = kFormatPCM16;
    int channels = 1;
    int rate = 44100;
    uint32_t frames = 0;
    uint32_t mode = 0;
    void* userData = nullptr;
    // Streams and compressed samples: what GetMemoryInfo reports; bytes holds the
    // encoded bytes. The creation record: a user stream's reader, a raw sound's format.
    bool decodedPerChannel = false;
    uint32_t memoryBytes = 0;
    CreateSoundInfo record;
    // The one channel a stream plays on, or -1.
    int streamChannel = -1;
    bool locked = false;
    uint32_t lockOffset = 0;
    std::vector<uint8_t> lockCopy;
};

struct ChannelState
{
    bool used = false;
    uint32_t generation = 0;
    // Play order, for steals between equal priorities.
    uint64_t serial = 0;
    uint32_t soundSlot = 0;
    // The unit a generator channel plays, or -1.
    int unitSlot = -1;
    // Decoded frames of a stream or compressed sample.
    std::shared_ptr<ChannelFeed> feed;
    void* userData = nullptr;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    bool mute = false;
    bool paused = false;
    int priority = 128;
    uint32_t mode = 0;
    uint32_t groupSlot = 0;
    bool hasDelay = false;
    uint64_t startFrame = 0;
    bool positionPending = false;
    double pendingPosition = 0.0;
    double position = 0.0;

    Vector position3D;
    Vector velocity3D;
    Vector coneOrientation;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float dopplerLevel = 1.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;

    // 3D results, refreshed by the update and the setters that ask the rolloff callback.
    float distanceGain = 1.0f;
    float coneGain = 1.0f;
    float pan3D = 0.0f;
    float doppler = 1.0f;

    // Written back by the mixer.
    bool heard = false;
    uint64_t firstFrame = 0;
    uint64_t lastFrame = 0;
    float peakGain = 0.0f;
};

struct GroupState
{
    bool used = false;
    uint32_t generation = 0;
    std::string name;
    float volume = 1.0f;
    int parentSlot = -1;
    std::vector<uint32_t> unitSlots;
};

struct UnitState
{
    bool used = false;
    uint32_t generation = 0;
    DSPDescription description;
    // 0 for a unit made from a description.
    int type = 0;
    float parameters[kSFXReverbParameterCount] = {};
    bool bypass = false;
    int groupSlot = -1;
    int generatorChannel = -1;
};

struct ReverbState
{
    bool used = false;
    uint32_t generation = 0;
    bool active = false;
    Vector position;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    ReverbProperties properties;
};

struct ListenerState
{
    Vector position;
    Vector velocity;
    Vector forward{ 0.0f, 0.0f, 1.0f };
    Vector up{ 0.0f, 1.0f, 0.0f };
};

struct SystemState
{
    std::vector<SoundState> sounds;
    std::vector<ChannelState> channels;
    std::vector<GroupState> groups;
    std::vector<UnitState> units;
    std::vector<ReverbState> reverbs;
    uint32_t masterGroup = 0;
    ListenerState listener;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    uint64_t nextSerial = 1;
    int outputRate = 44100;
    int outputChannels = 2;
    uint32_t blockLength = 1024;
    // The last runs, oldest first once full; runStart is where the oldest sits.
    std::vector<ChannelRun> runs;
    size_t runStart = 0;
};

const size_t kRecordedRuns = 256;
}
