#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "Bench/BenchTiming.h"
#include "Bench/Runtime/Animation/AnimationBenchSupport.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimationStateWeights.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
const int kBones = 60;
const int kKeys = 30;
const float kLength = 1.0F;
const int kFrames = 120;

template<class Track, class Value>
Track MakeTrack(const std::string& path, std::mt19937& random, Value (*value)(std::mt19937&))
{
    return MakeRandomTrack<Track>(path, random, value, kKeys, kLength / float(kKeys - 1));
}

// One state's curves of one bone, as the direct loop holds them.
struct BoneCurves
{
    const AnimationCurveQuat* rotation;
    const AnimationCurveVec3* position;
    const AnimationCurveVec3* scale;
};

// A root with 60 bones under it, each with rotation, position and scale curves in every clip
// (180 bound properties), and an animation playing one looping state per clip.
class AnimatedRig
{
public:
    // Layers of the states in play order; weights are set per frame. The classes are
    // registered before the world is made.
    explicit AnimatedRig(const std::vector<int>& layers) : m_Time(kMemBaseObject, kCreationModeNormal)
    {
        SetManagerByIndex(kManagerTimeManager, &m_Time);
        m_Root = m_World.MakeGameObject("root").QueryComponent<Transform>();
        for (int b = 0; b < kBones; ++b)
        {
            Transform* bone = m_World.MakeGameObject(("bone" + std::to_string(b)).c_str()).QueryComponent<Transform>();
            bone->SetParent(m_Root);
            m_Bones.push_back(bone);
        }
        m_Animation = &m_World.AddComponent<Animation>(m_Root->GetGameObject());
        std::mt19937 random(7);
        for (size_t s = 0; s < layers.size(); ++s)
        {
            AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfClass(kClassIDAnimationClip, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
            m_World.Keep(clip);
            for (int b = 0; b < kBones; ++b)
            {
                const std::string path = "bone" + std::to_string(b);
                clip->GetRotationCurves().push_back(MakeTrack<QuaternionCurve>(path, random, &RandomRotation));
                clip->GetPositionCurves().push_back(MakeTrack<Vector3Curve>(path, random, &RandomVector));
                clip->GetScaleCurves().push_back(MakeTrack<Vector3Curve>(path, random, &RandomVector));
            }
            clip->WakeUp(kWakeUpCreatedByCode);
            AnimationState& state = m_Animation->AddState("state" + std::to_string(s), clip, 0.0, AnimationState::kWrapLoop);
            state.SetEnabled(true);
            state.SetLayer(layers[s]);
            m_States.push_back(&state);
            std::vector<BoneCurves> curves;
            for (int b = 0; b < kBones; ++b)
                curves.push_back({&clip->GetRotationCurves()[size_t(b)].curve, &clip->GetPositionCurves()[size_t(b)].curve, &clip->GetScaleCurves()[size_t(b)].curve});
            m_Curves.push_back(curves);
        }
        SetFrame(0);
        m_Animation->Sample();  // binds and sorts once, as the first frame of play does
        // The direct loop blends in the animation's sorted order, so both use the same weights.
        for (AnimationState* sorted : m_Animation->GetStates())
            for (size_t s = 0; s < m_States.size(); ++s)
                if (m_States[s] == sorted)
                    m_SortedIndex.push_back(s);
    }

    ~AnimatedRig() { SetManagerByIndex(kManagerTimeManager, nullptr); }

    size_t BoundProperties() { return m_Animation->GetBoundCurves().size(); }

    // The frame's time on every state; a two-state rig cross-fades over the frames.
    void SetFrame(int frame)
    {
        const double time = double(frame) / 60.0;
        for (AnimationState* state : m_States)
            state->SetTime(time);
        if (m_States.size() == 2)
        {
            const float fade = float(frame % kFrames) / float(kFrames);
            m_States[0]->SetWeight(1.0F - fade);
            m_States[1]->SetWeight(fade);
        }
        else
            for (size_t s = 0; s < m_States.size(); ++s)
                m_States[s]->SetWeight(0.3F + 0.2F * float(s));
    }

    double Frames(bool plain)
    {
        const double start = ThreadSeconds();
        for (int frame = 0; frame < kFrames; ++frame)
            Frame(frame, plain);
        return ThreadSeconds() - start;
    }

    void Frame(int frame, bool plain)
    {
        SetFrame(frame);
        if (plain)
            DirectFrame();
        else
            m_Animation->Sample();
    }

    Vector3f Checksum() const
    {
        Vector3f sum(0, 0, 0);
        for (Transform* bone : m_Bones)
            sum += bone->GetLocalPosition() + bone->GetLocalScale();
        return sum;
    }

private:
    // The same evaluations, weights, sign rule, writes and change notifications without the
    // bound tables: the states' curves held by bone.
    void DirectFrame()
    {
        const int count = int(m_SortedIndex.size());
        AnimationState* const* states = m_Animation->GetStates().data();
        float weights[Animation::kMaxActiveStates];
        CalculateStateWeights(states, count, weights, (1u << count) - 1u);
        for (int b = 0; b < kBones; ++b)
        {
            Transform& bone = *m_Bones[size_t(b)];
            Quaternionf rotation(0, 0, 0, 0);
            Vector3f position(0, 0, 0);
            Vector3f scale(0, 0, 0);
            for (int i = 0; i < count; ++i)
            {
                const BoneCurves& curves = m_Curves[m_SortedIndex[size_t(i)]][size_t(b)];
                const float t = states[i]->GetSamplingTime();
                const Quaternionf q = EvaluateCurveCached(*curves.rotation, t);
                const float sign = Dot(rotation, q) < 0.0F ? -1.0F : 1.0F;
                rotation = rotation + q * (sign * weights[i]);
                position += EvaluateCurveCached(*curves.position, t) * weights[i];
                scale += EvaluateCurveCached(*curves.scale, t) * weights[i];
            }
            const_cast<Quaternionf&>(bone.GetLocalRotation()) = NormalizeQuaternionOrIdentity(rotation);
            const_cast<Vector3f&>(bone.GetLocalPosition()) = position;
            const_cast<Vector3f&>(bone.GetLocalScale()) = scale;
            bone.UpdateLocalScaleType();
        }
        const int mask = m_Animation->GetTransformChangeMask();
        for (Transform* bone : m_Bones)
            bone->SendTransformChanged(mask);
    }

    TimeManager m_Time;
    RendererWorld m_World;
    Transform* m_Root;
    std::vector<Transform*> m_Bones;
    Animation* m_Animation;
    std::vector<AnimationState*> m_States;
    std::vector<std::vector<BoneCurves>> m_Curves;
    std::vector<size_t> m_SortedIndex;
};

void Report(benchmark::State& state, AnimatedRig& rig)
{
    // Both ways must reach the same pose, or they do not do the same work.
    rig.Frame(37, false);
    const Vector3f engine = rig.Checksum();
    rig.Frame(37, true);
    const Vector3f direct = rig.Checksum();
    if (std::fabs(engine.x - direct.x) + std::fabs(engine.y - direct.y) + std::fabs(engine.z - direct.z) > 1e-3F)
    {
        state.SkipWithError("the direct loop reaches another pose than the animation");
        return;
    }
    for (auto _ : state)
        rig.Frames(false);
    const std::vector<double> best = BestAlternatingSelfTimed(15, [&] { return rig.Frames(false); }, [&] { return rig.Frames(true); });
    benchmark::DoNotOptimize(rig.Checksum());
    state.counters["vs_plain"] = best[0] / best[1];
    state.counters["ns_per_property"] = best[0] * 1e9 / (double(kFrames) * double(rig.BoundProperties()));
    state.counters["properties"] = double(rig.BoundProperties());
}

// Two states of one layer cross-fading over the frames.
void BM_AnimationSample_CrossFade(benchmark::State& state)
{
    RegisterAnimationBenchClasses();
    AnimatedRig rig({0, 0});
    Report(state, rig);
}
BENCHMARK(BM_AnimationSample_CrossFade)->Unit(benchmark::kMicrosecond);

// Four states on two layers: the upper pair takes its share, the lower pair the rest.
void BM_AnimationSample_TwoLayers(benchmark::State& state)
{
    RegisterAnimationBenchClasses();
    AnimatedRig rig({1, 1, 0, 0});
    Report(state, rig);
}
BENCHMARK(BM_AnimationSample_TwoLayers)->Unit(benchmark::kMicrosecond);
} // namespace
