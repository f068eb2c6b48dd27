// The input timeline parser: any bytes are accepted or refused without faults,
// and what it accepts plays as the host expects: times never go back, every
// changed touch is in its event's full set and no identity is there twice.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include "Platform/InputTimelineSource.h"

namespace
{
class CheckingReceiver : public HostInputReceiver
{
public:
    void HandleTouches(std::span<const HostTouch> changed, std::span<const HostTouch> all) override
    {
        std::set<uint64_t> identities;
        for (const HostTouch& touch : all)
        {
            if (touch.identity == 0 || !identities.insert(touch.identity).second)
                std::abort();
        }
        for (const HostTouch& touch : changed)
        {
            if (identities.count(touch.identity) == 0 || touch.timestamp < m_LastTime)
                std::abort();
            m_LastTime = touch.timestamp;
        }
    }
    void HandleAcceleration(float, float, float, double timestamp) override
    {
        if (timestamp < m_LastTime)
            std::abort();
        m_LastTime = timestamp;
    }
    void HandleDeviceOrientation(int orientation) override
    {
        if (orientation < 0 || orientation >= kHostDeviceOrientationCount)
            std::abort();
    }

private:
    double m_LastTime = 0.0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputTimeline timeline;
    std::string error;
    if (!timeline.Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz", error))
    {
        if (error.compare(0, 5, "fuzz:") != 0 || !timeline.GetEvents().empty())
            std::abort();
        return 0;
    }
    InputTimelineSource source(timeline);
    CheckingReceiver receiver;
    source.Pump(1e300, receiver);
    if (!source.IsFinished())
        std::abort();
    return 0;
}
