#pragma once
#include "Kits/Audio/AudioResult.h"

#include <cstdint>
#include <string>

namespace Audio
{
// What an output pulls its blocks from: the system's mixer.
class BlockSource
{
public:
    virtual ~BlockSource() = default;
    // Mixes the next block, blockLength frames of interleaved channels, into out.
    virtual void MixBlock(float* out) = 0;
};

struct OutputFormat
{
    int rate = 44100;
    int channels = 2;
    uint32_t blockLength = 1024;
};

// Where mixed blocks go. The system owns its output; it is chosen before the start.
class Output
{
public:
    virtual ~Output() = default;

    virtual int GetDriverCount() const = 0;
    virtual int GetDriverSpeakerMode(int driver) const = 0;
    // False, with the reason in error, when the output cannot start.
    virtual bool Start(BlockSource& source, const OutputFormat& format, std::string& error) = 0;
    // Returns once no block is being mixed for this output.
    virtual void Stop() = 0;
    // True once after the list of drivers changed.
    virtual bool TakeDeviceListChange() { return false; }
};
}
