#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Platform/HostInput.h"

class InputTimeline;

// The application loop of the host: launch, activity and termination reach the
// delegate; a run loop serves timers, delayed performs and the display links.

class HostApplicationDelegate
{
public:
    virtual ~HostApplicationDelegate() {}
    virtual void DidFinishLaunching() = 0;
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void DidReceiveMemoryWarning() {}
    virtual void WillTerminate() {}
};

struct HostRect
{
    double x, y, width, height;
};

// The main screen in points: 320x480 unless set; pixels per point come from
// PlatformGetScreenScale.
HostRect HostGetScreenBounds();
void HostSetScreenBounds(double width, double height);

// Seconds on the host clock (the platform tick count, virtual or real).
double HostGetTime();

// Calls its callback once per display refresh (60 Hz) divided by the frame interval.
// Added to the run loop it fires while not paused; on the virtual clock each refresh
// advances the clock by the interval instead of waiting.
class HostDisplayLink
{
public:
    explicit HostDisplayLink(std::function<void()> callback) : m_Callback(std::move(callback)) {}
    ~HostDisplayLink();
    void AddToRunLoop();
    void Invalidate();
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    int GetFrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    void Fire() { m_Callback(); }

private:
    std::function<void()> m_Callback;
    int m_FrameInterval = 1;
    bool m_Paused = false;
};

// Main run loop: performs scheduled after a delay, in time order.
void HostPerformAfterDelay(double seconds, std::function<void()> perform);
// Handles at most one due source, waiting up to the time-out for one; true when one ran.
bool HostRunLoopRunOnce(double timeout);
// From any thread: runs the perform on the main run loop; with wait, returns once it ran.
void HostPerformOnMainThread(std::function<void()> perform, bool wait);

// Accelerometer: samples reach the delegate at its update interval. Samples come
// from the input timeline; a run whose timeline has none sees a device lying still.
class HostAccelerometerDelegate
{
public:
    virtual ~HostAccelerometerDelegate() {}
    virtual void DidAccelerate(float x, float y, float z, double timestamp) = 0;
};
void HostSetAccelerometerDelegate(HostAccelerometerDelegate* delegate);
HostAccelerometerDelegate* HostGetAccelerometerDelegate();
void HostSetAccelerometerUpdateInterval(double seconds);

// Device orientation (HostInput.h codes); changes are reported while notifications run.
void HostBeginOrientationNotifications();
void HostEndOrientationNotifications();
bool HostIsGeneratingOrientationNotifications();
int HostGetDeviceOrientation();
void HostSetDeviceOrientation(int orientation);
// Called for every reported change (the window's rotation handling listens here).
void HostSetOrientationObserver(std::function<void(int)> observer);

// Touch events go to the view that took them (its handlers get the changed and all touches).
void HostSetTouchReceiver(HostInputReceiver* receiver);

// Notification centre: observers by name hear every post with its object.
typedef std::function<void(const std::string& name, void* object)> HostNotificationObserver;
int HostAddNotificationObserver(const std::string& name, HostNotificationObserver observer);
void HostRemoveNotificationObserver(int token);
void HostPostNotification(const std::string& name, void* object);

// A platform's own event feed (a window's): pumped before each pass of the loop, it hands
// its input to the receiver and its activity changes to the delegate, and gives the
// device's acceleration for each accelerometer sample.
class HostEventSource
{
public:
    virtual ~HostEventSource() {}
    virtual void Pump(double now, HostInputReceiver& receiver, HostApplicationDelegate& delegate) = 0;
    // The next sample, interval seconds after the one before.
    virtual void SampleAcceleration(double interval, float acceleration[3]) = 0;
};

// A window's presenting: on the real clock it paces the display link in place of the
// host's 60 Hz refresh, since a vsync'd present already waits for the display's refresh.
class HostFrameTiming
{
public:
    virtual ~HostFrameTiming() {}
    // Seconds of one refresh of the display showing the frames.
    virtual double GetRefreshPeriod() const = 0;
    // Frames presented so far, and the host time the last present returned.
    virtual uint64_t GetPresentCount() const = 0;
    virtual double GetLastPresentTime() const = 0;
};

struct HostRunOptions
{
    // 0 runs until termination is requested.
    int framesToRun = 0;
    bool virtualClock = false;
    const InputTimeline* timeline = nullptr;
    // Takes the accelerometer's samples over from the still device.
    HostEventSource* events = nullptr;
    // Real-clock display links follow its presents; the virtual clock keeps the host's
    // refresh, so a windowed run draws the frames a headless one draws.
    const HostFrameTiming* frameTiming = nullptr;
};

// Launches the delegate, makes it active and runs the loop until termination is
// requested or the frames have run; then the delegate hears it will terminate.
int HostApplicationMain(HostApplicationDelegate& delegate, const HostRunOptions& options);
void HostRequestTermination();
// Display-link frames fired since HostApplicationMain began.
int HostGetFrameCount();
// Drops timers, display links, observers and the delegates: tests start each case clean.
void HostResetForTests();
