/*
 * Measures the animation manager's per-frame update of a crowd against a bare loop that advances
 * and samples the same animations. Crowd installs its own time and animation managers, builds the
 * objects, and plays one shared clip on each of them. Both variants go through Frame, which sets
 * the clock first and then either calls the manager or walks the list of animations. The round
 * counter is shared, so time moves forward whichever variant runs.
 */
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/Runtime/Animation/AnimationBenchSupport.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
const int kComponents = 500;
const int kBones = 20;
const int kKeys = 30;
const int kFrames = 60;

// 500 animations, each looping one clip over 20 bones of its own, in the manager's
// per-frame list.
class Crowd
{
public:
    Crowd() : m_Time(kMemBaseObject, kCreationModeNormal), m_Manager(kMemBaseObject, kCreationModeNormal)
    {
        // Both managers are installed before the crowd is built and played; the destructor takes
        // them out again before the members are destroyed.
        SetManagerByIndex(kManagerTimeManager, &m_Time);
        SetManagerByIndex(kManagerAnimationManager, &m_Manager);
        m_Time.SetTime(0.0);
        AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        m_World.Keep(clip);
        std::mt19937 random(11);
        // 30 keys spaced 1/29 s make a clip of 1 s, as long as the 60 frames of a round. The track
        // paths match the names given to the bones below.
        for (int b = 0; b < kBones; ++b)
            clip->GetPositionCurves().push_back(MakeRandomTrack<Vector3Curve>("bone" + std::to_string(b), random, &RandomVector, kKeys, 1.0F / float(kKeys - 1)));
        clip->SetWrapMode(AnimationState::kWrapLoop);
        clip->WakeUp(kWakeUpCreatedByCode);
        for (int c = 0; c < kComponents; ++c)
        {
            Corvid::GameObject& root = m_World.MakeGameObject("walker");
            // The bones are direct children of their own root, so one clip with paths such as
            // "bone3" serves all the components.
            for (int b = 0; b < kBones; ++b)
                m_World.MakeGameObject(("bone" + std::to_string(b)).c_str()).QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
            Animation& animation = m_World.AddComponent<Animation>(root);
            animation.SetPlayAutomatically(false);
            animation.SetClips({PPtr<AnimationClip>(clip)});
            animation.Play(*animation.GetStateAt(0), Animation::kStopSameLayer);
            m_Animations.push_back(&animation);
        }
        Frame(0, false);  // binds every component once
    }
    ~Crowd()
    {
        SetManagerByIndex(kManagerAnimationManager, nullptr);
        SetManagerByIndex(kManagerTimeManager, nullptr);
    }

    void Frame(int frame, bool plain)
    {
        // Round 2, frame 30 is at (2 * 60 + 30) / 60 = 2.5 s. Restarting at 0 in each round would
        // make the clock jump back.
        m_Time.SetTime(double(m_Round * kFrames + frame) / 60.0);
        if (!plain)
        {
            m_Manager.UpdateAnimations();
            return;
        }
        const double now = m_Time.GetCurTime();
        for (Animation* animation : m_Animations)
        {
            // One state is enough, because each component was given a single clip.
            AdvanceAnimationState(*animation->GetStates()[0], now, animation);
            animation->Sample();
        }
    }

    double Frames(bool plain)
    {
        // Raised before the first frame, so the first timed round starts at 1 s, after the binding
        // frame at 0.
        ++m_Round;
        const double start = ThreadSeconds();
        for (int frame = 0; frame < kFrames; ++frame)
            Frame(frame, plain);
        return ThreadSeconds() - start;
    }

private:
    TimeManager m_Time;
    AnimationManager m_Manager;
    // Declared after the managers and so destroyed before them, while both objects still exist.
    RendererWorld m_World;
    std::vector<Animation*> m_Animations;
    int m_Round = 0;
};

void BM_AnimationManagerUpdate(benchmark::State& state)
{
    // Must come before Crowd, whose constructor creates a clip and components.
    RegisterAnimationBenchClasses();
    Crowd crowd;
    for (auto _ : state)
        crowd.Frames(false);
    const std::vector<double> best = BestAlternatingSelfTimed(10, [&] { return crowd.Frames(false); }, [&] { return crowd.Frames(true); });
    state.counters["vs_plain"] = best[0] / best[1];
    // The best time covers a whole round: 0.03 s over 60 frames is 500 microseconds a frame.
    state.counters["us_per_frame"] = best[0] * 1e6 / kFrames;
}
BENCHMARK(BM_AnimationManagerUpdate)->Unit(benchmark::kMillisecond);
} // namespace
