/*
 * Prepares what the animation benchmarks share: a class registry that is set up once, and tracks
 * filled with random keys. The value functions draw from a generator owned by the caller and are
 * passed to MakeRandomTrack as pointers, so one template builds float, vector and quaternion
 * tracks. The same seed and order of calls repeat the same data within a build.
 */
#pragma once
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Tests/Support/RendererWorld.h"

#include <random>
#include <string>
#include <vector>

// The classes the animation benchmarks make, registered once per program.
inline void RegisterAnimationBenchClasses()
{
    // Later calls skip the lambda, so a helper may call this before each object it creates.
    static const bool registered = [] {
        RegisterMaximumClassID(kPlayerClassCount);
        RegisterClassCallbacks(kClassIDAnimationClip, &AnimationClip::RegisterClass, nullptr, nullptr);
        RegisterRendererClasses();
        RegisterClassCallbacks(kClassIDBehaviour, &Behaviour::RegisterClass, &Behaviour::InitializeClass, &Behaviour::CleanupClass);
        RegisterClassCallbacks(kClassIDAnimation, &Animation::RegisterClass, nullptr, nullptr);
        InitializeClassRegistry();
        InitializeMessageIdentifiers();
        RunClassPostInitCallbacks();
        BuildMessageHandlerTables();
        return true;
    }();
    (void)registered;
}

inline float RandomFloat(std::mt19937& random) { return std::uniform_real_distribution<float>(-1.0F, 1.0F)(random); }
inline Vector3f RandomVector(std::mt19937& random) { return Vector3f(RandomFloat(random), RandomFloat(random), RandomFloat(random)); }
// With w fixed at 1 the quaternion cannot have zero length; it is not normalized here.
inline Quaternionf RandomRotation(std::mt19937& random) { return Quaternionf(RandomFloat(random), RandomFloat(random), RandomFloat(random), 1.0F); }

// A track of random keys, values and slopes, the keys `interval` seconds apart from 0.
template<class Track, class Value>
Track MakeRandomTrack(const std::string& path, std::mt19937& random, Value (*value)(std::mt19937&), int keyCount, float interval)
{
    Track track;
    track.path = path;
    std::vector<typename decltype(track.curve)::Keyframe> keys;
    for (int k = 0; k < keyCount; ++k)
        keys.emplace_back(float(k) * interval, value(random), value(random), value(random));
    // The keys are in rising time order: 30 keys spaced 1/29 s run from 0 to 1 s.
    track.curve.SetKeys(keys.data(), keys.size());
    return track;
}
