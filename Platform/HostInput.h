#pragma once
#include <cstdint>
#include <span>
#include <string>

// What the host's input feeds hand on: touch events with the full touch set,
// accelerometer samples and device orientation changes.

enum HostTouchPhase
{
    kHostTouchBegan = 0,
    kHostTouchMoved = 1,
    kHostTouchStationary = 2,
    kHostTouchEnded = 3,
    kHostTouchCancelled = 4
};

struct HostPoint
{
    double x;
    double y;
};

// One finger. The identity is never 0 and stays the same from the touch's
// begin to its end; locations are in points of the root view.
struct HostTouch
{
    uint64_t identity;
    HostTouchPhase phase;
    HostPoint location;
    HostPoint previousLocation;
    // Seconds on the host clock.
    double timestamp;
    int tapCount;
};

// Device orientations as the host reports them: 0 unknown, 1 portrait,
// 2 portrait upside down, 3 landscape left, 4 landscape right, 5 face up, 6 face down.
enum { kHostDeviceOrientationCount = 7 };

class HostInputReceiver
{
public:
    virtual ~HostInputReceiver() {}
    // The touches that changed and every touch the event knows of (changed ones included).
    virtual void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) = 0;
    virtual void HandleAcceleration(float x, float y, float z, double timestamp) = 0;
    virtual void HandleDeviceOrientation(int orientation) = 0;
    // What the user typed into the on-screen keyboard in front, or that it is done.
    virtual void HandleKeyboard(const std::string& /*text*/, bool /*done*/) {}
};
