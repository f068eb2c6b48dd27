/*
 * Checks how a sleep time in seconds is split into a timespec, and that a real sleep is not cut
 * short.
 */
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <chrono>

TEST(ThreadSleep, SplitsSecondsIntoWholeSecondsAndTruncatedMicroseconds)
{
    struct Case { double seconds; time_t wholeSeconds; long nanoseconds; };
    const Case cases[] = {
        { 0.05, 0, 50000000 },
        { 1.25, 1, 250000000 },
        { 0.2, 0, 200000000 },
        { 2.0, 2, 0 },
        { 0.0000019, 0, 1000 },   // sub-microsecond part is dropped, not rounded
        { 0.0000004, 0, 0 },
    };
    for (const Case& c : cases)
    {
        // For 1.25 the result is 1 second and 250000000 nanoseconds. For 0.0000019, which is 1.9
        // microseconds, truncation leaves 1 microsecond, or 1000 nanoseconds.
        const timespec interval = SleepIntervalForSeconds(c.seconds);
        EXPECT_EQ(interval.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(interval.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

TEST(ThreadSleep, SleepsAtLeastTheRequestedTime)
{
    const auto start = std::chrono::steady_clock::now();
    ThreadSleep(0.02);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only the lower bound is checked, since the scheduler may wake the thread late by any amount.
    EXPECT_GE(elapsed, std::chrono::milliseconds(20));
}
