/*
 * Closes out channels and gives sample sizes. EndChannel turns a live channel into an entry of the
 * run history, then cuts its ties to its unit, feed and sound before the slot can be taken again.
 */
#include "Kits/Audio/AudioObjects.h"

#include "Kits/Audio/ChannelFeed.h"

namespace Audio
{
void EndChannel(System* system, SystemState& state, uint32_t slot)
{
    ChannelState& channel = state.channels[slot];
    ChannelRun run;
    // A generator channel has no sound, so its run keeps the default handle.
    if (channel.unitSlot < 0)
        run.sound = Sound(ObjectHandle{ system, channel.soundSlot, state.sounds[channel.soundSlot].generation });
    run.heard = channel.heard;
    run.firstFrame = channel.firstFrame;
    run.lastFrame = channel.lastFrame;
    run.peakGain = channel.peakGain;
    if (state.runs.size() < kRecordedRuns)
    {
        state.runs.push_back(run);
    }
    else
    {
        // With 256 runs held, the oldest is overwritten and runStart moves to the next oldest,
        // wrapping from 255 to 0.
        state.runs[state.runStart] = run;
        state.runStart = (state.runStart + 1) % kRecordedRuns;
    }
    if (channel.unitSlot >= 0 && size_t(channel.unitSlot) < state.units.size())
        state.units[channel.unitSlot].generatorChannel = -1;
    if (channel.feed)
    {
        channel.feed->Retire();
        channel.feed.reset();
        SoundState& sound = state.sounds[channel.soundSlot];
        // A compressed sample has a feed but no streamChannel, so this test leaves its -1 alone.
        if (sound.streamChannel == int(slot))
            sound.streamChannel = -1;
    }
    channel.used = false;
}

int BytesPerSample(int format)
{
    switch (format)
    {
    case kFormatPCM8: return 1;
    case kFormatPCM16: return 2;
    case kFormatPCM24: return 3;
    case kFormatPCM32: return 4;
    case kFormatFloat: return 4;
    default: return 0;
    }
}
}
