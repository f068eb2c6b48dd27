#include "Runtime/Threads/Thread.h"
#include <cmath>

timespec SleepIntervalForSeconds(double seconds)
{
    const double wholeSeconds = std::floor(seconds);
    const long microseconds = static_cast<long>((seconds - wholeSeconds) * 1000000.0);
    timespec interval;
    interval.tv_sec = static_cast<time_t>(wholeSeconds);
    interval.tv_nsec = microseconds * 1000;
    return interval;
}

void ThreadSleep(double seconds)
{
    const timespec interval = SleepIntervalForSeconds(seconds);
    nanosleep(&interval, nullptr);
}
