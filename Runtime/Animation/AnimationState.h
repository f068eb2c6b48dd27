#pragma once
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/LinkedList.h"

#include <cstdint>
#include <map>
#include <string>

class AnimationClip;
class Transform;
struct AnimationEvent;
namespace Corvid { class Component; }

// The playback state of one clip in one animation component: time, speed, weight, wrap
// mode, fading, and the position in the clip's events.
class AnimationState
{
public:
    enum Flags : uint8_t
    {
        kFading = 0x01,
        kEnabled = 0x02,
        kStopWhenFaded = 0x04,
        kAutoDestroy = 0x08,
        kOwnsCurves = 0x10,
        kEndFadeStarted = 0x20,
        kDeletePending = 0x40,
        kHasEvents = 0x80
    };
    enum EventPosition : uint8_t
    {
        kEventsValid = 0,
        kEventsSeek = 2,
        kEventsNothingAhead = 4
    };
    enum DirtyBits
    {
        kRebuildBindings = 1,
        kResortStates = 2
    };
    enum WrapMode
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8
    };
    typedef const void* CurvePointer;

    AnimationState();
    // Unlinks from the clip and releases the script wrapper.
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);
    void SetEnabled(bool enabled);
    void SetWeight(float weight, bool stopWhenFaded = false);
    void Fade(float target, float length, bool stopWhenFaded);
    void Stop();
    void SetTime(double time);
    void SetWrapMode(int mode);
    void SetEndFadeLength(float length) { m_EndFadeLength = length; }
    void SetSpeed(float speed) { m_Speed = speed; }
    void SetAdvanceSpeed(float speed) { m_AdvanceSpeed = speed; }
    void SetLayer(int32_t layer) { m_Layer = layer; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    // Transforms the state may animate; recursive takes their descendants too.
    void AddMixingTransform(Transform& transform, bool recursive);
    bool ShouldMixTransform(Transform& transform) const;

    // The sampling time of t for the clip range and wrap mode.
    float WrapTime(double t) const;
    // One advance to the global time; true when the state stopped in it.
    bool Advance(double globalTime, Corvid::Component* animation);

    void AllocateCurveTable(int count);
    void ShareCurveTable(const AnimationState& other);
    void FreeCurveTable();
    CurvePointer* GetCurveTable() const { return m_Curves; }

    void PrepareFinalSample();
    void RestoreAfterFinalSample();

    // The clip's changed callback: states re-read their clip, or drop it when it goes.
    static void OnClipChanged(AnimationClip* clip, List<AnimationState>& states, int mode);

    float GetWeight() const { return m_Weight; }
    float GetSamplingTime() const { return m_SamplingTime; }
    double GetTime() const { return m_Time; }
    int32_t GetLayer() const { return m_Layer; }
    float GetSpeed() const { return m_Speed; }
    float GetAdvanceSpeed() const { return m_AdvanceSpeed; }
    float GetStopTime() const { return m_StopTime; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetSavedSamplingTime() const { return m_SavedSamplingTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetBlendMode() const { return m_BlendMode; }
    int32_t GetDirtyBits() const { return m_DirtyBits; }
    void ClearDirtyBits(int32_t bits) { m_DirtyBits &= ~bits; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetAutoDestroy(bool autoDestroy) { SetFlag(kAutoDestroy, autoDestroy); }
    void MarkDeletePending() { SetFlag(kDeletePending, true); }
    EventPosition GetEventPosition() const { return EventPosition(m_Flags2 & kEventPositionMask); }
    int32_t GetNextEventIndex() const { return m_NextEvent; }
    AnimationClip* GetClip() const { return m_Clip; }
    std::pair<float, float> GetClipRange() const { return {m_ClipStart, m_ClipEnd}; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    bool IsClone() const { return (m_Flags2 & kIsClone) != 0; }
    // The script wrapper's handle; made by the script bindings on demand.
    uint32_t& GetScriptWrapperHandle() { return m_ScriptWrapper; }

private:
    enum : uint8_t
    {
        kIsClone = 0x01,
        kEventPositionMask = 0x06
    };
    enum FireResult
    {
        kFiredAll,
        kFiringInterrupted
    };

    void SetFlag(uint8_t flag, bool on) { m_Flags = uint8_t(on ? (m_Flags | flag) : (m_Flags & ~flag)); }
    void SetEventPosition(EventPosition position) { m_Flags2 = uint8_t((m_Flags2 & ~kEventPositionMask) | position); }
    void UpdateStopTime();
    bool StepWeight(float dt, bool immediate);
    bool UpdateFading(float dt);
    FireResult FireEvents(float target, bool forward, Corvid::Component* animation);
    // Fires over the window the advance crossed (accumulated: the sampling time plus the step,
    // before wrapping); false when a handler moved the state.
    bool FireWindow(float accumulated, float newSample, double oldTime, Corvid::Component* animation);

    uint32_t m_ScriptWrapper;
    CurvePointer* m_Curves;
    float m_Weight;
    float m_SamplingTime;
    double m_Time;
    double m_LastGlobalTime;
    int32_t m_Layer;
    float m_Speed;
    float m_AdvanceSpeed;
    float m_StopTime;
    float m_EndFadeLength;
    float m_FadeTarget;
    uint8_t m_Flags;
    uint8_t m_Flags2;
    int32_t m_NextEvent;
    int32_t m_DirtyBits;
    int32_t m_WrapMode;
    int32_t m_BlendMode;
    float m_FadeSpeed;
    float m_SavedSamplingTime;
    float m_SavedWeight;
    float m_ClipStart;
    float m_ClipEnd;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipNode;
    std::string m_Name;
    std::string m_ParentName;
    std::map<PPtr<Transform>, bool> m_MixingTransforms;
};

// Advances the state to the global time, firing the events it crosses into the animation's
// scripts; true when the state stopped in this advance.
inline bool AdvanceAnimationState(AnimationState& state, double globalTime, Corvid::Component* animation)
{
    return state.Advance(globalTime, animation);
}

// How a due event reaches scripts: FireAnimationEvent unless a test installs its own.
typedef bool AnimationEventFiring(AnimationEvent& event, AnimationState& state, Corvid::Component* animation);
// Null restores the default.
void SetAnimationEventFiring(AnimationEventFiring* firing);
