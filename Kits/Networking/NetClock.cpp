/*
 * Turns platform ticks into whole milliseconds through the platform's tick-to-nanosecond ratio.
 */
#include "Kits/Networking/NetClock.h"

#include "Platform/PlatformClock.h"

uint64_t NetGetTimeMS()
{
    PlatformTimeBase base{1, 1};
    PlatformGetTimeBase(base);
    // 128 bits keep the product from overflowing before the division.
    const unsigned __int128 nanoseconds = (unsigned __int128)PlatformGetTickCount() * base.numerator / base.denominator;
    return uint64_t(nanoseconds / 1000000);
}
