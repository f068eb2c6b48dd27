/*
 * Turns presses, moves and releases into batches of touch events, and tilt keys or a stick into an
 * accelerometer reading. Press, Move, Release and CancelAll keep the list of touches that are down
 * and pass copies to Queue, which groups them by phase. FlushTouches hands the groups over and
 * keeps its own set of delivered touches. Tilt is a separate path, advanced by each
 * SampleAcceleration call.
 */
#include "Platform/WindowInput.h"
#include <algorithm>
#include <cmath>

WindowInput::Down* WindowInput::FindDown(uint64_t key)
{
    auto found = std::find_if(m_Down.begin(), m_Down.end(), [&](const Down& d) { return d.key == key; });
    return found == m_Down.end() ? nullptr : &*found;
}

bool WindowInput::IsDown(uint64_t key) const
{
    return std::any_of(m_Down.begin(), m_Down.end(), [&](const Down& d) { return d.key == key; });
}

void WindowInput::Queue(HostTouchPhase phase, const HostTouch& touch)
{
    if (m_Pending.empty() || m_Pending.back().phase != phase)
        m_Pending.push_back({phase, {}});
    std::vector<HostTouch>& touches = m_Pending.back().touches;
    auto same = std::find_if(touches.begin(), touches.end(), [&](const HostTouch& t) { return t.identity == touch.identity; });
    if (same == touches.end())
    {
        touches.push_back(touch);
        return;
    }
    // A later move of the same touch: it starts where the first one started.
    const HostPoint from = same->previousLocation;
    *same = touch;
    // Moves from x 10 to 12 and then 12 to 15 leave one touch going from 10 to 15.
    same->previousLocation = from;
}

void WindowInput::Press(uint64_t key, HostPoint at, double time)
{
    // A second press of a key already down is ignored, so the touch keeps its identity until
    // Release or CancelAll.
    if (IsDown(key))
        return;
    const HostTouch touch{m_NextIdentity++, kHostTouchBegan, at, at, time, 1};
    m_Down.push_back({key, touch});
    Queue(kHostTouchBegan, touch);
}

void WindowInput::Move(uint64_t key, HostPoint at, double time)
{
    Down* down = FindDown(key);
    if (down == nullptr || (down->touch.location.x == at.x && down->touch.location.y == at.y))
        return;
    HostTouch& touch = down->touch;
    touch.phase = kHostTouchMoved;
    touch.previousLocation = touch.location;
    touch.location = at;
    touch.timestamp = time;
    Queue(kHostTouchMoved, touch);
}

void WindowInput::Release(uint64_t key, HostPoint at, double time)
{
    Down* down = FindDown(key);
    if (down == nullptr)
        return;
    // A release at a new place queues a move first, so the ended touch has equal previous and
    // current locations. Move adds and removes nothing in m_Down, which keeps the pointer valid.
    Move(key, at, time);
    HostTouch touch = down->touch;
    touch.phase = kHostTouchEnded;
    touch.previousLocation = touch.location;
    touch.timestamp = time;
    m_Down.erase(m_Down.begin() + (down - m_Down.data()));
    Queue(kHostTouchEnded, touch);
}

void WindowInput::CancelAll(double time)
{
    for (Down& down : m_Down)
    {
        HostTouch touch = down.touch;
        touch.phase = kHostTouchCancelled;
        touch.previousLocation = touch.location;
        touch.timestamp = time;
        Queue(kHostTouchCancelled, touch);
    }
    m_Down.clear();
}

void WindowInput::FlushTouches(HostInputReceiver& receiver)
{
    std::vector<Pending> pending;
    // Swapped out first, so touches queued by the receiver during the callback wait for the next
    // flush and don't disturb this loop.
    pending.swap(m_Pending);
    for (const Pending& event : pending)
    {
        for (const HostTouch& touch : event.touches)
        {
            auto known = std::find_if(m_Delivered.begin(), m_Delivered.end(), [&](const HostTouch& t) { return t.identity == touch.identity; });
            if (known == m_Delivered.end())
                m_Delivered.push_back(touch);
            else
                *known = touch;
        }
        receiver.HandleTouches(event.touches, m_Delivered);
        // Finished touches are dropped only after the callback, so the receiver still sees them in
        // the full set once.
        if (event.phase == kHostTouchEnded || event.phase == kHostTouchCancelled)
            m_Delivered.erase(std::remove_if(m_Delivered.begin(), m_Delivered.end(),
                                  [&](const HostTouch& t) { return t.phase == kHostTouchEnded || t.phase == kHostTouchCancelled; }),
                m_Delivered.end());
    }
}

bool WindowInput::AnyTiltKey() const
{
    return std::any_of(std::begin(m_KeysDown), std::end(m_KeysDown), [](bool down) { return down; });
}

void WindowInput::SetPadConnected(bool connected)
{
    m_PadConnected = connected;
    m_Stick[0] = m_Stick[1] = 0.0F;
    // A pad pulled out mid-race leaves the device level, not tilted where the stick was.
    if (!connected && !AnyTiltKey())
        m_Tilt[0] = m_Tilt[1] = 0.0F;
}

void WindowInput::SetStick(float x, float y)
{
    m_Stick[0] = std::clamp(x, -1.0F, 1.0F);
    m_Stick[1] = std::clamp(y, -1.0F, 1.0F);
}

void WindowInput::SampleAcceleration(double interval, float acceleration[3])
{
    if (m_PadConnected && !AnyTiltKey())
    {
        m_Tilt[0] = m_Stick[0] * kMaxTilt;
        m_Tilt[1] = m_Stick[1] * kMaxTilt;
    }
    else
    {
        const float target[2] = {kMaxTilt * (float(m_KeysDown[kWindowTiltRight]) - float(m_KeysDown[kWindowTiltLeft])),
            kMaxTilt * (float(m_KeysDown[kWindowTiltUp]) - float(m_KeysDown[kWindowTiltDown]))};
        // The share of the distance to the target that is left after the interval. At rate 8 and
        // 1/60 s it is about 0.875, so a tilt of 0 with a target of 0.6 becomes 0.075.
        const float keep = float(std::exp(-double(m_TiltRate) * interval));
        for (int axis = 0; axis < 2; ++axis)
            m_Tilt[axis] = target[axis] + (m_Tilt[axis] - target[axis]) * keep;
    }
    acceleration[0] = m_Tilt[0];
    acceleration[1] = m_Tilt[1];
    // Both axes at 0.6 give -sqrt(1 - 0.72), about -0.53; a level device gives -1.
    acceleration[2] = -std::sqrt(std::max(0.0F, 1.0F - m_Tilt[0] * m_Tilt[0] - m_Tilt[1] * m_Tilt[1]));
}
