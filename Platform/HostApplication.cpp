/*
 * Runs the application's main loop over one shared state that holds delayed performs, display
 * links, input targets and work handed over by other threads. Each pass pumps input first, then
 * takes one course: a handed-over perform, else a due timer, else a wait for the next timer or
 * display-link frame, else a short block on the queue. Time comes from HostGetTime, and WaitUntil
 * either sleeps or moves the virtual clock, so one loop serves both. Only the queue of handed-over
 * performs is guarded by a lock; the rest of the state belongs to the loop's thread.
 */
#include "Platform/HostApplication.h"
#include "Runtime/Input/OnScreenKeyboard.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include "Platform/InputTimeline.h"
#include "Platform/InputTimelineSource.h"
#include "Platform/PlatformClock.h"

namespace
{
    const double kRefreshRate = 60.0;
    const double kInfinity = std::numeric_limits<double>::infinity();
    // A device lying flat, screen up.
    const float kStillAcceleration[3] = {0.0F, 0.0F, -1.0F};

    struct Timer
    {
        double due;
        // Rises with each scheduling and breaks ties between equal due times.
        uint64_t order;
        std::function<void()> perform;
    };

    struct MainThreadPerform
    {
        std::function<void()> perform;
        // Null when the caller does not wait.
        std::shared_ptr<std::promise<void>> done;
    };

    struct HostState
    {
        double screenWidth = 320.0;
        double screenHeight = 480.0;

        std::vector<Timer> timers;
        uint64_t timerOrder = 0;
        std::vector<HostDisplayLink*> displayLinks;
        double nextRefresh = 0.0;

        std::mutex mainThreadMutex;
        std::condition_variable mainThreadSignal;
        std::deque<MainThreadPerform> mainThreadPerforms;

        HostAccelerometerDelegate* accelerometer = nullptr;
        double accelerometerInterval = 0.0;
        double nextStillSample = 0.0;

        bool orientationNotifications = false;
        int deviceOrientation = 1;
        std::function<void(int)> orientationObserver;
        HostInputReceiver* touchReceiver = nullptr;

        std::map<int, std::pair<std::string, HostNotificationObserver>> observers;
        int nextObserverToken = 1;

        bool terminationRequested = false;
        int frameCount = 0;
    };

    // Never destroyed: a pacing thread may still hand work over while the process exits.
    HostState& State()
    {
        static HostState* state = new HostState();
        return *state;
    }

    // Returns at once for a time already passed and for infinity, which stands for no timer. On
    // the virtual clock a wait from 0 to 1/60 s advances it by 16666667 ns.
    void WaitUntil(double time)
    {
        const double now = HostGetTime();
        if (time <= now || time == kInfinity)
            return;
        if (PlatformIsVirtualClockEnabled())
            // Rounded up: a wait never leaves the clock short of its time.
            PlatformAdvanceVirtualClock(std::max<uint64_t>(1, uint64_t(std::ceil((time - now) * 1e9))));
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(time - now));
    }

    double NextTimerDue()
    {
        const std::vector<Timer>& timers = State().timers;
        double due = kInfinity;
        for (const Timer& timer : timers)
            due = std::min(due, timer.due);
        return due;
    }

    // The earliest due timer, scheduled first among equals.
    bool RunDueTimer(double now)
    {
        std::vector<Timer>& timers = State().timers;
        auto due = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->due <= now && (due == timers.end() || it->due < due->due || (it->due == due->due && it->order < due->order)))
                due = it;
        if (due == timers.end())
            return false;
        // Moved out and erased before the call: the perform may schedule timers, which can
        // reallocate the vector and invalidate the iterator.
        std::function<void()> perform = std::move(due->perform);
        timers.erase(due);
        perform();
        return true;
    }

    // Runs the oldest queued perform. With block it waits until one arrives or the timeout passes,
    // in real seconds even on the virtual clock.
    bool RunMainThreadPerform(bool block, double timeout)
    {
        HostState& state = State();
        std::unique_lock<std::mutex> lock(state.mainThreadMutex);
        if (block)
            state.mainThreadSignal.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return !state.mainThreadPerforms.empty(); });
        if (state.mainThreadPerforms.empty())
            return false;
        MainThreadPerform next = std::move(state.mainThreadPerforms.front());
        state.mainThreadPerforms.pop_front();
        // Released before the call, so the perform can itself queue more work without deadlocking.
        lock.unlock();
        next.perform();
        // Signalled only after the perform has returned, which is what a waiting caller relies on.
        if (next.done)
            next.done->set_value();
        return true;
    }

    // The first unpaused link in the order of adding drives the frames; a later one gets its turn
    // only while those before it are paused or removed.
    HostDisplayLink* RunningDisplayLink()
    {
        for (HostDisplayLink* link : State().displayLinks)
            if (!link->IsPaused())
                return link;
        return nullptr;
    }

    // Hands the timeline's touches to the view, its samples to the accelerometer's
    // delegate and its orientations to the device.
    class HostInputRouter : public HostInputReceiver
    {
    public:
        // The receiver is looked up at each event, so one set or cleared mid-run counts from the
        // next event on; with none set, the touches are dropped.
        void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
        {
            if (State().touchReceiver != nullptr)
                State().touchReceiver->HandleTouches(changed, all);
        }
        void HandleAcceleration(float x, float y, float z, double timestamp) override
        {
            if (State().accelerometer != nullptr)
                State().accelerometer->DidAccelerate(x, y, z, timestamp);
        }
        void HandleDeviceOrientation(int orientation) override { HostSetDeviceOrientation(orientation); }
        // The keyboard stand-in takes typing from the platform layer; none open, none typed.
        void HandleKeyboard(const std::string& text, bool done) override
        {
            OnScreenKeyboard* keyboard = GetFrontOnScreenKeyboard();
            if (keyboard == nullptr)
                return;
            // Done leaves the keyboard's text as it was and ignores the text passed with it.
            if (done)
                keyboard->done = true;
            else
                keyboard->text = text;
        }
    };

    bool TimelineHasAcceleration(const InputTimeline* timeline)
    {
        if (timeline == nullptr)
            return false;
        const std::vector<InputTimelineEvent>& events = timeline->GetEvents();
        return std::any_of(events.begin(), events.end(), [](const InputTimelineEvent& e) { return e.kind == InputTimelineEvent::kAcceleration; });
    }

    // The still device's samples, or the event source's, at the accelerometer's rate.
    void DeliverDeviceSample(double now, HostEventSource* events)
    {
        HostState& state = State();
        if (state.accelerometer == nullptr || state.accelerometerInterval <= 0.0 || now < state.nextStillSample)
            return;
        // Counted from now, not from the missed due time: with an interval of 0.1, a pass at 1.25
        // makes the next sample due at 1.35, and samples missed during a slow pass are not made
        // up.
        state.nextStillSample = now + state.accelerometerInterval;
        float sample[3] = {kStillAcceleration[0], kStillAcceleration[1], kStillAcceleration[2]};
        if (events != nullptr)
            events->SampleAcceleration(state.accelerometerInterval, sample);
        state.accelerometer->DidAccelerate(sample[0], sample[1], sample[2], now);
    }
}

HostRect HostGetScreenBounds()
{
    return {0.0, 0.0, State().screenWidth, State().screenHeight};
}

void HostSetScreenBounds(double width, double height)
{
    State().screenWidth = width;
    State().screenHeight = height;
}

// Scales ticks to seconds by the time base: 3e9 ticks at 1/1 give 3.0. Without a usable time base
// the result is 0.0, which also avoids dividing by zero.
double HostGetTime()
{
    PlatformTimeBase timeBase;
    if (!PlatformGetTimeBase(timeBase) || timeBase.denominator == 0)
        return 0.0;
    return double(PlatformGetTickCount()) * 1e-9 * double(timeBase.numerator) / double(timeBase.denominator);
}

// The run loop holds plain pointers, so a link must leave it before it dies.
HostDisplayLink::~HostDisplayLink()
{
    Invalidate();
}

void HostDisplayLink::AddToRunLoop()
{
    std::vector<HostDisplayLink*>& links = State().displayLinks;
    if (std::find(links.begin(), links.end(), this) == links.end())
        links.push_back(this);
}

void HostDisplayLink::Invalidate()
{
    std::vector<HostDisplayLink*>& links = State().displayLinks;
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

// A negative delay counts as zero. Even then the perform waits for a run loop to pick it up and
// does not run inside this call.
void HostPerformAfterDelay(double seconds, std::function<void()> perform)
{
    HostState& state = State();
    state.timers.push_back({HostGetTime() + std::max(seconds, 0.0), state.timerOrder++, std::move(perform)});
}

// Serves handed-over performs before timers and does not fire display links. When the next timer
// is due beyond the timeout, it returns false at once instead of waiting.
bool HostRunLoopRunOnce(double timeout)
{
    if (RunMainThreadPerform(false, 0.0))
        return true;
    const double now = HostGetTime();
    if (RunDueTimer(now))
        return true;
    // The virtual clock does not move while the loop waits: nothing else can become due.
    if (PlatformIsVirtualClockEnabled())
        return false;
    const double due = NextTimerDue();
    if (due > now + timeout)
        return false;
    WaitUntil(due);
    return RunDueTimer(HostGetTime());
}

// With wait, call it from a thread other than the loop's own, which would block here and not reach
// the perform.
void HostPerformOnMainThread(std::function<void()> perform, bool wait)
{
    HostState& state = State();
    std::shared_ptr<std::promise<void>> done = wait ? std::make_shared<std::promise<void>>() : nullptr;
    std::future<void> finished = wait ? done->get_future() : std::future<void>();
    {
        std::lock_guard<std::mutex> lock(state.mainThreadMutex);
        state.mainThreadPerforms.push_back({std::move(perform), done});
    }
    state.mainThreadSignal.notify_one();
    if (wait)
        finished.wait();
}

void HostSetAccelerometerDelegate(HostAccelerometerDelegate* delegate)
{
    State().accelerometer = delegate;
}

HostAccelerometerDelegate* HostGetAccelerometerDelegate()
{
    return State().accelerometer;
}

// Zero or less, the initial value, stops the regular samples; the timeline's samples are passed on
// whatever the interval.
void HostSetAccelerometerUpdateInterval(double seconds)
{
    State().accelerometerInterval = seconds;
}

void HostBeginOrientationNotifications()
{
    State().orientationNotifications = true;
}

void HostEndOrientationNotifications()
{
    State().orientationNotifications = false;
}

bool HostIsGeneratingOrientationNotifications()
{
    return State().orientationNotifications;
}

int HostGetDeviceOrientation()
{
    return State().deviceOrientation;
}

void HostSetDeviceOrientation(int orientation)
{
    HostState& state = State();
    if (orientation < 0 || orientation >= kHostDeviceOrientationCount)
        return;
    // Stored even while notifications are off, so the getter stays current. The observer is called
    // even when the value equals the old one.
    state.deviceOrientation = orientation;
    if (state.orientationNotifications && state.orientationObserver)
        state.orientationObserver(orientation);
}

void HostSetOrientationObserver(std::function<void(int)> observer)
{
    State().orientationObserver = std::move(observer);
}

void HostSetTouchReceiver(HostInputReceiver* receiver)
{
    State().touchReceiver = receiver;
}

int HostAddNotificationObserver(const std::string& name, HostNotificationObserver observer)
{
    HostState& state = State();
    // The counter goes on across HostResetForTests, so a token from before a reset does not remove
    // a newer observer.
    const int token = state.nextObserverToken++;
    state.observers[token] = {name, std::move(observer)};
    return token;
}

void HostRemoveNotificationObserver(int token)
{
    State().observers.erase(token);
}

// Observers run in token order, the order they were added. Adding or removing one during a post
// affects the next post, not this one.
void HostPostNotification(const std::string& name, void* object)
{
    // Copied: an observer may remove itself.
    const auto observers = State().observers;
    for (const auto& [token, observer] : observers)
        if (observer.first == name)
            observer.second(name, object);
}

int HostApplicationMain(HostApplicationDelegate& delegate, const HostRunOptions& options)
{
    HostState& state = State();
    PlatformUseVirtualClock(options.virtualClock);
    std::unique_ptr<InputTimelineSource> source;
    if (options.timeline != nullptr)
        source = std::make_unique<InputTimelineSource>(*options.timeline);
    // Decided once for the run: a timeline with acceleration events silences both the still device
    // and the event source's samples.
    const bool stillDevice = !TimelineHasAcceleration(options.timeline);
    HostInputRouter router;
    const HostFrameTiming* timing = options.virtualClock ? nullptr : options.frameTiming;
    // Reset before launching, so a termination requested in the launch callbacks ends the run
    // before its first pass.
    state.terminationRequested = false;
    state.frameCount = 0;
    state.nextRefresh = HostGetTime();
    // Timeline times count from the start of the run, not from the clock's origin.
    const double start = state.nextRefresh;

    delegate.DidFinishLaunching();
    delegate.DidBecomeActive();
    // Zero or negative framesToRun sets no limit. With no link or timer, a pass blocks for at most
    // 0.1 s, so input and termination are still looked at regularly.
    while (!state.terminationRequested && (options.framesToRun <= 0 || state.frameCount < options.framesToRun))
    {
        const double now = HostGetTime();
        if (source)
            source->Pump(now - start, router);
        if (options.events != nullptr)
            options.events->Pump(now, router, delegate);
        if (stillDevice)
            DeliverDeviceSample(now, options.events);
        if (RunMainThreadPerform(false, 0.0))
        {
            // Handed-over performs count towards framesToRun as display-link frames do, so a run
            // driven by another thread can reach its limit too.
            ++state.frameCount;
            continue;
        }
        if (RunDueTimer(now))
            continue;
        const double timerDue = NextTimerDue();
        if (HostDisplayLink* link = RunningDisplayLink())
        {
            // Strictly earlier: on a tie the frame fires first. The timer itself runs in the next
            // pass, after input has been pumped again.
            if (timerDue < state.nextRefresh)
            {
                WaitUntil(timerDue);
                continue;
            }
            WaitUntil(state.nextRefresh);
            const double fired = HostGetTime();
            const double period = timing != nullptr ? timing->GetRefreshPeriod() : 1.0 / kRefreshRate;
            const uint64_t presentsBefore = timing != nullptr ? timing->GetPresentCount() : 0;
            // A late frame shifts the schedule instead of being caught up: with interval 2 at 60
            // Hz, due at 1.000 but fired at 1.010, the next is due at about 1.043.
            state.nextRefresh = std::max(state.nextRefresh, fired) + link->GetFrameInterval() * period;
            ++state.frameCount;
            link->Fire();
            // The present returned at a refresh: the next frame starts interval refreshes
            // after that one. A frame that presented nothing keeps the period.
            if (timing != nullptr && timing->GetPresentCount() != presentsBefore)
                state.nextRefresh = timing->GetLastPresentTime() + (link->GetFrameInterval() - 1) * period;
            continue;
        }
        if (timerDue != kInfinity)
        {
            WaitUntil(timerDue);
            continue;
        }
        // Only another thread (the pacing thread) can bring work now.
        if (RunMainThreadPerform(true, 0.1))
            ++state.frameCount;
    }
    delegate.WillTerminate();
    return 0;
}

// Checked between passes, so the callback under way finishes first.
void HostRequestTermination()
{
    State().terminationRequested = true;
}

int HostGetFrameCount()
{
    return State().frameCount;
}

void HostResetForTests()
{
    HostState& state = State();
    state.timers.clear();
    // Forgets the pointers only; the links themselves live on and can be added again.
    state.displayLinks.clear();
    state.accelerometer = nullptr;
    state.accelerometerInterval = 0.0;
    state.nextStillSample = 0.0;
    state.orientationNotifications = false;
    state.deviceOrientation = 1;
    state.orientationObserver = nullptr;
    state.touchReceiver = nullptr;
    state.observers.clear();
    state.terminationRequested = false;
    state.frameCount = 0;
    state.screenWidth = 320.0;
    state.screenHeight = 480.0;
    std::lock_guard<std::mutex> lock(state.mainThreadMutex);
    state.mainThreadPerforms.clear();
}
