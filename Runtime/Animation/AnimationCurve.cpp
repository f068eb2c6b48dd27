/*
 * Evaluates keyframe curves as cubic segments, edits their keys and reads them from a stream or a
 * resource image. The two methods for a cache miss find the segment around a time, store its
 * polynomial in a cache and answer from it; they are const but still write that cache.
 * EvaluateUncached works from the keys directly and uses the cache's index just as a search hint.
 * Searches need keys in time order, and the editing methods reset both caches because these hold
 * values worked out from the keys.
 */
#include "Runtime/Animation/AnimationCurve.h"

#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kSourceFile = "Runtime/Animation/AnimationCurve";
const float kInfinity = std::numeric_limits<float>::infinity();
// Keys nearer than this count as one time when a key is moved.
const float kMoveKeyTolerance = 0.00001F;
// The cache fill's smallest segment width.
const float kSmallestSegment = 0.0001F;

float SafeSlope(float rise, float run)
{
    return std::fabs(run) > kMoveKeyTolerance ? rise / run : 0.0F;
}

template<class Key>
bool IsEarlier(const Key& a, const Key& b)
{
    return a.time < b.time;
}
}

// Rounding down rather than toward zero keeps negative times inside the range: with length 2, 5
// gives 1 and -0.5 gives 1.5.
float WrapRepeat(float t, float length)
{
    if (length == 0.0F)
        return 0.0F;
    return t - length * std::floor(t / length);
}

// Repeats over twice the length and folds the second half back: with length 2, both 1 and 3 give
// 1.
float WrapPingPong(float t, float length)
{
    if (length == 0.0F)
        return 0.0F;
    return length - std::fabs(WrapRepeat(t, length * 2.0F) - length);
}

// Modes other than 2 and 4 become clamp, so converting there and back isn't lossless: mode 1
// returns as 8.
int32_t WrapCodeFromScriptWrapMode(int32_t mode)
{
    if (mode == 2)
        return kWrapRepeat;
    if (mode == 4)
        return kWrapPingPong;
    return kWrapClamp;
}

int32_t ScriptWrapModeFromWrapCode(int32_t code)
{
    if (code == kWrapRepeat)
        return 2;
    if (code == kWrapPingPong)
        return 4;
    return 8;
}

void ReportRepairedCurveKeys()
{
    ReportLogMessage("An animation curve read from a file has keys whose times are not finite or not in time order: "
                     "those keys were dropped and the rest sorted.", 0, kSourceFile, 0, kLogModeError, 0);
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_Curve(kMemAnimation), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp)
{
}

template<class T>
void AnimationCurveTpl<T>::ResetEvaluationCaches()
{
    m_EvaluationCache = Cache();
    m_ClampCache = Cache();
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinityCode(int32_t code)
{
    m_PreInfinity = code;
    ResetEvaluationCaches();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinityCode(int32_t code)
{
    m_PostInfinity = code;
    ResetEvaluationCaches();
}

// Returns the indices of the keys on either side of the time. Callers pass the cached index as the
// hint, and up to three segments from it are tried before a binary search. With keys at 0, 1, 2, 3
// and hint 0, time 2.5 is found as (2, 3) without one. The curve must have at least one key.
template<class T>
std::pair<int, int> AnimationCurveTpl<T>::FindSegment(float time, int hint) const
{
    const int n = int(m_Curve.size());
    const Keyframe* keys = m_Curve.data();
    if (hint >= 0 && hint < n)
    {
        if (keys[hint].time < time)
        {
            for (int j = hint; j < hint + 3; ++j)
            {
                if (j + 1 < n && time < keys[j + 1].time)
                    return {j, j + 1};
            }
        }
        else
        {
            for (int j = hint; j > hint - 3; --j)
            {
                if (j >= 0 && time >= keys[j].time)
                    return {j, std::min(j + 1, n - 1)};
            }
        }
    }
    // Finds the first key later than the time, so a time right on a key starts the segment to its
    // right: keys 0, 2, 5 and time 2 give (1, 2).
    const int p = int(std::upper_bound(keys, keys + n, time, [](float t, const Keyframe& key) { return t < key.time; }) - keys);
    // A time before the first key still answers the first segment.
    return {std::max(p - 1, 0), std::min(p, n - 1)};
}

// Stores the Hermite curve as a cubic in the time since the left key, highest power first. The
// offset moves the segment to the repetition the time lies in. For values 0 to 4 over a width of 2
// with flat slopes the coefficients are -1, 3, 0, 0, which give 2 at time 1 and 4 at time 2.
template<class T>
void AnimationCurveTpl<T>::FillSegmentCache(Cache& cache, int lhs, int rhs, float offset) const
{
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + offset;
    cache.timeEnd = right.time + offset;
    // Two keys at one time, or the last key paired with itself, would otherwise divide by zero
    // below.
    float dx = right.time - left.time;
    dx = dx < kSmallestSegment ? kSmallestSegment : dx;
    const float inverseSquare = 1.0F / (dx * dx);
    const float* leftValue = CurveComponents(left.value);
    const float* rightValue = CurveComponents(right.value);
    const float* outSlope = CurveComponents(left.outSlope);
    const float* inSlope = CurveComponents(right.inSlope);
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
    {
        const float dy = rightValue[c] - leftValue[c];
        const float m0 = outSlope[c];
        const float m1 = inSlope[c];
        // An infinite slope on either side marks a step: the component holds the left value up to
        // the next key, and infinity stays out of the arithmetic.
        const bool stepped = m0 == kInfinity || m1 == kInfinity;
        CurveComponents(cache.coeff[0])[c] = stepped ? 0.0F : ((m0 * dx + m1 * dx - dy - dy) * inverseSquare) / dx;
        CurveComponents(cache.coeff[1])[c] = stepped ? 0.0F : (3.0F * dy - 2.0F * m0 * dx - m1 * dx) * inverseSquare;
        CurveComponents(cache.coeff[2])[c] = stepped ? 0.0F : m0;
        CurveComponents(cache.coeff[3])[c] = leftValue[c];
    }
}

template<class T>
void AnimationCurveTpl<T>::FillConstantCache(Cache& cache, float start, float end, const T& value)
{
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveValueTraits<T>::Zero();
    cache.coeff[3] = value;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateMissed(float time) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return CurveValueTraits<T>::Zero();
    // A time that is not a number would search below the first key.
    if (n == 1 || std::isnan(time))
        return m_Curve[0].value;
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (first <= time && time < last)
    {
        const std::pair<int, int> segment = FindSegment(time, m_EvaluationCache.index);
        FillSegmentCache(m_EvaluationCache, segment.first, segment.second, 0.0F);
        return m_EvaluationCache.Evaluate(time);
    }
    const int32_t code = time >= last ? m_PostInfinity : m_PreInfinity;
    if (code == kWrapClamp)
    {
        // Past the end one constant piece covers the rest of time. Before the start it begins 1000
        // earlier than the asked time, so somewhat earlier times fall inside it too; time -5 with
        // the first key at 0 caches -1005 to 0.
        if (time >= last)
            FillConstantCache(m_EvaluationCache, last, kInfinity, m_Curve[n - 1].value);
        else if (std::isfinite(time))
            FillConstantCache(m_EvaluationCache, time - 1000.0F, first, m_Curve[0].value);
        // From -infinity the cache would start there and answer NaN (infinity less infinity) for it.
        return time >= last ? m_Curve[n - 1].value : m_Curve[0].value;
    }
    // An infinite time has no repetition to lie in.
    if (!std::isfinite(time))
        return m_Curve[0].value;
    if (code == kWrapRepeat)
    {
        // With keys from 1 to 3, time 6 wraps to 2. The segment around 2 is cached with offset 4,
        // so it covers 6 itself and nearby times in that repetition.
        const float wrapped = first + WrapRepeat(time - first, last - first);
        const std::pair<int, int> segment = FindSegment(wrapped, m_EvaluationCache.index);
        FillSegmentCache(m_EvaluationCache, segment.first, segment.second, time - wrapped);
        return m_EvaluationCache.Evaluate(time);
    }
    // Ping-pong isn't cached: every second pass runs backwards, which shifting a segment cannot
    // express.
    return EvaluateUncached(time);
}

// Ignores the wrap codes and holds the end values outside the keys, with a cache of its own so
// that it doesn't displace the wrapped one. A time exactly on the last key pairs that key with
// itself and gives its value.
template<class T>
T AnimationCurveTpl<T>::EvaluateClampedMissed(float time) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return CurveValueTraits<T>::Zero();
    if (std::isnan(time))
        return m_Curve[0].value;
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (time > last)
    {
        FillConstantCache(m_ClampCache, last, kInfinity, m_Curve[n - 1].value);
        return m_ClampCache.coeff[3];
    }
    if (time < first)
    {
        if (std::isfinite(time))
            FillConstantCache(m_ClampCache, time - 1000.0F, first, m_Curve[0].value);
        return m_Curve[0].value;
    }
    const std::pair<int, int> segment = FindSegment(time, m_ClampCache.index);
    FillSegmentCache(m_ClampCache, segment.first, segment.second, 0.0F);
    return m_ClampCache.Evaluate(time);
}

// Maps the time into the keys by the wrap codes, then blends the two keys with Hermite weights;
// halfway, each value counts 0.5 and the scaled slopes 0.125 and -0.125.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float time) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return CurveValueTraits<T>::Zero();
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    float mapped = time;
    if (time < first || time > last)
    {
        const int32_t code = time < first ? m_PreInfinity : m_PostInfinity;
        if (code == kWrapClamp)
            mapped = time < first ? first : last;
        else if (!std::isfinite(time))
            return m_Curve[0].value;
        else if (code == kWrapPingPong)
            mapped = first + WrapPingPong(time - first, last - first);
        else
            mapped = first + WrapRepeat(time - first, last - first);
    }
    // A NaN fails both range tests above and arrives here unmapped.
    if (std::isnan(mapped))
        return m_Curve[0].value;

    const std::pair<int, int> segment = FindSegment(mapped, m_EvaluationCache.index);
    const Keyframe& left = m_Curve[segment.first];
    const Keyframe& right = m_Curve[segment.second];
    const float dx = right.time - left.time;
    float s = 0.0F;
    T m0 = CurveValueTraits<T>::Zero();
    T m1 = CurveValueTraits<T>::Zero();
    // At zero width the slopes stay zero, since an infinite slope times zero would be NaN, and the
    // left value results.
    if (dx != 0.0F)
    {
        s = (mapped - left.time) / dx;
        m0 = left.outSlope * dx;
        m1 = right.inSlope * dx;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    T value = left.value * (2.0F * s3 - 3.0F * s2 + 1.0F) + m0 * (s3 - 2.0F * s2 + s) + m1 * (s3 - s2) + right.value * (-2.0F * s3 + 3.0F * s2);
    const float* outSlope = CurveComponents(left.outSlope);
    const float* inSlope = CurveComponents(right.inSlope);
    // Infinite slopes have spoiled these components by now, so they are overwritten with the left
    // value, the same step FillSegmentCache makes.
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
    {
        if (outSlope[c] == kInfinity || inSlope[c] == kInfinity)
            CurveComponents(value)[c] = CurveComponents(left.value)[c];
    }
    return value;
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetKeyTimeSpan() const
{
    if (m_Curve.empty())
        return {kInfinity, -kInfinity};
    return {m_Curve[0].time, m_Curve[m_Curve.size() - 1].time};
}

// Returns the new key's index, or -1 if the time isn't finite or is already taken by a key. Adding
// 2 to keys 0, 1, 3 returns 2; adding 1 returns -1.
template<class T>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    ResetEvaluationCaches();
    if (!std::isfinite(key.time))
        return -1;
    Keyframe* position = std::lower_bound(m_Curve.begin(), m_Curve.end(), key, IsEarlier<Keyframe>);
    if (position != m_Curve.end() && position->time == key.time)
        return -1;
    return int(m_Curve.insert(position, &key, &key + 1) - m_Curve.begin());
}

template<class T>
int AnimationCurveTpl<T>::AddKeySmoothTangents(float time, const T& value)
{
    const int index = AddKey(Keyframe(time, value));
    if (index == -1)
        return -1;
    // The neighbours' slopes are recalculated as well, because their secants now lead to the new
    // key.
    if (index > 0)
        SmoothCurveTangents(*this, index - 1, 0.0F);
    SmoothCurveTangents(*this, index, 0.0F);
    if (index + 1 < GetKeyCount())
        SmoothCurveTangents(*this, index + 1, 0.0F);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    ResetEvaluationCaches();
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

template<class T>
int AnimationCurveTpl<T>::FindIndex(float time) const
{
    const int n = int(m_Curve.size());
    // The negated comparisons also send NaN to -1. A time equal to an inner key yields the key
    // before it: 1 among 0, 1, 2 gives 0.
    if (n == 0 || !(time > m_Curve[0].time) || !(time < m_Curve[n - 1].time))
        return -1;
    Keyframe probe;
    probe.time = time;
    const int k = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), probe, IsEarlier<Keyframe>) - m_Curve.begin());
    return std::clamp(k - 1, 0, n - 2);
}

// Removes and re-adds the key, so its index may change. If the new time is not finite or falls
// within 0.00001 of a neighbouring key, the old time is used again with the new value and slopes.
template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const Keyframe& key)
{
    const float oldTime = m_Curve[index].time;
    RemoveKeys(index, index + 1);
    Keyframe moved = key;
    const int n = GetKeyCount();
    const auto near = [&](int k) { return std::fabs(m_Curve[k].time - moved.time) < kMoveKeyTolerance; };
    if (!std::isfinite(moved.time))
        moved.time = oldTime;
    else if (n > 0)
    {
        const int b = FindIndex(moved.time);
        bool tooNear;
        if (b >= 0)
            tooNear = (b > 0 && near(b - 1)) || near(b) || (b + 1 < n && near(b + 1)) || near(n - 1);
        else
            tooNear = near(0) || near(n - 1);
        if (tooNear)
            moved.time = oldTime;
    }
    return AddKey(moved);
}

// The new list is built apart and swapped in last, so the keys passed in may be the curve's own.
// Keys sharing a time are kept in their given order, unlike in AddKey.
template<class T>
void AnimationCurveTpl<T>::SetKeys(const Keyframe* keys, size_t count)
{
    KeyframeContainer kept(kMemAnimation);
    kept.reserve(count);
    for (size_t k = 0; k < count; ++k)
    {
        if (std::isfinite(keys[k].time))
            kept.push_back(keys[k]);
    }
    if (kept.size() != count)
        ReportLogMessage("AnimationCurve.SetKeys: keys whose time is not a finite number were dropped.", 0, kSourceFile, 0, kLogModeError, 0);
    std::stable_sort(kept.begin(), kept.end(), IsEarlier<Keyframe>);
    m_Curve.swap(kept);
    ResetEvaluationCaches();
}

template<class T>
bool AnimationCurveTpl<T>::RepairKeysReadFromFile()
{
    bool ordered = true;
    for (size_t k = 0; k < m_Curve.size() && ordered; ++k)
        ordered = std::isfinite(m_Curve[k].time) && (k == 0 || m_Curve[k - 1].time <= m_Curve[k].time);
    if (ordered)
        return false;
    // A copy of our own: keys in a resource image are not ours to change.
    KeyframeContainer kept(kMemAnimation);
    kept.reserve(m_Curve.size());
    for (const Keyframe& key : m_Curve)
    {
        if (std::isfinite(key.time))
            kept.push_back(key);
    }
    std::stable_sort(kept.begin(), kept.end(), IsEarlier<Keyframe>);
    m_Curve.swap(kept);
    ResetEvaluationCaches();
    return true;
}

template<class T>
void AnimationCurveTpl<T>::ReadKeys(BinaryReadTransfer& transfer)
{
    const int image = transfer.GetActiveResourceImage();
    if (image == BinaryReadTransfer::kNoResourceImage)
    {
        transfer.Transfer(m_Curve, "m_Curve", 1);
        return;
    }
    transfer.SetActiveResourceImage(BinaryReadTransfer::kNoResourceImage);
    uint32_t count = 0;
    uint32_t offset = 0;
    transfer.Transfer(count, "ri_size");
    transfer.Transfer(offset, "ri_offset");
    const ResourceImage* resource = transfer.GetResourceImage(image);
    const uint64_t bytes = uint64_t(count) * sizeof(Keyframe);
    // Testing the offset first keeps the subtraction from wrapping, and the 64-bit byte count
    // keeps the product from overflowing. With 1000 bytes in the image and offset 900, keys
    // needing more than 100 bytes are refused and the curve ends up empty.
    if (resource == nullptr || resource->GetData() == nullptr || offset > resource->GetSize() || bytes > resource->GetSize() - offset)
    {
        transfer.GetCachedReader().ReportCorruption();
        m_Curve.clear();
        return;
    }
    uint8_t* elements = resource->GetData() + offset;
    // Keys lie in the image as they lie in memory; unaligned ones are copied out.
    if (reinterpret_cast<uintptr_t>(elements) % alignof(Keyframe) == 0)
        m_Curve = KeyframeContainer(reinterpret_cast<Keyframe*>(elements), count, kMemAnimation);
    else
    {
        m_Curve.resize_uninitialized(count);
        if (bytes != 0)
            memcpy(static_cast<void*>(m_Curve.data()), elements, bytes);
    }
}

// Sets both slopes to the mean of the secants to the neighbours, weighted by the bias: 0 averages
// them, 1 takes only the left, -1 only the right. Keys (0, 0), (1, 2), (2, 2) give the middle one
// slope 1. End keys have one secant and ignore the bias.
template<class T>
void SmoothCurveTangents(AnimationCurveTpl<T>& curve, int index, float bias)
{
    typedef typename AnimationCurveTpl<T>::Keyframe Key;
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    Key* keys = curve.m_Curve.data();
    T slope;
    for (int c = 0; c < CurveValueTraits<T>::kComponents; ++c)
    {
        float& s = CurveComponents(slope)[c];
        const auto rise = [&](int k) { return CurveComponents(keys[k + 1].value)[c] - CurveComponents(keys[k].value)[c]; };
        const auto run = [&](int k) { return keys[k + 1].time - keys[k].time; };
        // The end keys take the middle keys' guard too: keys at one time have no secant.
        if (index == 0)
            s = SafeSlope(rise(0), run(0));
        else if (index == n - 1)
            s = SafeSlope(rise(n - 2), run(n - 2));
        else
            s = SafeSlope(rise(index - 1), run(index - 1)) * (bias + 1.0F) * 0.5F + SafeSlope(rise(index), run(index)) * (1.0F - bias) * 0.5F;
    }
    keys[index].inSlope = slope;
    keys[index].outSlope = slope;
    curve.ResetEvaluationCaches();
}

// The template bodies are defined here and not in the header, so another value type needs its own
// instantiation in this list to link.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
template void SmoothCurveTangents(AnimationCurveTpl<float>&, int, float);
template void SmoothCurveTangents(AnimationCurveTpl<Vector3f>&, int, float);
template void SmoothCurveTangents(AnimationCurveTpl<Quaternionf>&, int, float);
