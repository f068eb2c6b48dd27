/*
 * Keeps the playback of one clip: its clock, weight and fades, its event cursor, the transforms it
 * is limited to and its table of curves. Advance is the path of a step: it moves the unwrapped
 * time, fires the events passed through FireWindow and FireEvents, stores the wrapped sampling
 * time, then lets UpdateFading change the weight or stop the state. Handlers run in the middle of
 * that step and may seek, reverse the speed or lose the clip, so FireEvents checks for these after
 * each one.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <limits>

namespace
{
const char* const kSourceFile = "Runtime/Animation/AnimationState";
const float kInfinity = std::numeric_limits<float>::infinity();

// Null selects FireIntoScripts; FireEvents reads this once at the start of its firing loop.
AnimationEventFiring* s_Firing = nullptr;

bool FireIntoScripts(AnimationEvent& event, AnimationState& state, Corvid::Component* animation)
{
    return animation != nullptr && FireAnimationEvent(event, &state, *animation);
}

// The double form of the curves' repeat, for the unwrapped time; a zero length maps to 0.
double WrapRepeatDouble(double t, double length)
{
    // The floor keeps negative times in range: with length 2, a time of -0.5 gives -0.5 + 2 = 1.5.
    return length == 0.0 ? 0.0 : t - length * std::floor(t / length);
}

// Zero counts as forward, so going from a negative speed to 0 is a reversal, but going from a
// positive speed to 0 is not.
bool IsForward(float speed)
{
    return speed >= 0.0F;
}
}

void SetAnimationEventFiring(AnimationEventFiring* firing)
{
    s_Firing = firing;
}

AnimationState::AnimationState()
    : m_ScriptWrapper(0), m_Curves(nullptr), m_Weight(0.0F), m_SamplingTime(0.0F), m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0),
      m_Speed(1.0F), m_AdvanceSpeed(1.0F), m_StopTime(0.0F), m_EndFadeLength(0.0F), m_FadeTarget(0.0F), m_Flags(0), m_Flags2(kEventsSeek),
      m_NextEvent(-1), m_DirtyBits(kRebuildBindings | kResortStates), m_WrapMode(kWrapDefault), m_BlendMode(0), m_FadeSpeed(0.0F),
      m_SavedSamplingTime(0.0F), m_SavedWeight(0.0F), m_ClipStart(0.0F), m_ClipEnd(0.0F), m_Clip(nullptr), m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    m_Clip = nullptr;
    FreeCurveTable();
    UnlinkListNode(m_ClipNode);
    // The script object can outlive the state, so its pointer is cleared before the handle is
    // given up.
    if (m_ScriptWrapper != 0)
    {
        if (MonoObject* wrapper = mono_gchandle_get_target(m_ScriptWrapper))
            FirstFieldOf<AnimationState*>(wrapper) = nullptr;
        mono_gchandle_free(m_ScriptWrapper);
    }
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone)
{
    m_Flags2 = uint8_t(isClone ? kIsClone : 0);
    m_Clip = clip;
    SetFlag(kHasEvents, false);
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_ClipStart = range.first;
        m_ClipEnd = range.second;
        InsertListNode(clip->GetAnimationStateList(), m_ClipNode);
        m_Name = name;
        SetFlag(kHasEvents, clip->HasEvents());
    }
    m_NextEvent = -1;
    m_BlendMode = 0;
    SetEventPosition(kEventsSeek);
    m_Layer = 0;
    m_Time = 0.0;
    m_Weight = 0.0F;
    m_LastGlobalTime = globalTime;
    m_EndFadeLength = 0.0F;
    m_SamplingTime = 0.0F;
    m_Speed = 1.0F;
    m_AdvanceSpeed = 1.0F;
    // Ownership of the curve table must survive the reset, or the table would never be freed. The
    // other flags, such as enabled and fading, are dropped.
    m_Flags &= kOwnsCurves | kHasEvents;
    // Comes after the clip range and speed are set, because the stop time is worked out from them.
    SetWrapMode(wrapMode);
    SetTime(0.0);
    m_DirtyBits = kRebuildBindings | kResortStates;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock on the change to enabled, so the time spent disabled is not played back
    // as one large step by the next Advance.
    if (enabled && !IsEnabled())
        m_LastGlobalTime = GetTimeManager().GetCurTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetWeight(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFading, false);
    SetFlag(kEndFadeStarted, false);
}

void AnimationState::Fade(float target, float length, bool stopWhenFaded)
{
    // Weight change per second: from 0.2 to 1 over 0.5 seconds is 1.6. A length of 0.001 or less
    // gets a very steep speed instead of a division by nearly zero.
    const float speed = length > 0.001F ? (target - m_Weight) / length : (target - m_Weight) * 100000.0F;
    // Repeating the same fade must not slow it down. A one-second fade to 1 asked for again at
    // weight 0.5 would drop from speed 1 to 0.5, and asked for every frame it would keep receding
    // from its end.
    const bool keepFaster = IsFading() && std::fabs(m_FadeTarget - target) < 0.0001F && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepFaster)
        m_FadeSpeed = speed;
    m_FadeTarget = target;
    SetFlag(kFading, true);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kEndFadeStarted, false);
    // A state already at its target has no speed to finish with; this one carries it past the
    // target on the next step of positive length, where StepWeight ends the fade.
    if (std::fabs(m_FadeSpeed) < 0.0001F)
        m_FadeSpeed = 100000.0F;
}

void AnimationState::Stop()
{
    // Tested before the enabled flag is cleared, so stopping a state that is already disabled does
    // not mark it for deletion.
    if (IsEnabled() && HasFlag(kAutoDestroy))
        SetFlag(kDeletePending, true);
    SetFlag(kEnabled, false);
    SetTime(0.0);
    SetFlag(kFading, false);
    SetFlag(kStopWhenFaded, false);
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_SamplingTime = WrapTime(time);
    // The event cursor belongs to the old time; the next firing looks it up again from the new
    // sampling time.
    SetEventPosition(kEventsSeek);
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_SamplingTime = WrapTime(m_Time);
    UpdateStopTime();
}

// Only the default and once modes have an end to stop at, the one the speed leads to. The others
// get an infinity they never reach.
void AnimationState::UpdateStopTime()
{
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = m_Speed >= 0.0F ? m_ClipEnd : m_ClipStart;
    else
        m_StopTime = m_Speed >= 0.0F ? kInfinity : -kInfinity;
}

float AnimationState::WrapTime(double t) const
{
    const float start = m_ClipStart;
    const float end = m_ClipEnd;
    const float time = float(t);
    // The end itself is outside the range. For a clip from 1 to 3, a loop maps 3 to 1 and 3.5 to
    // 1.5, while ping-pong maps 3.5 to 2.5. The default mode returns times outside the range
    // unchanged.
    if (start <= time && time < end)
        return time;
    switch (m_WrapMode)
    {
        case kWrapLoop: return start + WrapRepeat(time - start, end - start);
        case kWrapOnce:
        case kWrapClampForever: return time >= end ? end : start;
        case kWrapPingPong: return start + WrapPingPong(time - start, end - start);
        default: return time;
    }
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms[PPtr<Transform>(&transform)] = recursive;
    m_DirtyBits |= kRebuildBindings;
}

// Without any mixing transforms the state affects all of them. Otherwise a transform's own entry
// is enough whatever its flag, while an ancestor's entry counts only if it was added as recursive.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    std::map<PPtr<Transform>, bool>::const_iterator found = m_MixingTransforms.find(PPtr<Transform>(&transform));
    if (found != m_MixingTransforms.end())
        return true;
    for (Transform* ancestor = transform.GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        found = m_MixingTransforms.find(PPtr<Transform>(ancestor));
        if (found != m_MixingTransforms.end() && found->second)
            return true;
    }
    return false;
}

void AnimationState::AllocateCurveTable(int count)
{
    FreeCurveTable();
    // At least one slot is allocated, so the table pointer does not depend on what a zero-sized
    // request returns.
    m_Curves = static_cast<CurvePointer*>(CORVID_MALLOC(kMemAnimation, sizeof(CurvePointer) * size_t(count > 0 ? count : 1)));
    for (int i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
    SetFlag(kOwnsCurves, true);
}

void AnimationState::ShareCurveTable(const AnimationState& other)
{
    // Leaves the ownership flag clear, so this state never frees the borrowed table. The pointer
    // is good only until its owner frees or reallocates it.
    FreeCurveTable();
    m_Curves = other.m_Curves;
}

void AnimationState::FreeCurveTable()
{
    if (HasFlag(kOwnsCurves))
        CORVID_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
}

// Lets a state that a fade has just stopped be sampled once more, at the time StepWeight saved and
// with a tiny weight. RestoreAfterFinalSample must follow: its second swap puts both times back
// and it disables the state again.
void AnimationState::PrepareFinalSample()
{
    std::swap(m_SamplingTime, m_SavedSamplingTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001F;
    SetFlag(kEnabled, true);
}

void AnimationState::RestoreAfterFinalSample()
{
    std::swap(m_SamplingTime, m_SavedSamplingTime);
    m_Weight = m_SavedWeight;
    SetFlag(kEnabled, false);
}

void AnimationState::OnClipChanged(AnimationClip* clip, List<AnimationState>& states, int)
{
    for (AnimationState* state : states)
    {
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetRange();
            state->m_ClipStart = range.first;
            state->m_ClipEnd = range.second;
            state->SetFlag(kHasEvents, clip->HasEvents());
        }
        else
        {
            // FireEvents relies on this null to notice that a handler destroyed the clip.
            state->m_Clip = nullptr;
            state->SetFlag(kHasEvents, false);
        }
        state->m_DirtyBits |= kRebuildBindings;
    }
    if (clip == nullptr)
        ClearList(states);
}

// True only when the fade ended and stopped the state. The weight must pass the target, not just
// meet it: 0.95 at speed 1 for 0.1 seconds gives 1.05, which is set back to 1.
bool AnimationState::StepWeight(float dt, bool immediate)
{
    m_Weight += m_FadeSpeed * dt;
    const bool completed = immediate || (m_FadeSpeed > 0.0F && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0F && m_Weight < m_FadeTarget);
    if (!completed)
        return false;
    m_Weight = m_FadeTarget;
    SetFlag(kFading, false);
    SetFlag(kEndFadeStarted, false);
    if (!HasFlag(kStopWhenFaded))
        return false;
    // Saved before Stop rewinds the time to 0, for PrepareFinalSample to use.
    m_SavedSamplingTime = m_SamplingTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFading(float dt)
{
    bool stopped = false;
    if (!HasFlag(kEndFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // How far the time is into the end fade. With a stop time of 2, a fade length of 0.3 and a
        // time of 1.75 it is 0.05, and the new fade is stepped by that much to catch up. A fade
        // length of 0 completes at once.
        const double past = m_Speed >= 0.0F ? m_Time - (double(m_StopTime) - m_EndFadeLength) : (double(m_StopTime) + m_EndFadeLength) - m_Time;
        if (float(past) > 0.0F)
        {
            Fade(0.0F, m_EndFadeLength, true);
            // Has to follow Fade, which clears the flag, and precede StepWeight, which clears it
            // again on completion.
            SetFlag(kEndFadeStarted, true);
            stopped = StepWeight(float(past), m_EndFadeLength == 0.0F);
        }
    }
    if (IsFading())
        return StepWeight(dt, false);
    return stopped;
}

// Fires from the cursor up to and including the target, in the given direction. The search and the
// early break both rely on the events being sorted by time.
AnimationState::FireResult AnimationState::FireEvents(float target, bool forward, Corvid::Component* animation)
{
    AnimationClip::Events& events = m_Clip->GetEvents();
    const int count = int(events.size());
    // The search starts at the sampling time from before the step, which Advance has not yet
    // replaced, and an event exactly there counts.
    if (GetEventPosition() == kEventsSeek)
    {
        int found = -1;
        if (forward)
        {
            for (int i = 0; i < count && found < 0; ++i)
                found = events[size_t(i)].time >= m_SamplingTime ? i : -1;
        }
        else
        {
            for (int i = count - 1; i >= 0 && found < 0; --i)
                found = events[size_t(i)].time <= m_SamplingTime ? i : -1;
        }
        m_NextEvent = found;
        SetEventPosition(found >= 0 ? kEventsValid : kEventsNothingAhead);
    }
    if (GetEventPosition() == kEventsNothingAhead)
        return kFiredAll;
    AnimationEventFiring* fire = s_Firing != nullptr ? s_Firing : &FireIntoScripts;
    while (m_NextEvent >= 0 && m_NextEvent < int(m_Clip->GetEvents().size()))
    {
        AnimationEvent& event = m_Clip->GetEvents()[size_t(m_NextEvent)];
        if (forward ? event.time > target : event.time < target)
            break;
        // Copied before the call, since the event and the state's speed and time may be changed by
        // the handler.
        const float speedBefore = m_AdvanceSpeed;
        const float samplingBefore = m_SamplingTime;
        const float eventTime = event.time;
        fire(event, *this, animation);
        // A handler may have destroyed the clip.
        if (m_Clip == nullptr)
            return kFiringInterrupted;
        const bool reversed = IsForward(m_AdvanceSpeed) != IsForward(speedBefore);
        // A handler that moved the time has made the rest of this pass meaningless. A reversal
        // that left the sampling time alone goes on to the turn below.
        if (GetEventPosition() == kEventsSeek && (!reversed || m_SamplingTime != samplingBefore))
            return kFiringInterrupted;
        if (reversed)
        {
            // The state turns at the event: the time goes to the event's point of this cycle.
            const bool backwardCycle = m_WrapMode == kWrapPingPong && m_ClipEnd > m_ClipStart &&
                                       int64_t(std::floor((m_Time - m_ClipStart) / (double(m_ClipEnd) - m_ClipStart))) % 2 != 0;
            // In a loop from 0 to 2, an event at 1 with the time already at 5.25 gives an offset
            // of -0.25 and a time of 5. In an odd ping-pong cycle samples run against the time, so
            // the sign flips: 3.25 samples at 0.75 and goes back to 3.
            const double offset = double(eventTime) - double(WrapTime(m_Time));
            m_Time += backwardCycle ? -offset : offset;
            m_SamplingTime = eventTime;
            if (m_AdvanceSpeed == 0.0F)
                SetEventPosition(kEventsSeek);
            else
            {
                m_NextEvent += IsForward(m_AdvanceSpeed) ? 1 : -1;
                SetEventPosition(kEventsValid);
            }
            return kFiringInterrupted;
        }
        m_NextEvent += forward ? 1 : -1;
    }
    return kFiredAll;
}

bool AnimationState::FireWindow(float accumulated, float newSample, double oldTime, Corvid::Component* animation)
{
    const bool forward = IsForward(m_AdvanceSpeed);
    const float start = m_ClipStart;
    const float end = m_ClipEnd;
    const int count = int(m_Clip->GetEvents().size());
    switch (m_WrapMode)
    {
        case kWrapOnce:
        case kWrapClampForever:
            // The target is the unclamped time, so events keyed beyond the clip's range can fire
            // as well.
            return FireEvents(float(m_Time), forward, animation) == kFiredAll;
        case kWrapLoop:
        {
            // The accumulated time shows whether the step left the range. From 1.8 in a loop from
            // 0 to 2, a step of 0.5 accumulates 2.3 and samples at 0.3: events fire up to 2, then
            // from 0 to 0.3.
            if (start <= accumulated && accumulated < end)
                return FireEvents(newSample, forward, animation) == kFiredAll;
            if (FireEvents(forward ? end : start, forward, animation) != kFiredAll)
                return false;
            // Set by hand, because a seek would start from the old sampling time near the other
            // end.
            m_NextEvent = forward ? 0 : count - 1;
            SetEventPosition(kEventsValid);
            return FireEvents(newSample, forward, animation) == kFiredAll;
        }
        case kWrapPingPong:
        {
            const double length = double(end) - start;
            const double oldCycle = length > 0.0 ? std::floor((oldTime - start) / length) : 0.0;
            const double newCycle = length > 0.0 ? std::floor((m_Time - start) / length) : 0.0;
            // Odd cycles play against the speed: with length 2, time 3 lies in cycle 1, so a
            // forward speed samples backward. The absolute value makes negative odd cycles count
            // too.
            const bool newForward = forward != (std::fmod(std::fabs(newCycle), 2.0) == 1.0);
            if (oldCycle == newCycle)
                return FireEvents(newSample, newForward, animation) == kFiredAll;
            const AnimationClip::Events& events = m_Clip->GetEvents();
            if (newForward)
            {
                if (FireEvents(start, false, animation) != kFiredAll)
                    return false;
                // An event exactly at the turning point has just fired on the way in, so the new
                // leg starts after it.
                m_NextEvent = count > 0 && events.front().time == start ? 1 : 0;
            }
            else
            {
                if (FireEvents(end, true, animation) != kFiredAll)
                    return false;
                m_NextEvent = count > 0 && events.back().time == end ? count - 2 : count - 1;
            }
            SetEventPosition(kEventsValid);
            return FireEvents(newSample, newForward, animation) == kFiredAll;
        }
        default:
            return FireEvents(newSample, forward, animation) == kFiredAll;
    }
}

bool AnimationState::Advance(double globalTime, Corvid::Component* animation)
{
    const float dt = float(globalTime - m_LastGlobalTime);
    // Updated even when the speed is 0, so a paused state does not jump when it resumes; its fade
    // still runs on the elapsed time.
    m_LastGlobalTime = globalTime;
    const float delta = dt * m_AdvanceSpeed;
    if (delta != 0.0F)
    {
        const float start = m_ClipStart;
        const float end = m_ClipEnd;
        const double oldTime = m_Time;
        const float newSample = m_SamplingTime + delta;
        m_Time += delta;
        float sampling = newSample;
        bool firesEvents = true;
        switch (m_WrapMode)
        {
            case kWrapLoop:
                if (!(start <= newSample && newSample < end))
                    sampling = float(start + WrapRepeatDouble(m_Time - start, double(end) - start));
                break;
            case kWrapOnce:
            case kWrapClampForever:
                sampling = m_Time < start ? start : (m_Time > end ? end : float(m_Time));
                break;
            case kWrapDefault:
                break;
            case kWrapPingPong:
                sampling = start + WrapPingPong(float(m_Time) - start, end - start);
                break;
            default:
                ReportLogMessage("Unknown wrapMode", 0, kSourceFile, 0, kLogModeError, 0);
                firesEvents = false;
                break;
        }
        const float samplingBefore = m_SamplingTime;
        if (firesEvents && HasFlag(kHasEvents) && m_Clip != nullptr)
            FireWindow(newSample, sampling, oldTime, animation);
        // A sampling time changed by a handler wins over the one computed before the events fired.
        if (m_SamplingTime == samplingBefore)
            m_SamplingTime = sampling;
    }
    return UpdateFading(dt);
}
