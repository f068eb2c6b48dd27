/*
 * Replays a parsed timeline to a receiver as time passes. Pump continues from m_Next, which only
 * moves forward, and keeps m_Down in step with the touches it delivers, so calls should come with
 * a rising time.
 */
#include "Platform/InputTimelineSource.h"
#include <algorithm>

void InputTimelineSource::Pump(double now, HostInputReceiver& receiver)
{
    const std::vector<InputTimelineEvent>& events = m_Timeline.GetEvents();
    for (; m_Next < events.size() && events[m_Next].time <= now; ++m_Next)
    {
        const InputTimelineEvent& event = events[m_Next];
        switch (event.kind)
        {
        case InputTimelineEvent::kTouch:
        {
            const HostTouch& touch = event.touch;
            // The set is updated before delivery, so the receiver finds the changed touch in the
            // full set with its new phase and location, even when it is ending.
            auto down = std::find_if(m_Down.begin(), m_Down.end(), [&](const HostTouch& t) { return t.identity == touch.identity; });
            if (down == m_Down.end())
                m_Down.push_back(touch);
            else
                *down = touch;
            receiver.HandleTouches(std::span<const HostTouch>(&touch, 1), m_Down);
            // Removed only after delivery; the next event's set no longer holds it.
            if (touch.phase == kHostTouchEnded || touch.phase == kHostTouchCancelled)
                RemoveTouch(touch.identity);
            break;
        }
        case InputTimelineEvent::kDrop:
            // The receiver is not called: the touch is simply absent from later sets.
            RemoveTouch(event.touch.identity);
            break;
        case InputTimelineEvent::kAcceleration:
            receiver.HandleAcceleration(event.acceleration[0], event.acceleration[1], event.acceleration[2], event.time);
            break;
        case InputTimelineEvent::kOrientation:
            receiver.HandleDeviceOrientation(event.orientation);
            break;
        case InputTimelineEvent::kKeyboard:
            receiver.HandleKeyboard(event.keyboardText, event.keyboardDone);
            break;
        }
    }
}

void InputTimelineSource::RemoveTouch(uint64_t identity)
{
    m_Down.erase(std::remove_if(m_Down.begin(), m_Down.end(), [&](const HostTouch& t) { return t.identity == identity; }), m_Down.end());
}
