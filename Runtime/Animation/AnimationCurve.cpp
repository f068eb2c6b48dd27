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

float AnimationCurve::Evaluate(float time) const
{
    const size_t count = m_Curve.size();
    if (count == 0)
        return 0.0F;
    if (count == 1 || time <= m_Curve[0].time)
        return m_Curve[0].value;
    if (time >= m_Curve[count - 1].time)
        return m_Curve[count - 1].value;
    const Keyframe* upper = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                                             [](float t, const Keyframe& key) { return t < key.time; });
    const Keyframe& lhs = upper[-1];
    const Keyframe& rhs = *upper;
    const float dx = rhs.time - lhs.time;
    if (dx <= 0.0F)
        return lhs.value;
    const float t = (time - lhs.time) / dx;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0F * t3 - 3.0F * t2 + 1.0F;
    const float h10 = t3 - 2.0F * t2 + t;
    const float h01 = -2.0F * t3 + 3.0F * t2;
    const float h11 = t3 - t2;
    return h00 * lhs.value + h10 * dx * lhs.outSlope + h01 * rhs.value + h11 * dx * rhs.inSlope;
}
