#include "Runtime/Input/TimeManager.h"
#include <algorithm>
#include <cmath>
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const float kDefaultFixedTimestep = 0.02F;
const float kDefaultTimestep = 0.02F;
const float kDefaultMaximumTimestep = 1.0F / 3.0F;
const float kDefaultTimeScale = 1.0F;
const float kMinimumFixedTimestep = 0.0001F;
const float kMaximumFixedTimestep = 10.0F;
// 1e-5 as a single-precision value: the shortest step a frame may take.
const double kMinimumTimestep = 9.999999747378752e-06;
const float kMinimumInvertibleDelta = 0.00001F;
const int kMaximumFrameRate = 1000;
const int kDefaultRefreshRate = 60;
// Polls of the clock between checks that it still moves.
const int kPollsPerClockCheck = 1000;
const int32_t kTimeFieldMetaFlags = 2048;
// The most fixed steps one frame may run, whatever the stored steps.
const double kMaximumFixedStepsPerFrame = double(kMaximumFixedTimestep / kMinimumFixedTimestep);

int s_TargetFrameRate = -1;

int NoVSync() { return 0; }
int UnknownRefreshRate() { return 0; }
void NoDisplayLink(int) {}

FrameRateServices s_FrameRateServices = {NoVSync, UnknownRefreshRate, NoDisplayLink, ThreadSleep};

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

float InverseDelta(float delta)
{
    return delta > kMinimumInvertibleDelta ? 1.0F / delta : 1.0F;
}

float SmoothedDelta(float smooth, float delta)
{
    return smooth == 0.0F ? delta : 0.2F * delta + 0.8F * smooth;
}
}

void SetFrameRateServices(const FrameRateServices* services)
{
    const FrameRateServices given = services != nullptr ? *services : FrameRateServices{};
    s_FrameRateServices.getVSyncCount = given.getVSyncCount != nullptr ? given.getVSyncCount : NoVSync;
    s_FrameRateServices.getScreenRefreshRate = given.getScreenRefreshRate != nullptr ? given.getScreenRefreshRate : UnknownRefreshRate;
    s_FrameRateServices.setDisplayLinkFrameInterval = given.setDisplayLinkFrameInterval != nullptr ? given.setDisplayLinkFrameInterval : NoDisplayLink;
    s_FrameRateServices.sleep = given.sleep != nullptr ? given.sleep : ThreadSleep;
}

CORVID_IMPLEMENT_CLASS(TimeManager)

CORVID_IMPLEMENT_TRANSFER(TimeManager)

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kTimeFieldMetaFlags);
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kTimeFieldMetaFlags);
    transfer.Transfer(m_TimeScale, "m_TimeScale", kTimeFieldMetaFlags);
}

TimeManager::TimeManager(MemoryLabel label, CreationMode mode)
    : GlobalGameManager(label, mode)
    , m_FixedTime{0.0, 0.0, kDefaultFixedTimestep, 0.0F, 0.0F}
    , m_DynamicTime{}
    , m_ActiveTime{}
    , m_FirstFrameAfterReset(true)
    , m_FirstFrameAfterPause(true)
    , m_FirstFixedFrameAfterReset(true)
    , m_FrameCount(0)
    , m_RenderFrameCount(0)
    , m_ZeroTime(0.0)
    , m_StartTime(0.0)
    , m_LevelLoadOffset(0.0)
    , m_RealtimeSinceStart(0.0)
    , m_IsInsideFixedStep(false)
    , m_TimeScale(kDefaultTimeScale)
    , m_MaximumTimestep(kDefaultMaximumTimestep)
    , m_LastLimiterTime(0.0)
    , m_FixedStepsLeft(0)
{
    ResetTime();
}

void TimeManager::WakeUp(int mode)
{
    Super::WakeUp(mode);
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
    m_FixedTime.m_InverseDeltaTime = 1.0F / m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // A value that is not a number would pass every comparison and run fixed steps for ever.
    m_FixedTime.m_DeltaTime = std::clamp(FiniteOr(m_FixedTime.m_DeltaTime, kDefaultFixedTimestep), kMinimumFixedTimestep, kMaximumFixedTimestep);
    m_MaximumTimestep = std::max(FiniteOr(m_MaximumTimestep, kDefaultMaximumTimestep), m_FixedTime.m_DeltaTime);
    // Time does not run backwards: a negative scale stops it.
    m_TimeScale = std::max(FiniteOr(m_TimeScale, kDefaultTimeScale), 0.0F);
}

void TimeManager::ResetTime()
{
    m_DynamicTime.m_CurrentTime = 0.0;
    m_DynamicTime.m_LastTime = 0.0;
    m_FixedTime.m_CurrentTime = 0.0;
    m_FixedTime.m_LastTime = 0.0;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_DynamicTime.m_DeltaTime = kDefaultTimestep;
    m_DynamicTime.m_InverseDeltaTime = 1.0F / kDefaultTimestep;
    m_DynamicTime.m_SmoothDeltaTime = 0.0F;
    m_FixedTime.m_InverseDeltaTime = 1.0F / m_FixedTime.m_DeltaTime;
    m_ActiveTime = m_DynamicTime;
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
    m_FirstFixedFrameAfterReset = true;
    m_ZeroTime = GetTimeSinceStartup();
    m_StartTime = m_ZeroTime;
    m_LevelLoadOffset = 0.0;
    m_RealtimeSinceStart = 0.0;
    RefillFixedSteps();
}

void TimeManager::RefillFixedSteps()
{
    // One maximum allowed step's worth, and the extra step right after a reset.
    double steps = std::ceil(double(m_MaximumTimestep) / double(m_FixedTime.m_DeltaTime));
    if (!(steps >= 1.0))
        steps = 1.0;
    m_FixedStepsLeft = int(std::min(steps, kMaximumFixedStepsPerFrame)) + (m_FirstFixedFrameAfterReset ? 1 : 0);
}

void TimeManager::Update()
{
    RefillFixedSteps();
    ++m_FrameCount;
    ++m_RenderFrameCount;
    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        return;
    }
    TimeHolder& dynamic = m_DynamicTime;
    if (m_FirstFrameAfterPause)
    {
        m_FirstFrameAfterPause = false;
        SetTime(dynamic.m_CurrentTime + double(m_TimeScale * kDefaultTimestep));
        return;
    }

    const double now = GetTimeSinceStartup() - m_ZeroTime;
    m_RealtimeSinceStart = now;
    const double elapsed = now - dynamic.m_CurrentTime;
    // Long frames lose their excess and short ones still move time on.
    if (elapsed > m_MaximumTimestep)
        SetTime(dynamic.m_CurrentTime + double(m_MaximumTimestep * m_TimeScale));
    else if (elapsed < kMinimumTimestep)
        SetTime(dynamic.m_CurrentTime + kMinimumTimestep);
    else if (std::fabs(m_TimeScale - 1.0F) < 1e-6F)
    {
        // Unscaled frames follow the real clock exactly, so the zero time stays.
        dynamic.m_LastTime = dynamic.m_CurrentTime;
        dynamic.m_CurrentTime = now;
        dynamic.m_DeltaTime = float(elapsed);
        dynamic.m_InverseDeltaTime = InverseDelta(dynamic.m_DeltaTime);
        dynamic.m_SmoothDeltaTime = SmoothedDelta(dynamic.m_SmoothDeltaTime, dynamic.m_DeltaTime);
        m_ActiveTime = dynamic;
    }
    else
        SetTime(dynamic.m_CurrentTime + double(float(elapsed) * m_TimeScale));
}

void TimeManager::SetTime(double time)
{
    TimeHolder& dynamic = m_DynamicTime;
    dynamic.m_LastTime = dynamic.m_CurrentTime;
    dynamic.m_CurrentTime = time;
    // A clock held at exactly 0 (time scale 0 from the start) still reports the default step.
    dynamic.m_DeltaTime = time == 0.0 ? kDefaultTimestep : float(time - dynamic.m_LastTime);
    dynamic.m_InverseDeltaTime = InverseDelta(dynamic.m_DeltaTime);
    dynamic.m_SmoothDeltaTime = SmoothedDelta(dynamic.m_SmoothDeltaTime, dynamic.m_DeltaTime);
    m_ActiveTime = dynamic;
    RefillFixedSteps();
    // The next frame measures from now: time dropped by clamping or scaling is not caught up.
    m_ZeroTime = GetTimeSinceStartup() - time;
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurrentTime + double(m_FixedTime.m_DeltaTime);
    // A huge time scale or a tiny step: the fixed clock drops what one frame cannot run.
    if (m_FixedStepsLeft <= 0 && !m_FirstFixedFrameAfterReset && next <= m_DynamicTime.m_CurrentTime)
        m_FixedTime.m_CurrentTime = m_DynamicTime.m_CurrentTime;
    if (m_FixedStepsLeft <= 0 || (next > m_DynamicTime.m_CurrentTime && !m_FirstFixedFrameAfterReset))
    {
        m_ActiveTime = m_DynamicTime;
        m_IsInsideFixedStep = false;
        return false;
    }
    m_FixedTime.m_LastTime = m_FixedTime.m_CurrentTime;
    // Right after a reset one step runs at the old fixed time.
    if (!m_FirstFixedFrameAfterReset)
        m_FixedTime.m_CurrentTime = next;
    m_ActiveTime = m_FixedTime;
    m_FirstFixedFrameAfterReset = false;
    m_IsInsideFixedStep = true;
    --m_FixedStepsLeft;
    return true;
}

void TimeManager::LimitFrameRate(int fps)
{
    double now = GetTimeSinceStartup();
    if (fps > 0 && std::fabs(float(now) - float(m_LastLimiterTime)) >= 1e-6F)
    {
        const double frameTime = 1.0 / fps - 0.0001;
        const double elapsed = now - m_LastLimiterTime;
        if (elapsed < frameTime)
        {
            s_FrameRateServices.sleep(frameTime - elapsed);
            // Sleeps wake late or early; poll out the rest, but give up on a clock that stands still.
            double lastChecked = now;
            int polls = 0;
            while (now - m_LastLimiterTime < frameTime)
            {
                now = GetTimeSinceStartup();
                if (++polls == kPollsPerClockCheck)
                {
                    if (now == lastChecked)
                        break;
                    lastChecked = now;
                    polls = 0;
                }
            }
            // A fixed cadence: a late frame does not push the next mark back.
            m_LastLimiterTime += frameTime;
            return;
        }
    }
    m_LastLimiterTime = now;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeSinceStartup() - m_StartTime;
}

TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerByIndex(kManagerTimeManager));
}

int CalculateLimitedFrameRate()
{
    int rate = s_TargetFrameRate;
    const int vSyncCount = s_FrameRateServices.getVSyncCount();
    if (vSyncCount > 0)
    {
        int refreshRate = s_FrameRateServices.getScreenRefreshRate();
        if (refreshRate <= 0)
            refreshRate = kDefaultRefreshRate;
        rate = refreshRate / vSyncCount;
    }
    return rate <= 0 ? kMaximumFrameRate : std::min(rate, kMaximumFrameRate);
}

void SetTargetFrameRate(int frameRate)
{
    s_TargetFrameRate = frameRate;
    s_FrameRateServices.setDisplayLinkFrameInterval(frameRate);
}

int GetTargetFrameRate()
{
    return s_TargetFrameRate;
}
