#pragma once
#include <cstddef>
#include <vector>
#include "Platform/InputTimeline.h"

// Plays a timeline into the host's input feeds: before each frame the host
// hands over the events that are due, in file order. A touch line is one
// event whose changed set is that touch and whose full set holds every
// touch that is down.
class InputTimelineSource
{
public:
    explicit InputTimelineSource(const InputTimeline& timeline) : m_Timeline(timeline) {}

    // Delivers every event whose time is at most now.
    void Pump(double now, HostInputReceiver& receiver);
    bool IsFinished() const { return m_Next == m_Timeline.GetEvents().size(); }

private:
    void RemoveTouch(uint64_t identity);

    const InputTimeline& m_Timeline;
    size_t m_Next = 0;
    std::vector<HostTouch> m_Down;
};
