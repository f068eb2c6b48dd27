/*
 * Renders the system's channels into blocks of interleaved float samples. Snapshot copies
 * channels, groups and units into the mixer's own arrays, Mix works from those copies, and
 * WriteBack returns positions and run figures to the channels, so the three run in that order for
 * a block. Within Mix, voices add into their group's buffer first, then the groups are summed from
 * the leaves up to the master, with units run on the way. Voice and channel share an index, and
 * the generation tells whether the slot still holds the same channel. Configure comes before all
 * of them, since it sizes the voices and the scratch space.
 */
#include "Kits/Audio/AudioMixer.h"

#include "Kits/Audio/AudioLaws.h"
#include "Kits/Audio/AudioObjects.h"
#include "Kits/Audio/ChannelFeed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Audio
{
namespace
{
    // The index counts single samples, not frames or bytes. Integer formats are divided by the
    // size of their negative range, so the lowest value becomes exactly -1.
    template<int Format>
    inline float ReadSample(const uint8_t* data, size_t index);

    template<>
    inline float ReadSample<kFormatPCM8>(const uint8_t* data, size_t index)
    {
        return float(int8_t(data[index])) * (1.0f / 128.0f);
    }
    template<>
    inline float ReadSample<kFormatPCM16>(const uint8_t* data, size_t index)
    {
        // Copied through memcpy because the bytes need not be aligned for a 16-bit read.
        int16_t value;
        std::memcpy(&value, data + index * 2, 2);
        return float(value) * (1.0f / 32768.0f);
    }
    template<>
    inline float ReadSample<kFormatPCM24>(const uint8_t* data, size_t index)
    {
        const uint8_t* bytes = data + index * 3;
        // The bytes, lowest first, go into the top 24 bits so that the shift back down extends the
        // sign: FF FF FF becomes FFFFFF00 and then -1.
        const int32_t value = int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24) >> 8;
        return float(value) * (1.0f / 8388608.0f);
    }
    template<>
    inline float ReadSample<kFormatPCM32>(const uint8_t* data, size_t index)
    {
        int32_t value;
        std::memcpy(&value, data + index * 4, 4);
        return float(double(value) * (1.0 / 2147483648.0));
    }
    template<>
    inline float ReadSample<kFormatFloat>(const uint8_t* data, size_t index)
    {
        float value;
        std::memcpy(&value, data + index * 4, 4);
        return value;
    }

    // Frames from pos on, at most maxRun, whose read position has a stored frame after it.
    uint32_t SafeRun(double pos, double step, double lastSafe, uint32_t maxRun)
    {
        // Written as a negated test so that a NaN position also gives 0. A sound of one frame has
        // lastSafe 0 and so never gets a run.
        if (!(pos >= 0.0 && pos < lastSafe))
            return 0;
        uint32_t run = maxRun;
        if (step > 0.0)
        {
            // From 0 with step 1.5 and lastSafe 4 this is ceil(2.67) = 3: positions 0, 1.5 and 3
            // qualify and 4.5 does not.
            const double count = std::ceil((lastSafe - pos) / step);
            // Compared as doubles first, since a tiny step can give a count too large to convert
            // to uint32_t.
            if (count < double(maxRun))
                run = uint32_t(count);
            // The division may round to one frame too many, so the last position is tested with
            // the same expression the mixing loop uses.
            while (run > 0 && pos + double(run - 1) * step >= lastSafe)
                --run;
        }
        else if (step < 0.0)
        {
            // Backwards, position 0 itself still counts: from 3 with step -1 the run is 3, 2, 1,
            // 0, which is 4 frames.
            const double count = std::floor(pos / -step) + 1.0;
            if (count < double(maxRun))
                run = uint32_t(count);
            while (run > 0 && pos + double(run - 1) * step < 0.0)
                --run;
        }
        // With a step of 0 the position never moves, so the full maxRun stands.
        return run;
    }

    double Wrap(double pos, uint32_t frames)
    {
        // fmod keeps the sign of the position, so -0.5 in a sound of 4 frames stays -0.5 and needs
        // the addition to become 3.5.
        pos = std::fmod(pos, double(frames));
        if (pos < 0.0)
            pos += double(frames);
        return pos;
    }

    // What one voice adds to a block: its gains ramp from base by delta per frame.
    struct VoiceMix
    {
        float* buffer;
        int outputChannels;
        int gainCount;
        bool monoPath;
        int channels;
        const float* base;
        const float* delta;
        int firstHeard = -1;
        int lastHeard = -1;

        // Adds one frame on top of what the buffer holds, because the voices of a group share it.
        // On the mono path values holds all the voice's channels; otherwise it must hold at least
        // gainCount values.
        void Add(uint32_t frame, const float* values)
        {
            // Counting from 1 makes the last frame land on the target: from 0 to 1 over 4 frames
            // the gains are 0.25, 0.5, 0.75 and 1.
            const float k = float(frame + 1);
            float* out = buffer + size_t(frame) * size_t(outputChannels);
            if (monoPath)
            {
                float sum = values[0];
                for (int c = 1; c < channels; ++c)
                    sum += values[c];
                if (channels > 1)
                    sum /= float(channels);
                for (int g = 0; g < gainCount; ++g)
                    out[g] += sum * (base[g] + delta[g] * k);
            }
            else
            {
                for (int g = 0; g < gainCount; ++g)
                    out[g] += values[g] * (base[g] + delta[g] * k);
            }
        }
        // Calls must come in rising frame order: the first one fixes firstHeard and each later one
        // moves lastHeard on.
        void Heard(uint32_t first, uint32_t last)
        {
            if (firstHeard < 0)
                firstHeard = int(first);
            lastHeard = int(last);
        }
    };

    // Resamples from position until the block is full or the sound ends. Stretches where both
    // neighbouring frames are stored are mixed as runs without bounds checks, and the frames at
    // the edges go one at a time. The caller must pass frames above 0; ended is only ever set
    // here, never cleared.
    template<int Format>
    void MixSamples(const uint8_t* data, int channels, uint32_t frames, bool loop, double& position,
                    double step, uint32_t begin, uint32_t blockLength, VoiceMix& mix, bool& ended)
    {
        // Below this position frame i + 1 exists as well, which interpolation reads.
        const double lastSafe = double(frames) - 1.0;
        double pos = position;
        uint32_t n = begin;
        // One interpolated frame, so a sound may have at most 8 channels.
        float values[8];
        while (n < blockLength)
        {
            const uint32_t run = SafeRun(pos, step, lastSafe, blockLength - n);
            if (run > 0)
            {
                // A mono sound on a front pair gets its own loop, with the arithmetic of Add
                // written out and the gains in locals, so nothing is reloaded after each write to
                // the buffer.
                if (channels == 1 && mix.monoPath && mix.gainCount == 2)
                {
                    const float base0 = mix.base[0], base1 = mix.base[1];
                    const float delta0 = mix.delta[0], delta1 = mix.delta[1];
                    const size_t stride = size_t(mix.outputChannels);
                    float* out = mix.buffer + size_t(n) * stride;
                    for (uint32_t m = 0; m < run; ++m)
                    {
                        // Computed from the start of the run rather than by repeated addition, so
                        // rounding does not build up and the positions are those SafeRun tested.
                        const double p = pos + double(m) * step;
                        const size_t i = size_t(p);
                        const float f = float(p - double(i));
                        const float a = ReadSample<Format>(data, i);
                        const float b = ReadSample<Format>(data, i + 1);
                        const float s = a + (b - a) * f;
                        const float k = float(n + m + 1);
                        out[stride * m] += s * (base0 + delta0 * k);
                        out[stride * m + 1] += s * (base1 + delta1 * k);
                    }
                }
                else
                {
                    for (uint32_t m = 0; m < run; ++m)
                    {
                        const double p = pos + double(m) * step;
                        const size_t i = size_t(p);
                        const float f = float(p - double(i));
                        for (int c = 0; c < channels; ++c)
                        {
                            const float a = ReadSample<Format>(data, i * channels + c);
                            const float b = ReadSample<Format>(data, (i + 1) * channels + c);
                            values[c] = a + (b - a) * f;
                        }
                        mix.Add(n + m, values);
                    }
                }
                mix.Heard(n, n + run - 1);
                pos += double(run) * step;
                n += run;
                continue;
            }
            // The first or last frame, a loop wrap, or the end.
            if (pos < 0.0 || pos >= double(frames))
            {
                // A position can already be outside when the block starts, for example after a
                // seek past the end. A sound that does not loop then ends without adding a frame.
                if (!loop)
                {
                    ended = true;
                    break;
                }
                pos = Wrap(pos, frames);
            }
            // At position 3.5 of 4 frames this blends frame 3 half and half with frame 0 when
            // looping, or with silence when not.
            const size_t i = size_t(pos);
            const float f = float(pos - double(i));
            const bool hasNext = i + 1 < frames || loop;
            const size_t next = i + 1 < frames ? i + 1 : 0;
            for (int c = 0; c < channels; ++c)
            {
                const float a = ReadSample<Format>(data, i * channels + c);
                const float b = hasNext ? ReadSample<Format>(data, next * channels + c) : 0.0f;
                values[c] = a + (b - a) * f;
            }
            mix.Add(n, values);
            mix.Heard(n, n);
            pos += step;
            ++n;
            // Tested right after the step, so a sound whose last frame fills the block is reported
            // as ended now and not one block later.
            if (!loop && (pos >= double(frames) || pos < 0.0))
            {
                ended = true;
                break;
            }
        }
        position = pos;
    }
}

// Forgets all voices, groups and units; the next Snapshot fills them again. channelCount is the
// most channels that can sound, as Snapshot ignores those beyond it.
void Mixer::Configure(int outputChannels, uint32_t blockLength, size_t channelCount)
{
    m_OutputChannels = outputChannels;
    m_BlockLength = blockLength;
    m_Voices.assign(channelCount, Voice());
    m_Groups.clear();
    m_Units.clear();
    // Two blocks long: MixVoice uses one half as a unit's input and the other as its output.
    m_Scratch.assign(size_t(blockLength) * size_t(outputChannels) * 2, 0.0f);
}

void Mixer::SnapshotGroups(System* system, SystemState& state)
{
    m_MasterGroup = state.masterGroup;
    // The array only grows, so group buffers are kept from block to block instead of being
    // allocated each time.
    if (m_Groups.size() < state.groups.size())
        m_Groups.resize(state.groups.size());
    const size_t blockFloats = size_t(m_BlockLength) * size_t(m_OutputChannels);
    for (size_t i = 0; i < state.groups.size(); ++i)
    {
        GroupMix& group = m_Groups[i];
        group.used = state.groups[i].used;
        group.parentSlot = state.groups[i].parentSlot;
        group.children.clear();
        group.units.assign(state.groups[i].unitSlots.begin(), state.groups[i].unitSlots.end());
        if (group.used && group.buffer.size() != blockFloats)
            group.buffer.assign(blockFloats, 0.0f);
    }
    // Needs its own pass: a parent may sit in a higher slot than its child, and the loop above
    // would then clear the list after the child was added.
    for (size_t i = 0; i < state.groups.size(); ++i)
        if (m_Groups[i].used && m_Groups[i].parentSlot >= 0)
            m_Groups[m_Groups[i].parentSlot].children.push_back(uint32_t(i));
    // Parents before children: each group's gain is its volume times its parent's.
    struct GainPass
    {
        std::vector<GroupMix>& groups;
        const SystemState& state;
        void Run(uint32_t slot, float parentGain)
        {
            groups[slot].gain = state.groups[slot].volume * parentGain;
            for (uint32_t child : groups[slot].children)
                Run(child, groups[slot].gain);
        }
    };
    // The master starts from 1, so its gain is its own volume. A group at 0.5 under a master at
    // 0.8 gets 0.4.
    GainPass{ m_Groups, state }.Run(m_MasterGroup, 1.0f);

    if (m_Units.size() < state.units.size())
        m_Units.resize(state.units.size());
    for (size_t i = 0; i < state.units.size(); ++i)
    {
        const UnitState& unit = state.units[i];
        UnitMix& mix = m_Units[i];
        // An unused slot counts as bypassed, so its read callback is not called.
        mix.bypass = !unit.used || unit.bypass;
        mix.read = unit.description.read;
        mix.state.instance = DSP(ObjectHandle{ system, uint32_t(i), unit.generation });
        mix.state.userData = unit.description.userData;
    }
}

void Mixer::Snapshot(System* system, SystemState& state)
{
    SnapshotGroups(system, state);
    for (size_t i = 0; i < state.channels.size() && i < m_Voices.size(); ++i)
    {
        ChannelState& channel = state.channels[i];
        Voice& voice = m_Voices[i];
        if (!channel.used)
        {
            if (voice.active)
            {
                // Drops the voice's hold on the sample data and the feed now, not when the slot is
                // next used.
                voice.active = false;
                voice.bytes.reset();
                voice.feed.reset();
            }
            continue;
        }
        SnapshotVoice(system, voice, channel, state);
    }
}

void Mixer::SnapshotVoice(System* system, Voice& voice, ChannelState& channel, SystemState& state)
{
    // A new generation means the slot was reused. Starting from a fresh Voice sets first again, so
    // the new channel does not ramp from the old one's gains or keep its position.
    if (!voice.active || voice.generation != channel.generation)
    {
        voice = Voice();
        voice.active = true;
        voice.generation = channel.generation;
    }
    if (voice.feed.get() != channel.feed.get())
        voice.feed = channel.feed;
    // The voice keeps its own position between blocks; the state overrides it only through a
    // pending one, which is used once.
    if (channel.positionPending)
    {
        voice.position = channel.pendingPosition;
        channel.positionPending = false;
        if (voice.feed)
        {
            // A feed is addressed by whole frames, so the fraction is dropped to keep the voice
            // and the feed at the same place.
            voice.position = std::floor(voice.position);
            voice.feed->Seek(uint64_t(voice.position));
        }
    }
    voice.unitSlot = channel.unitSlot;
    if (channel.unitSlot < 0)
    {
        const SoundState& sound = state.sounds[channel.soundSlot];
        if (!voice.feed && voice.bytes.get() != sound.bytes.get())
            voice.bytes = sound.bytes;
        voice.format = sound.format;
        voice.channels = sound.channels;
        voice.frames = sound.frames;
    }
    else
    {
        // A unit writes in the output's own layout and has no length.
        voice.channels = m_OutputChannels;
        voice.frames = 0;
    }
    const bool is3D = (channel.mode & kMode3D) != 0;
    // Source frames per output frame: 22050 Hz into 44100 Hz without Doppler gives 0.5. A negative
    // frequency makes it negative, which plays backwards.
    voice.step = double(channel.frequency) * double(is3D ? channel.doppler : 1.0f) / double(state.outputRate);
    const bool loop = (channel.mode & kModeLoopNormal) != 0;
    // The feed is told when the flag changes, and also before the voice's first mix, when
    // voice.loop is still only a default. This must come before voice.loop is overwritten.
    if (voice.feed && (voice.first || loop != voice.loop))
        voice.feed->SetLoop(loop);
    voice.loop = loop;
    voice.paused = channel.paused;
    voice.hasDelay = channel.hasDelay;
    voice.startFrame = channel.startFrame;
    voice.groupSlot = channel.groupSlot;

    // Muting only sets the target to 0. The voice is still mixed, so it fades out over one block
    // and its position moves on. The group gain must already be worked out by SnapshotGroups.
    const float base = channel.mute ? 0.0f
        : channel.volume * m_Groups[channel.groupSlot].gain * (is3D ? channel.distanceGain * channel.coneGain : 1.0f);
    // Outputs without a route must be 0, not left from the last block, as MixVoice copies the
    // whole array to previous.
    std::fill(std::begin(voice.target), std::end(voice.target), 0.0f);
    if (m_OutputChannels == 1)
    {
        voice.monoPath = true;
        voice.target[0] = base;
    }
    else if (voice.channels == 1 || is3D)
    {
        // Only the front pair gets gains here, even when the output has more channels.
        voice.monoPath = true;
        float left, right;
        MonoPanGains(channel.pan, left, right);
        if (is3D)
        {
            float left3D, right3D;
            MonoPanGains(SpreadPan(channel.pan3D, channel.spread), left3D, right3D);
            const float level = channel.panLevel;
            left = (1.0f - level) * left + level * left3D;
            right = (1.0f - level) * right + level * right3D;
        }
        voice.target[0] = base * left;
        voice.target[1] = base * right;
    }
    else
    {
        voice.monoPath = false;
        // Sound channels beyond the output's count are dropped, not folded into the others.
        const int routed = std::min(voice.channels, m_OutputChannels);
        for (int c = 0; c < routed; ++c)
            voice.target[c] = base;
        // Works as a balance: pan 0.5 halves the left and leaves the right at 1, and outputs after
        // the pair are untouched.
        voice.target[0] *= std::min(1.0f, 1.0f - channel.pan);
        voice.target[1] *= std::min(1.0f, 1.0f + channel.pan);
    }
}

void Mixer::MixVoice(Voice& voice, uint64_t blockStart)
{
    uint32_t begin = 0;
    if (voice.hasDelay && voice.startFrame > blockStart)
    {
        // Returning here leaves first set, so a voice that has not sounded yet still starts at its
        // full target gain.
        if (voice.startFrame >= blockStart + m_BlockLength)
            return;
        // With blocks of 1024, a start at frame 1500 in the block from 1024 begins 476 frames in.
        begin = uint32_t(voice.startFrame - blockStart);
    }
    const int gainCount = voice.monoPath ? std::min(m_OutputChannels, 2) : std::min(voice.channels, m_OutputChannels);
    float base[8];
    float delta[8];
    float peak = 0.0f;
    for (int g = 0; g < gainCount; ++g)
    {
        // On the first block base equals target, so delta is 0 and there is no fade in.
        base[g] = voice.first ? voice.target[g] : voice.previous[g];
        delta[g] = (voice.target[g] - base[g]) / float(m_BlockLength);
        // The peak is of gains, not samples. A linear ramp is highest at one of its ends, so the
        // two ends are enough.
        peak = std::max(peak, std::max(base[g], voice.target[g]));
    }
    VoiceMix mix{ m_Groups[voice.groupSlot].buffer.data(), m_OutputChannels, gainCount, voice.monoPath,
                  voice.channels, base, delta };
    if (voice.unitSlot >= 0)
    {
        UnitMix& unit = m_Units[voice.unitSlot];
        const size_t blockFloats = size_t(m_BlockLength) * size_t(m_OutputChannels);
        float* in = m_Scratch.data();
        float* out = in + blockFloats;
        // The input half is silence for the unit to fill from, and clearing the output half makes
        // a bypassed unit add silence.
        std::fill(in, in + blockFloats * 2, 0.0f);
        // The unit renders the whole block even when the voice starts late; the loop below then
        // leaves out the frames before begin.
        if (!unit.bypass && unit.read)
            unit.read(&unit.state, in, out, m_BlockLength, m_OutputChannels, m_OutputChannels);
        for (uint32_t n = begin; n < m_BlockLength; ++n)
            mix.Add(n, out + size_t(n) * size_t(m_OutputChannels));
        if (begin < m_BlockLength)
            mix.Heard(begin, m_BlockLength - 1);
    }
    else if (voice.feed)
    {
        MixFeed(voice, begin, mix);
    }
    else if (voice.frames > 0)
    {
        const uint8_t* data = voice.bytes->data();
        // Choosing the format once per block keeps the test out of the sample loops.
        switch (voice.format)
        {
        case kFormatPCM8:
            MixSamples<kFormatPCM8>(data, voice.channels, voice.frames, voice.loop, voice.position, voice.step, begin, m_BlockLength, mix, voice.ended);
            break;
        case kFormatPCM16:
            MixSamples<kFormatPCM16>(data, voice.channels, voice.frames, voice.loop, voice.position, voice.step, begin, m_BlockLength, mix, voice.ended);
            break;
        case kFormatPCM24:
            MixSamples<kFormatPCM24>(data, voice.channels, voice.frames, voice.loop, voice.position, voice.step, begin, m_BlockLength, mix, voice.ended);
            break;
        case kFormatPCM32:
            MixSamples<kFormatPCM32>(data, voice.channels, voice.frames, voice.loop, voice.position, voice.step, begin, m_BlockLength, mix, voice.ended);
            break;
        default:
            MixSamples<kFormatFloat>(data, voice.channels, voice.frames, voice.loop, voice.position, voice.step, begin, m_BlockLength, mix, voice.ended);
            break;
        }
    }
    else
    {
        // With no unit, no feed and no frames there is nothing to play, so the voice ends at once.
        voice.ended = true;
    }
    // Still -1 when no frame was added, and then the figures stay as they were.
    if (mix.firstHeard >= 0)
    {
        if (!voice.heard)
        {
            voice.heard = true;
            voice.firstFrame = blockStart + uint64_t(mix.firstHeard);
        }
        voice.lastFrame = blockStart + uint64_t(mix.lastHeard);
        voice.peak = std::max(voice.peak, peak);
    }
    // The next block ramps from where this one ended.
    std::copy(std::begin(voice.target), std::end(voice.target), std::begin(voice.previous));
    voice.first = false;
}

template<class Adder>
void Mixer::MixFeed(Voice& voice, uint32_t begin, Adder& mix)
{
    // A feed decodes forwards only: a backwards frequency holds it silent.
    if (!(voice.step > 0.0))
        return;
    // The feed takes whole frame numbers, while MixSamples runs on the fraction, counted from the
    // first frame fetched.
    const uint64_t first = uint64_t(voice.position);
    double local = voice.position - double(first);
    // Every frame the block reads, and the one after its last for interpolation.
    const uint32_t count = uint32_t(std::floor(local + voice.step * double(m_BlockLength - begin))) + 2;
    // A full block of 1024 at step 1 from a fraction of 0.5 asks for 1026 frames. The buffer only
    // grows, so later blocks reuse it.
    if (voice.feedFrames.size() < size_t(count) * size_t(voice.channels))
        voice.feedFrames.resize(size_t(count) * size_t(voice.channels));
    const uint32_t got = voice.feed->Acquire(first, count, voice.feedFrames.data());
    if (got == 0)
    {
        voice.ended = true;
        return;
    }
    bool ended = false;
    // Looping is off because the feed's frame numbers run on through loops; wrapping here would
    // jump back to the start of the fetched piece.
    MixSamples<kFormatFloat>(reinterpret_cast<const uint8_t*>(voice.feedFrames.data()), voice.channels, got, false,
                             local, voice.step, begin, m_BlockLength, mix, ended);
    voice.position = double(first) + local;
    // Leaving the fetched piece is the end only if the feed gave fewer frames than asked.
    // Otherwise the next block goes on from the new position.
    voice.ended = ended && got < count;
}

// Runs the group's units as a chain in list order, each hearing the result of the one before. A
// bypassed unit leaves the buffer as it is.
void Mixer::RunUnits(GroupMix& group)
{
    const size_t blockFloats = size_t(m_BlockLength) * size_t(m_OutputChannels);
    for (uint32_t slot : group.units)
    {
        UnitMix& unit = m_Units[slot];
        if (unit.bypass || !unit.read)
            continue;
        // The unit writes straight into the group's buffer, so it reads from a copy.
        std::copy(group.buffer.begin(), group.buffer.begin() + blockFloats, m_Scratch.begin());
        unit.read(&unit.state, m_Scratch.data(), group.buffer.data(), m_BlockLength, m_OutputChannels, m_OutputChannels);
    }
}

// Children are finished, units included, before they are added, so a group's units hear its own
// voices plus its whole subtree. No volume is applied here: each voice's gain already carries the
// product of the volumes up to the master.
void Mixer::MixGroup(uint32_t slot)
{
    GroupMix& group = m_Groups[slot];
    for (uint32_t child : group.children)
    {
        MixGroup(child);
        const std::vector<float>& childBuffer = m_Groups[child].buffer;
        for (size_t i = 0; i < group.buffer.size(); ++i)
            group.buffer[i] += childBuffer[i];
    }
    RunUnits(group);
}

bool Mixer::Mix(float* out, uint64_t blockStart)
{
    // Voices and child groups only add, so the buffers must start from silence.
    for (GroupMix& group : m_Groups)
        if (group.used)
            std::fill(group.buffer.begin(), group.buffer.end(), 0.0f);
    bool ended = false;
    for (Voice& voice : m_Voices)
    {
        // A paused voice keeps its position and its previous gains. An ended one stays silent here
        // until WriteBack frees it.
        if (!voice.active || voice.ended || voice.paused)
            continue;
        MixVoice(voice, blockStart);
        ended = ended || voice.ended;
    }
    // Must follow all the voices, since units change the buffers in place. out must have room for
    // a full block in every output channel.
    MixGroup(m_MasterGroup);
    const std::vector<float>& master = m_Groups[m_MasterGroup].buffer;
    std::copy(master.begin(), master.end(), out);
    return ended;
}

void Mixer::WriteBack(System* system, SystemState& state)
{
    for (size_t i = 0; i < m_Voices.size() && i < state.channels.size(); ++i)
    {
        Voice& voice = m_Voices[i];
        if (!voice.active)
            continue;
        ChannelState& channel = state.channels[i];
        // The state may have changed since Snapshot, because Mix runs without its lock. If the
        // channel was freed or its slot reused, these figures belong to the old one and are
        // dropped with the voice.
        if (!channel.used || channel.generation != voice.generation)
        {
            voice.active = false;
            voice.bytes.reset();
            voice.feed.reset();
            continue;
        }
        // A feed's frames count on through loops; the channel reports its place in the sound.
        channel.position = voice.feed && voice.frames > 0 ? std::fmod(voice.position, double(voice.frames)) : voice.position;
        channel.heard = voice.heard;
        channel.firstFrame = voice.firstFrame;
        channel.lastFrame = voice.lastFrame;
        channel.peakGain = voice.peak;
        if (voice.ended)
        {
            // Done after the final position and figures are stored in the channel.
            EndChannel(system, state, uint32_t(i));
            voice.active = false;
            voice.bytes.reset();
            voice.feed.reset();
        }
    }
}
}
