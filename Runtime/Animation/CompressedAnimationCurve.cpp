/*
 * Packs a rotation track into bit vectors and unpacks it again. Packing turns key times into whole
 * hundredths and stores their differences, with values and slopes in vectors of their own.
 * Unpacking compares the counts of the vectors before it allocates or reads anything, then sums
 * the differences back into times. CompressQuatCurve does not test its input itself, so
 * CanCompressQuatCurve has to be asked first.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include "Runtime/Animation/AnimationTracks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const int kSlopeBits = 6;
const int kQuatFloats = 4;
// Hundredths of a second that a 32-bit time can hold.
const double kTimeUnitsLimit = 4294967296.0;

bool IsFiniteQuat(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Times are kept from the earlier of 0 and the first key.
float TimeOrigin(const AnimationCurveQuat::KeyframeContainer& keys)
{
    return keys.empty() ? 0.0F : std::min(0.0F, keys[0].time);
}
}

bool CompressedAnimationCurve::CanCompressQuatCurve(const QuaternionCurve& track)
{
    const AnimationCurveQuat::KeyframeContainer& keys = track.curve.GetKeys();
    const float origin = TimeOrigin(keys);
    for (const AnimationCurveQuat::Keyframe& key : keys)
    {
        if (!std::isfinite(key.time) || !IsFiniteQuat(key.value) || !IsFiniteQuat(key.inSlope) || !IsFiniteQuat(key.outSlope))
            return false;
        // A float of 2^32 or more has no uint32_t value, and converting it in CompressQuatCurve
        // would be undefined.
        if (double((key.time - origin) * 100.0F) >= kTimeUnitsLimit)
            return false;
    }
    return true;
}

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& track)
{
    const AnimationCurveQuat::KeyframeContainer& keys = track.curve.GetKeys();
    const int n = int(keys.size());
    const float origin = TimeOrigin(keys);

    std::vector<uint32_t> deltas(static_cast<size_t>(n));
    std::vector<Quaternionf> values(static_cast<size_t>(n));
    uint32_t previous = 0;
    // Stays true while each key's two slopes are equal, and then one set is stored. For 3 keys
    // that is 12 floats instead of 24; DecompressQuatCurve tells the two layouts apart by this
    // count alone.
    bool sameSlopes = true;
    for (int i = 0; i < n; ++i)
    {
        const uint32_t units = uint32_t((keys[i].time - origin) * 100.0F);
        // Keys at 0, 0.5 and 1.25 seconds become 0, 50 and 125 units, stored as 0, 50 and 75. Keys
        // must ascend: a step back would wrap to a huge difference, and DecompressQuatCurve would
        // reject the record for its sum.
        deltas[i] = units - previous;
        previous = units;
        values[i] = keys[i].value;
        sameSlopes = sameSlopes && keys[i].inSlope == keys[i].outSlope;
    }
    PackInts(m_Times, deltas.data(), n);
    PackQuats(m_Values, values.data(), n);

    std::vector<float> slopes;
    slopes.reserve(size_t(n) * kQuatFloats * (sameSlopes ? 1 : 2));
    for (int i = 0; i < n; ++i)
        slopes.insert(slopes.end(), &keys[i].inSlope.x, &keys[i].inSlope.x + kQuatFloats);
    if (!sameSlopes)
    {
        // The out slopes follow as one block after all the in slopes, not interleaved per key; the
        // reader finds them at item n + i.
        for (int i = 0; i < n; ++i)
            slopes.insert(slopes.end(), &keys[i].outSlope.x, &keys[i].outSlope.x + kQuatFloats);
    }
    // No values would give an infinite start and range.
    m_Slopes = PackedFloatVector();
    if (!slopes.empty())
        PackFloats(m_Slopes, slopes.data(), 1, sizeof(float), int(slopes.size()), kSlopeBits, false);

    m_PreInfinity = track.curve.GetPreInfinityCode();
    m_PostInfinity = track.curve.GetPostInfinityCode();
    m_Path = track.path;
}

bool CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& track) const
{
    track.path = m_Path;
    track.curve.SetPreInfinityCode(m_PreInfinity);
    track.curve.SetPostInfinityCode(m_PostInfinity);
    track.curve.SetKeys(nullptr, 0);

    // Each vector must hold its items before any is unpacked; the value bytes bound n.
    const uint64_t n = m_Times.m_NumItems;
    const uint64_t slopeCount = m_Slopes.m_NumItems;
    if (!m_Times.IsConsistent() || !m_Values.IsConsistent() || !m_Slopes.IsConsistent() || m_Values.m_NumItems != n ||
        (slopeCount != n * kQuatFloats && slopeCount != n * kQuatFloats * 2) || !std::isfinite(m_Slopes.m_Start) || !std::isfinite(m_Slopes.m_Range))
        return false;

    std::vector<uint32_t> deltas(n);
    UnpackInts(m_Times, deltas.data());
    // Summed in 64 bits, so that damaged differences cannot wrap round to a total that looks
    // valid.
    uint64_t units = 0;
    for (uint32_t delta : deltas)
        units += delta;
    if (units > 0xFFFFFFFFull)
        return false;

    std::vector<Quaternionf> values(n);
    UnpackQuats(m_Values, values.data());
    std::vector<float> slopes(slopeCount);
    if (slopeCount != 0)
        UnpackFloats(m_Slopes, slopes.data(), 1, sizeof(float));
    const bool separateOut = slopeCount == n * kQuatFloats * 2;

    AnimationCurveQuat::KeyframeContainer keys(kMemAnimation);
    keys.resize_uninitialized(n);
    units = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        // The whole units are accumulated and then converted, so float rounding does not build up
        // along the track.
        units += deltas[i];
        AnimationCurveQuat::Keyframe& key = keys[i];
        key.time = float(double(units) * 0.01);
        key.value = values[i];
        const float* in = &slopes[i * kQuatFloats];
        const float* out = separateOut ? &slopes[(n + i) * kQuatFloats] : in;
        key.inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        key.outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
    track.curve.SetKeys(keys.data(), keys.size());
    return true;
}
