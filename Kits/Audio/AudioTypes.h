#pragma once
#include <cstdint>

namespace Audio
{
class System;
class Sound;
class Channel;

// The engine's space: x right, y up, z forward.
struct Vector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Mode bits of sounds and channels.
enum ModeBits : uint32_t
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeSoftware = 0x40,
    kModeStream = 0x80,
    kModeCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeMPEGSearch = 0x8000,
    kModeCustomRolloff = 0x04000000
};

enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeAIFF = 2,
    kSoundTypeMPEG = 13,
    kSoundTypeRaw = 16,
    kSoundTypeUser = 19,
    kSoundTypeWAV = 20,
    kSoundTypeAudioQueue = 24
};

enum SampleFormat : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatFloat = 5
};

enum SpeakerMode : int
{
    kSpeakerRaw = 0,
    kSpeakerMono = 1,
    kSpeakerStereo = 2,
    kSpeakerQuad = 3,
    kSpeakerSurround = 4,
    kSpeaker5Point1 = 5,
    kSpeaker7Point1 = 6,
    kSpeakerMatrixStereo = 7
};

enum TimeUnit : uint32_t
{
    kTimeUnitMilliseconds = 1,
    kTimeUnitPCM = 2,
    kTimeUnitBytes = 8
};

enum DelayType : int
{
    // Start at a value of the DSP clock.
    kDelayDSPClockStart = 1
};

enum OutputType : int
{
    kOutputNoSound = 2
};

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0
};

// The output channels of a speaker mode; 0 for an unknown mode.
int GetSpeakerModeChannels(int speakerMode);

typedef int (*SoundReadCallback)(Sound* sound, void* data, uint32_t bytes);
typedef int (*SoundSetPositionCallback)(Sound* sound, int subsound, uint32_t position, uint32_t unit);

// What a sound is made from. Fields a kind does not need stay zero.
struct CreateSoundInfo
{
    // Bytes of the data (open memory) or of the sound (user sounds).
    uint32_t length = 0;
    // Where the sound starts inside the data.
    uint32_t fileOffset = 0;
    int channels = 0;
    int defaultFrequency = 0;
    int format = kFormatNone;
    int suggestedSoundType = kSoundTypeUnknown;
    SoundReadCallback readCallback = nullptr;
    SoundSetPositionCallback setPositionCallback = nullptr;
    void* userData = nullptr;
    // 0 hardware decoder first, 1 software only.
    int audioQueuePolicy = 0;
};

// The 3D reverb's property record: 80 bytes, in this order. Levels in mB, times in seconds.
struct ReverbProperties
{
    int32_t instance = 0;
    int32_t environment = -1;
    float environmentDiffusion = 1.0f;
    int32_t room = -10000;
    int32_t roomHF = -10000;
    int32_t roomLF = 0;
    float decayTime = 1.0f;
    float decayHFRatio = 1.0f;
    float decayLFRatio = 1.0f;
    int32_t reflections = -2602;
    float reflectionsDelay = 0.007f;
    int32_t reverb = 200;
    float reverbDelay = 0.011f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float diffusion = 0.0f;
    float density = 0.0f;
    uint32_t flags = 0x33F;
};
static_assert(sizeof(ReverbProperties) == 80, "the reverb record is 80 bytes");

// The one unit type made by number: the room reverb, with 14 parameters. Nothing here
// renders it: it keeps its parameters and passes the audio through.
const int kDSPTypeSFXReverb = 17;
const int kSFXReverbParameterCount = 14;

// The extra record of System::Init on this platform: kept, but nothing here uses it.
struct InitRecord
{
    int32_t sessionCategory = 0;
    bool forceSpeakerOutput = false;
    bool mixWithOthers = true;
};

typedef int (*SystemCallback)(System* system, int type, void* data1, void* data2);
// The gain of a 3D channel with the custom-rolloff bit at a distance from listener 0.
typedef float (*RolloffCallback)(Channel* channel, float distance);
}
