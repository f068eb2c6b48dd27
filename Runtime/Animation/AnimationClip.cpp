/*
 * Saves and loads an animation clip, works out the time range its keys and events cover, and tells
 * one process-wide callback when a clip wakes up or is destroyed. Reading fills the tracks and
 * events first, unpacking rotations that were stored compressed, and then repairs their time
 * order. The range calculation depends on that order, as it looks only at first and last entries.
 * WakeUp forgets the cached range, and the next GetRange call works it out again.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

CORVID_IMPLEMENT_CLASS(AnimationClip)
CORVID_IMPLEMENT_TRANSFER(AnimationClip)

namespace
{
const char* const kSourceFile = "Runtime/Animation/AnimationClip";
const float kInfinity = std::numeric_limits<float>::infinity();
// An inverted range serves both as the marker for a range not yet computed and as the start value
// for widening: the first real span replaces both ends.
const std::pair<float, float> kRangeNotComputed(kInfinity, -kInfinity);
// First key times below this count as negative when compressing.
const float kNegativeTimeTolerance = -0.00001F;
const int32_t kCompressedMetaFlags = 16;

AnimationClip::ClipChangedCallback* s_ClipChanged = nullptr;

typedef AnimationClip::TrackVector<CompressedAnimationCurve> CompressedCurves;

// From the inverted start value, widening by 0.5 to 2 gives (0.5, 2), and then by 0 to 1 gives (0,
// 2).
void Widen(std::pair<float, float>& range, float start, float end)
{
    range.first = std::min(range.first, start);
    range.second = std::max(range.second, end);
}

// Takes each curve's first and last key times as its span, so the keys must be in time order; a
// curve without keys leaves the range as it is.
template<class Tracks>
void WidenByTracks(std::pair<float, float>& range, const Tracks& tracks)
{
    for (const auto& track : tracks)
    {
        const std::pair<float, float> span = track.curve.GetKeyTimeSpan();
        if (!track.curve.GetKeys().empty())
            Widen(range, span.first, span.second);
    }
}

void ReportClip(const AnimationClip& clip, const std::string& message, int mode)
{
    ReportLogMessageString(message, 0, kSourceFile, 0, mode, clip.GetInstanceID());
}

template<class Tracks>
void RepairTracks(const AnimationClip& clip, Tracks& tracks)
{
    for (auto& track : tracks)
    {
        if (track.curve.RepairKeysReadFromFile())
            ReportClip(clip, FormatString("Animation Clip %s: the curve of '%s' has keys whose times are not finite or not in time order; "
                                          "those keys were dropped and the rest sorted.", clip.GetName(), track.path.c_str()), kLogModeError);
    }
}
}

void AnimationClip::SetClipChangedCallback(ClipChangedCallback* callback)
{
    s_ClipChanged = callback;
}

// The cached range starts at (0, 0), not at the marker, so GetRange takes it as computed until
// WakeUp resets it.
AnimationClip::AnimationClip(MemoryLabel label, CreationMode mode)
    : NamedObject(label, mode)
    , m_SampleRate(60.0F)
    , m_Compressed(false)
    , m_WrapMode(0)
    , m_RotationCurves(QuaternionCurves::allocator_type(kMemAnimation))
    , m_PositionCurves(Vector3Curves::allocator_type(kMemAnimation))
    , m_ScaleCurves(Vector3Curves::allocator_type(kMemAnimation))
    , m_FloatCurves(FloatCurves::allocator_type(kMemAnimation))
    , m_Events(Events::allocator_type(kMemAnimation))
    , m_CachedRange(0.0F, 0.0F)
    , m_Bounds(AABB::zero)
{
}

// The state list is still intact here, since members are destroyed after this body, so the
// callback can walk it and unlink the states.
AnimationClip::~AnimationClip()
{
    // Tests and tools run clips without the animation module's callback.
    if (s_ClipChanged != nullptr)
        s_ClipChanged(nullptr, m_AnimationStates, 0);
}

// The range is reset before the callback runs, so a callback that asks for it gets one computed
// from the current tracks.
void AnimationClip::WakeUp(int mode)
{
    Super::WakeUp(mode);
    m_CachedRange = kRangeNotComputed;
    if (s_ClipChanged != nullptr)
        s_ClipChanged(this, m_AnimationStates, mode);
}

// Later edits to tracks or events don't show in the result until the next WakeUp, because the
// cached pair is returned as long as it differs from the marker.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_CachedRange != kRangeNotComputed)
        return m_CachedRange;
    std::pair<float, float> range = kRangeNotComputed;
    WidenByTracks(range, m_RotationCurves);
    WidenByTracks(range, m_PositionCurves);
    WidenByTracks(range, m_ScaleCurves);
    WidenByTracks(range, m_FloatCurves);
    if (!m_Events.empty())
        Widen(range, m_Events.front().time, m_Events.back().time);
    if (range == kRangeNotComputed)
        range = std::make_pair(0.0F, 1.0F);
    m_CachedRange = range;
    return range;
}

// Each branch passes the flag, the plain tracks and the compressed records under the same names
// and in the same order, so the layout doesn't depend on which form holds the data. When writing,
// the form not in use goes out as an empty array.
template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsWriting())
    {
        // A local copy, so that falling back to plain curves changes what is written but not the
        // clip's own setting.
        bool compressed = m_Compressed;
        if (compressed && !std::all_of(m_RotationCurves.begin(), m_RotationCurves.end(), &CompressedAnimationCurve::CanCompressQuatCurve))
        {
            compressed = false;
            ReportClip(*this, FormatString("Animation Clip %s has rotation keys that compressed curves cannot hold (a time, value or slope "
                                           "that is not finite, or a time span past 32-bit hundredths of a second); it was written uncompressed.",
                                           GetName()), kLogModeWarning);
        }
        transfer.Transfer(compressed, "m_Compressed", kCompressedMetaFlags);
        transfer.Align();
        QuaternionCurves noTracks{QuaternionCurves::allocator_type(kMemAnimation)};
        CompressedCurves records{CompressedCurves::allocator_type(kMemAnimation)};
        if (compressed)
        {
            records.resize(m_RotationCurves.size());
            bool reported = false;
            for (size_t i = 0; i < m_RotationCurves.size(); ++i)
            {
                const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
                // Time order makes the first key the smallest, so checking it is enough. A first
                // key at -0.5 is reported, one at -0.000001 is not, and the clip is still
                // compressed either way.
                if (!reported && !curve.GetKeys().empty() && curve.GetKeys()[0].time < kNegativeTimeTolerance)
                {
                    reported = true;
                    ReportClip(*this, FormatString("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, "
                                                   "as negative time keys are not supported in compressed animation clips!", GetName()),
                               kLogModeScriptCreation);
                }
                records[i].CompressQuatCurve(m_RotationCurves[i]);
            }
        }
        transfer.Transfer(compressed ? noTracks : m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(records, "m_CompressedRotationCurves", 1);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        transfer.Transfer(m_Compressed, "m_Compressed", kCompressedMetaFlags);
        transfer.Align();
        CompressedCurves records{CompressedCurves::allocator_type(kMemAnimation)};
        if (!m_Compressed)
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            transfer.Transfer(records, "m_CompressedRotationCurves", 1);
            return;
        }
        QuaternionCurves discarded{QuaternionCurves::allocator_type(kMemAnimation)};
        transfer.Transfer(discarded, "m_RotationCurves", 1);
        transfer.Transfer(records, "m_CompressedRotationCurves", 1);
        // Clearing first makes resize build new tracks throughout; without it, tracks from before
        // the read would be kept and decompressed into.
        m_RotationCurves.clear();
        m_RotationCurves.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            if (!records[i].DecompressQuatCurve(m_RotationCurves[i]))
                ReportClip(*this, FormatString("Animation Clip %s: the compressed rotation curve of '%s' is malformed; the track was read empty.",
                                               GetName(), records[i].m_Path.c_str()), kLogModeError);
        }
    }
    else
    {
        transfer.Transfer(m_Compressed, "m_Compressed", kCompressedMetaFlags);
        transfer.Align();
        CompressedCurves records{CompressedCurves::allocator_type(kMemAnimation)};
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
        transfer.Transfer(records, "m_CompressedRotationCurves", 1);
    }
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsGeneratingTypeTree())
        transfer.SetVersion(3);
    Super::Transfer(transfer);
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    transfer.Transfer(m_Events, "m_Events", 1);
    // Repair waits until here so that it also covers tracks just decompressed.
    if constexpr (TransferFunction::IsReading())
    {
        RepairReadTracks();
        RepairReadEvents();
    }
}

void AnimationClip::RepairReadTracks()
{
    RepairTracks(*this, m_RotationCurves);
    RepairTracks(*this, m_PositionCurves);
    RepairTracks(*this, m_ScaleCurves);
    RepairTracks(*this, m_FloatCurves);
}

void AnimationClip::RepairReadEvents()
{
    const auto earlier = [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; };
    const auto notFinite = [](const AnimationEvent& e) { return !std::isfinite(e.time); };
    // Order is tested only once all times are known to be finite, as a NaN compares false with
    // everything and could hide a wrong order.
    if (std::none_of(m_Events.begin(), m_Events.end(), notFinite) && std::is_sorted(m_Events.begin(), m_Events.end(), earlier))
        return;
    m_Events.erase(std::remove_if(m_Events.begin(), m_Events.end(), notFinite), m_Events.end());
    // Non-finite times have to be gone before sorting, which needs a consistent order. Times 2,
    // NaN, 1 end as 1, 2, and events sharing a time keep their sequence.
    std::stable_sort(m_Events.begin(), m_Events.end(), earlier);
    ReportClip(*this, FormatString("Animation Clip %s has events whose times are not finite or not in time order; "
                                   "those events were dropped and the rest sorted.", GetName()), kLogModeWarning);
}
