#pragma once
#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

// Vertex kernels run at memory speed, so they are measured against copying as many bytes as they
// read. Load from other work on the machine hits a kernel and its baseline alike when their rounds
// alternate and each keeps its best; the calling thread's CPU time leaves out the time it spends
// descheduled, which on a busy machine dwarfs a pass of a few milliseconds.
inline double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template<class F>
double SecondsOnce(F&& f)
{
    const double start = ThreadSeconds();
    f();
    return ThreadSeconds() - start;
}

// Best seconds of each function over `rounds` alternating rounds.
template<class... F>
std::vector<double> BestAlternating(int rounds, F&&... functions)
{
    std::vector<double> best(sizeof...(functions), 1e30);
    for (int round = 0; round < rounds; ++round)
    {
        size_t i = 0;
        ((best[i] = std::min(best[i], SecondsOnce(functions)), ++i), ...);
    }
    return best;
}

// Random floats in [-2, 2]; building them also touches every page before timing starts.
inline std::vector<uint8_t> RandomFloats(size_t size, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0F, 2.0F);
    std::vector<uint8_t> bytes(size);
    for (size_t at = 0; at + 4 <= size; at += 4)
    {
        const float f = value(random);
        std::memcpy(bytes.data() + at, &f, 4);
    }
    return bytes;
}
