#pragma once
#include <ctime>

// The sleep interval of ThreadSleep: whole seconds are the floor of the
// value, the fraction is truncated to whole microseconds.
timespec SleepIntervalForSeconds(double seconds);

// Sleeps the calling thread for the given number of seconds.
void ThreadSleep(double seconds);
