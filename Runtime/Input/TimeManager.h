#pragma once
#include "Runtime/BaseClasses/GameManager.h"

// One clock as the rest of the engine reads it.
struct TimeHolder
{
    double m_CurrentTime;
    double m_LastTime;
    float m_DeltaTime;
    float m_SmoothDeltaTime;
    float m_InverseDeltaTime;
};

// What the frame-rate code needs of the quality settings, the screen and the
// application shell, and how it waits. Any null entry takes its default:
// no vertical sync, a refresh rate of 0 (read as 60), no display link, ThreadSleep.
struct FrameRateServices
{
    int (*getVSyncCount)();
    int (*getScreenRefreshRate)();
    void (*setDisplayLinkFrameInterval)(int frameRate);
    void (*sleep)(double seconds);
};
// The services stay installed until replaced; null restores the defaults.
void SetFrameRateServices(const FrameRateServices* services);

// The engine's notion of time: the frame clock, the fixed-step clock behind the
// fixed-update loop, the time scale, the frame counters and the frame-rate limiter.
class TimeManager : public GlobalGameManager
{
    CORVID_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager, kClassIDTimeManager)
    CORVID_DECLARE_TRANSFER()

    TimeManager(MemoryLabel label, CreationMode mode);

    void WakeUp(int mode) override;
    void CheckConsistency() override;

    // Once per frame, after LimitFrameRate.
    void Update();
    // True while another fixed step fits below the frame clock; the active
    // record is the fixed clock until it returns false.
    bool StepFixedTime();
    void SetTime(double time);
    void ResetTime();
    // The next Update advances by one default step instead of the time spent paused.
    void ResetAfterPause() { m_FirstFrameAfterPause = true; }
    // Waits until 1 / fps - 0.0001 s have passed since the previous frame's mark.
    void LimitFrameRate(int fps);
    // Called when a level has loaded: the time since level load counts from now.
    void ResetTimeSinceLevelLoad() { m_LevelLoadOffset = -m_DynamicTime.m_CurrentTime; }

    double GetCurTime() const { return m_ActiveTime.m_CurrentTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InverseDeltaTime; }
    const TimeHolder& GetActiveTime() const { return m_ActiveTime; }
    const TimeHolder& GetDynamicTime() const { return m_DynamicTime; }
    const TimeHolder& GetFixedTime() const { return m_FixedTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.m_CurrentTime + m_LevelLoadOffset; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    double GetRealtimeSinceStartOfFrame() const { return m_RealtimeSinceStart; }
    double GetRealtimeSinceStartup() const;
    double GetZeroTime() const { return m_ZeroTime; }
    bool IsUsingFixedTimeStep() const { return m_IsInsideFixedStep; }

    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    void SetFixedDeltaTime(float fixedDeltaTime) { m_FixedTime.m_DeltaTime = fixedDeltaTime; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float maximumTimestep) { m_MaximumTimestep = maximumTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float timeScale) { m_TimeScale = timeScale; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset;
    bool m_FirstFrameAfterPause;
    bool m_FirstFixedFrameAfterReset;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_ZeroTime;
    double m_StartTime;
    double m_LevelLoadOffset;
    double m_RealtimeSinceStart;
    bool m_IsInsideFixedStep;
    float m_TimeScale;
    float m_MaximumTimestep;
    double m_LastLimiterTime;
    // Fixed steps this frame may still run.
    int m_FixedStepsLeft;

    void RefillFixedSteps();
};

TimeManager& GetTimeManager();

// 1000 when no rate is asked for; the refresh rate over the vertical sync count
// when the quality level syncs.
int CalculateLimitedFrameRate();
void SetTargetFrameRate(int frameRate);
int GetTargetFrameRate();
