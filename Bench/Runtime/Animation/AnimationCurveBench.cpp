/*
 * Compares the engine's curve evaluation with a plain binary search and Hermite formula over the
 * same keys. MakeCurves fills a CurveSet with position, rotation and float curves, a benchmark
 * prepares a table of times by frame and curve, and Report runs both evaluators over it in
 * alternation. One benchmark moves time forward in small steps and the other jumps between
 * segments, which shows the cost with and without help from the cached segment.
 */
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Runtime/Animation/AnimationCurve.h"

namespace
{
const int kCurves = 1000;
const int kKeys = 30;
const float kLength = 2.0F;
const int kFrames = 120;

// Left without a general definition, so a value type needs its own specialization below.
template<class T>
T RandomValue(std::mt19937& random);
template<>
float RandomValue(std::mt19937& random) { return std::uniform_real_distribution<float>(-1.0F, 1.0F)(random); }
template<>
Vector3f RandomValue(std::mt19937& random) { return Vector3f(RandomValue<float>(random), RandomValue<float>(random), RandomValue<float>(random)); }
template<>
Quaternionf RandomValue(std::mt19937& random)
{
    return Quaternionf(RandomValue<float>(random), RandomValue<float>(random), RandomValue<float>(random), RandomValue<float>(random));
}

template<class T>
std::vector<AnimationCurveTpl<T>> MakeCurves(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<AnimationCurveTpl<T>> curves(kCurves);
    std::vector<KeyframeTpl<T>> keys(kKeys);
    for (AnimationCurveTpl<T>& curve : curves)
    {
        // The keys are 2/29 s apart, about 0.069 s, and the last one falls on kLength itself.
        for (int k = 0; k < kKeys; ++k)
            keys[size_t(k)] = KeyframeTpl<T>(kLength * float(k) / float(kKeys - 1), RandomValue<T>(random), RandomValue<T>(random), RandomValue<T>(random));
        curve.SetKeys(keys.data(), keys.size());
    }
    return curves;
}

// The baseline: a binary search of the same keys and the same Hermite segment, clamped at the ends.
template<class T>
T PlainEvaluate(const AnimationCurveTpl<T>& curve, float time)
{
    // The curve must have at least one key, since the first and last are read without a check.
    const KeyframeTpl<T>* keys = curve.GetKeys().data();
    const int n = curve.GetKeyCount();
    if (time <= keys[0].time)
        return keys[0].value;
    if (time >= keys[n - 1].time)
        return keys[n - 1].value;
    // Finds the first key later than time. The two clamps above guarantee that it is neither the
    // first key nor the end, so upper[-1] and *upper are both valid. At time 1.0, which is 14.5
    // key spacings, upper is key 15, the segment starts at key 14 and s is 0.5.
    const KeyframeTpl<T>* upper = std::upper_bound(keys, keys + n, time, [](float t, const KeyframeTpl<T>& key) { return t < key.time; });
    const KeyframeTpl<T>& lhs = upper[-1];
    const KeyframeTpl<T>& rhs = *upper;
    const float dx = rhs.time - lhs.time;
    const float s = (time - lhs.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // The slopes are per second while s runs from 0 to 1 over the segment, hence the factor dx. At
    // s = 0.5 the two values weigh 0.5 each and the slopes 0.125 * dx and -0.125 * dx.
    return lhs.value * (2.0F * s3 - 3.0F * s2 + 1.0F) + lhs.outSlope * (dx * (s3 - 2.0F * s2 + s)) + rhs.inSlope * (dx * (s3 - s2)) +
           rhs.value * (-2.0F * s3 + 3.0F * s2);
}

// The three kinds of curve use different seeds, so their keys do not repeat one another's random
// numbers.
struct CurveSet
{
    std::vector<AnimationCurveVec3> positions = MakeCurves<Vector3f>(1);
    std::vector<AnimationCurveQuat> rotations = MakeCurves<Quaternionf>(2);
    std::vector<AnimationCurve> floats = MakeCurves<float>(3);
};

// Every curve at each frame's time of times[frame][curve], through the engine's evaluations or the baseline.
double EvaluateFrames(CurveSet& set, const std::vector<std::vector<float>>& times, bool plain)
{
    const double start = ThreadSeconds();
    float sink = 0.0F;
    for (const std::vector<float>& frame : times)
    {
        for (int c = 0; c < kCurves; ++c)
        {
            const float t = frame[size_t(c)];
            // One component of each result goes into the sum, which is handed to DoNotOptimize so
            // that the evaluations cannot be dropped as unused.
            if (plain)
                sink += PlainEvaluate(set.positions[size_t(c)], t).x + PlainEvaluate(set.rotations[size_t(c)], t).w + PlainEvaluate(set.floats[size_t(c)], t);
            else
                sink += EvaluateCurveCached(set.positions[size_t(c)], t).x + EvaluateCurveCached(set.rotations[size_t(c)], t).w + set.floats[size_t(c)].Evaluate(t);
        }
    }
    benchmark::DoNotOptimize(sink);
    return ThreadSeconds() - start;
}

void Report(benchmark::State& state, CurveSet& set, const std::vector<std::vector<float>>& times)
{
    for (auto _ : state)
        EvaluateFrames(set, times, false);
    // Both sides use the same curves and times, so the ratio reflects the evaluators and not the
    // data.
    const std::vector<double> best = BestAlternatingSelfTimed(15, [&] { return EvaluateFrames(set, times, false); },
                                                              [&] { return EvaluateFrames(set, times, true); });
    state.counters["vs_plain"] = best[0] / best[1];
    // Each entry of times drives three evaluations: 120 frames of 1000 entries make 360000, so a
    // best time of 7.2 ms is 20 ns per curve.
    state.counters["ns_per_curve"] = best[0] * 1e9 / (double(times.size()) * 3.0 * kCurves);
}

// 1/60 s a frame over the clip: nearly every evaluation is answered by the cached segment.
void BM_CurveEvaluateFrames(benchmark::State& state)
{
    CurveSet set;
    std::vector<std::vector<float>> times(kFrames, std::vector<float>(kCurves));
    // The last frame is at 119/60, about 1.98 s, still before the final key at 2 s. A segment
    // lasts about four frames.
    for (int f = 0; f < kFrames; ++f)
        std::fill(times[size_t(f)].begin(), times[size_t(f)].end(), float(f) / 60.0F);
    Report(state, set, times);
}
BENCHMARK(BM_CurveEvaluateFrames)->Unit(benchmark::kMicrosecond);

// Random times, each in another segment than the curve's previous one: every call misses its cache.
void BM_CurveEvaluateRandom(benchmark::State& state)
{
    CurveSet set;
    std::mt19937 random(4);
    // 30 keys bound 29 segments, numbered 0 to 28.
    std::uniform_int_distribution<int> segment(0, kKeys - 2);
    // Staying away from both ends of the segment keeps rounding from moving a time into the
    // neighbouring one.
    std::uniform_real_distribution<float> within(0.05F, 0.95F);
    std::vector<std::vector<float>> times(kFrames, std::vector<float>(kCurves));
    // No segment has number -1, so the first draw for a curve is accepted.
    std::vector<int> previous(kCurves, -1);
    const float width = kLength / float(kKeys - 1);
    for (int f = 0; f < kFrames; ++f)
    {
        for (int c = 0; c < kCurves; ++c)
        {
            int s = segment(random);
            while (s == previous[size_t(c)])
                s = segment(random);
            previous[size_t(c)] = s;
            // Segment 14 with an offset of 0.5 gives 14.5 * 2/29 = 1.0 s.
            times[size_t(f)][size_t(c)] = (float(s) + within(random)) * width;
        }
    }
    Report(state, set, times);
}
BENCHMARK(BM_CurveEvaluateRandom)->Unit(benchmark::kMicrosecond);
} // namespace
