#pragma once
#include <cstdint>

// Monotonic tick clock of the platform. Ticks convert to nanoseconds through
// the time base (numerator / denominator).
struct PlatformTimeBase
{
    uint32_t numerator;
    uint32_t denominator;
};

uint64_t PlatformGetTickCount();
bool PlatformGetTimeBase(PlatformTimeBase& timeBase);

// Virtual clock for tests: while enabled the tick count only moves when advanced.
// It starts from the real tick count, so readers never see time run backwards.
void PlatformUseVirtualClock(bool enabled);
void PlatformAdvanceVirtualClock(uint64_t ticks);
bool PlatformIsVirtualClockEnabled();

// One listener, called on the advancing thread after each advance of the virtual clock and
// before the advance returns (paced outputs mix the blocks the clock has reached). Null
// removes it; once the call returns, no earlier listener is running.
typedef void (*PlatformClockAdvanceListener)(void* userData);
void PlatformSetVirtualClockAdvanceListener(PlatformClockAdvanceListener listener, void* userData);
