#pragma once
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/AnimationTracks.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/LinkedList.h"

#include <utility>
#include <vector>

class AnimationState;

// The animation asset: curve tracks addressed by transform path, with the clip's
// sample rate, default wrap mode, bounds and events. The states that play a clip
// link into its state list and are told when it wakes up or goes.
class AnimationClip : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(AnimationClip, NamedObject, kClassIDAnimationClip)
    CORVID_DECLARE_TRANSFER()

    template<class T>
    using TrackVector = std::vector<T, STLAllocator<T, kMemAnimationIndex>>;
    typedef TrackVector<QuaternionCurve> QuaternionCurves;
    typedef TrackVector<Vector3Curve> Vector3Curves;
    typedef TrackVector<FloatCurve> FloatCurves;
    typedef TrackVector<AnimationEvent> Events;
    typedef List<AnimationState> StateList;

    // Told with the clip after it wakes up, and with null when it goes (the states must
    // then drop it and leave the list).
    typedef void ClipChangedCallback(AnimationClip* clip, StateList& states, int mode);
    // The one callback of the process; null installs none.
    static void SetClipChangedCallback(ClipChangedCallback* callback);

    AnimationClip(MemoryLabel label, CreationMode mode);
    ~AnimationClip() override;

    void WakeUp(int mode) override;

    // (start, end) of every key and event, computed once per wake-up; (0, 1) for a clip with
    // neither, (0, 0) for one never woken.
    std::pair<float, float> GetRange();

    bool HasEvents() const { return !m_Events.empty(); }
    int GetEventCount() const { return int(m_Events.size()); }
    AnimationEvent& GetEvent(int index) { return m_Events[size_t(index)]; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    Events& GetEvents() { return m_Events; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    StateList& GetAnimationStateList() { return m_AnimationStates; }

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    // Keys and events read from a file that break time order are dropped or sorted, one report each.
    void RepairReadTracks();
    void RepairReadEvents();

    StateList m_AnimationStates;
    float m_SampleRate;
    bool m_Compressed;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
};
