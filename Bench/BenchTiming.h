#pragma once
#include <algorithm>
#include <ctime>
#include <vector>

// Load from other work on the machine hits a pass and its baseline alike when their rounds
// alternate and each keeps its best; the calling thread's CPU time leaves out the time it spends
// descheduled, which on a busy machine dwarfs a pass of a few milliseconds.
inline double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU time of every thread of the process: for work a pass spreads over threads of its own.
inline double ProcessSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template<class F>
double ProcessSecondsOnce(F&& f)
{
    const double start = ProcessSeconds();
    f();
    return ProcessSeconds() - start;
}

template<class F>
double SecondsOnce(F&& f)
{
    const double start = ThreadSeconds();
    f();
    return ThreadSeconds() - start;
}

// Best seconds of each function over `rounds` alternating rounds, for functions that time
// themselves with ThreadSeconds and return the seconds (to leave out their preparation).
template<class... F>
std::vector<double> BestAlternatingSelfTimed(int rounds, F&&... functions)
{
    std::vector<double> best(sizeof...(functions), 1e30);
    for (int round = 0; round < rounds; ++round)
    {
        size_t i = 0;
        ((best[i] = std::min(best[i], double(functions())), ++i), ...);
    }
    return best;
}

// Best seconds of each function over `rounds` alternating rounds.
template<class... F>
std::vector<double> BestAlternating(int rounds, F&&... functions)
{
    return BestAlternatingSelfTimed(rounds, [&functions] { return SecondsOnce(functions); }...);
}
