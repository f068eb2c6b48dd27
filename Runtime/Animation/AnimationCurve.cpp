#include "Runtime/Animation/AnimationCurve.h"

#include <algorithm>

AnimationCurve::AnimationCurve()
    : m_Curve(kMemAnimation), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp)
{
}

void AnimationCurve::SetKeys(const Keyframe* keys, size_t count)
{
    m_Curve.resize_uninitialized(count);
    std::copy(keys, keys + count, m_Curve.begin());
    std::stable_sort(m_Curve.begin(), m_Curve.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    ResetEvaluationCaches();
}

void AnimationCurve::ResetEvaluationCaches()
{
    m_EvaluationCache = Cache();
    m_ClampCache = Cache();
}
