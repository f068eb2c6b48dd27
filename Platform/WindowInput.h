#pragma once
#include <cstdint>
#include <vector>
#include "Platform/HostInput.h"

enum WindowTiltKey
{
    kWindowTiltLeft = 0,
    kWindowTiltRight = 1,
    kWindowTiltUp = 2,
    kWindowTiltDown = 3
};

// What a desktop's pointer, keys and pad stand in for on the device: presses become
// touches, tilt keys ease the device's tilt, a pad's stick sets it. Touch events wait
// until the next flush; a run of moves between two flushes becomes one event, while
// every begin and end is kept, so a touch's phases survive events faster than frames.
class WindowInput
{
public:
    // Tilt of each axis at full key or stick, in g.
    static constexpr float kMaxTilt = 0.6F;
    // Per second: how fast held keys ease the tilt towards their target.
    static constexpr float kDefaultTiltRate = 8.0F;

    // Touches of one press are told apart by key (the pointer, its mirror, each finger).
    void Press(uint64_t key, HostPoint at, double time);
    void Move(uint64_t key, HostPoint at, double time);
    void Release(uint64_t key, HostPoint at, double time);
    // Every touch down ends as cancelled (the window lost the focus).
    void CancelAll(double time);
    bool IsDown(uint64_t key) const;
    // Hands over the gathered events in order, each with the full set of touches down.
    void FlushTouches(HostInputReceiver& receiver);

    void SetTiltRate(float perSecond) { m_TiltRate = perSecond; }
    void SetTiltKey(WindowTiltKey key, bool down) { m_KeysDown[key] = down; }
    void SetPadConnected(bool connected);
    // The stick's axes from -1 to 1, x right and y up.
    void SetStick(float x, float y);
    // The next accelerometer sample, interval seconds after the one before: x and y
    // tilt, z the rest of 1 g pointing away from the screen.
    void SampleAcceleration(double interval, float acceleration[3]);
    float GetTiltX() const { return m_Tilt[0]; }
    float GetTiltY() const { return m_Tilt[1]; }

private:
    struct Pending
    {
        HostTouchPhase phase;
        std::vector<HostTouch> touches;
    };
    struct Down
    {
        uint64_t key;
        HostTouch touch;
    };

    Down* FindDown(uint64_t key);
    // Adds the touch to the last pending event when it has the phase, else to a new one.
    void Queue(HostTouchPhase phase, const HostTouch& touch);
    bool AnyTiltKey() const;

    std::vector<Pending> m_Pending;
    std::vector<Down> m_Down;
    // The full set as the receiver has seen it.
    std::vector<HostTouch> m_Delivered;
    uint64_t m_NextIdentity = 1;

    float m_TiltRate = kDefaultTiltRate;
    bool m_KeysDown[4] = {false, false, false, false};
    bool m_PadConnected = false;
    float m_Stick[2] = {0.0F, 0.0F};
    float m_Tilt[2] = {0.0F, 0.0F};
};
