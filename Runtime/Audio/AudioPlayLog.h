#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/InstanceID.h"

// What was heard: every clip a source started, stopped, paused or resumed, with the
// output sample (the kit's clock) at which it takes effect. Kept on every output, so
// tests of the game read what a run played. Main thread only.
class AudioPlayLog
{
public:
    enum Event
    {
        kStarted,
        kStopped,
        kPaused,
        kResumed
    };

    struct Entry
    {
        std::string clip;
        std::string gameObject;
        InstanceID source;
        Event event;
        uint64_t sample;
    };

    enum { kCapacity = 4096 };

    // Past the capacity the entry is only counted.
    static void Add(const Entry& entry);
    static const std::vector<Entry>& Entries();
    static uint64_t GetOverflowCount();
    static void Clear();
};
