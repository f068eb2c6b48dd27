/*
 * Gathers play events in one static that each method reaches through State(), keeping the oldest
 * 4096 and dropping later ones until Clear empties it.
 */
#include "Runtime/Audio/AudioPlayLog.h"

namespace
{
struct PlayLogState
{
    std::vector<AudioPlayLog::Entry> entries;
    uint64_t overflow = 0;
};

PlayLogState& State()
{
    // Built on first use, so static initialisation order does not matter.
    static PlayLogState state;
    return state;
}
}

void AudioPlayLog::Add(const Entry& entry)
{
    PlayLogState& state = State();
    if (state.entries.size() >= kCapacity)
    {
        ++state.overflow;
        return;
    }
    state.entries.push_back(entry);
}

const std::vector<AudioPlayLog::Entry>& AudioPlayLog::Entries()
{
    return State().entries;
}

uint64_t AudioPlayLog::GetOverflowCount()
{
    return State().overflow;
}

void AudioPlayLog::Clear()
{
    State().entries.clear();
    State().overflow = 0;
}
