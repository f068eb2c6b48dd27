#pragma once
#include "Kits/Audio/PacedOutput.h"

namespace Audio
{
// Mixes on the clock and discards the blocks: the output taken when there is no driver.
class NoSoundOutput : public PacedOutput
{
public:
    int GetDriverCount() const override { return 0; }
    int GetDriverSpeakerMode(int driver) const override { return 2; }

protected:
    void Consume(const float* block, uint32_t frames) override {}
};
}
