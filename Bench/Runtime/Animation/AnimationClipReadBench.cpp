/*
 * Measures how long it takes to read a stored animation clip into a new object, relative to
 * copying out the same stored bytes. A character-sized clip is generated once and stored in
 * blocks; the two lambdas then work from those blocks in alternation, and the ratio of their best
 * times is reported.
 */
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/Runtime/Animation/AnimationBenchSupport.h"
#include "Bench/StoredObjectBlocks.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"

namespace
{
const int kKeys = 60;

AnimationClip* NewClip()
{
    // The class has to be registered before an object of it can be created; after the first call
    // this costs almost nothing.
    RegisterAnimationBenchClasses();
    return static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
}

template<class Track, class Value>
Track MakeTrack(const std::string& path, std::mt19937& random, Value (*value)(std::mt19937&))
{
    // The last of the 60 keys lies at 59/30, about 1.97 s.
    return MakeRandomTrack<Track>(path, random, value, kKeys, 1.0F / 30.0F);
}

// 200 tracks of 60 keys: 80 rotations, 80 positions, 40 material floats, over a 70-bone hierarchy's paths.
AnimationClip* MakeCharacterClip()
{
    AnimationClip* clip = NewClip();
    clip->SetName("character run");
    // A fixed seed keeps the clip's contents the same from run to run.
    std::mt19937 random(5);
    for (int t = 0; t < 80; ++t)
    {
        const std::string path = "Armature/hips/bone" + std::to_string(t);
        clip->GetRotationCurves().push_back(MakeTrack<QuaternionCurve>(path, random, &RandomRotation));
        clip->GetPositionCurves().push_back(MakeTrack<Vector3Curve>(path, random, &RandomVector));
    }
    for (int t = 0; t < 40; ++t)
    {
        FloatCurve track = MakeTrack<FloatCurve>("Armature/mesh" + std::to_string(t), random, &RandomFloat);
        track.attribute = "_Color.a";
        track.classID = 23;
        clip->GetFloatCurves().push_back(track);
    }
    return clip;
}

void BM_ClipRead(benchmark::State& state)
{
    AnimationClip* source = MakeCharacterClip();
    StoredObjectBlocks stored(*source);
    auto read = [&] {
        // Creating and destroying the clip is part of the measured time, and each read starts from
        // an empty object.
        AnimationClip* clip = NewClip();
        stored.ReadInto(*clip);
        benchmark::DoNotOptimize(clip->GetRotationCurves().data());
        DestroyAndFreeObject(clip);
    };
    auto copy = [&] {
        // The vector is new in each call, so the baseline pays for its allocation too.
        std::vector<uint8_t> bytes;
        stored.CopyOut(bytes);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        read();
    const std::vector<double> best = BestAlternating(15, read, copy);
    // A value of 3 means that reading takes three times as long as copying.
    state.counters["vs_plain"] = best[0] / best[1];
    state.counters["bytes"] = double(stored.size);
    DestroyAndFreeObject(source);
}
BENCHMARK(BM_ClipRead)->Unit(benchmark::kMicrosecond);
} // namespace
