/*
 * Holds one process-wide set of device facts behind plain get and set functions. Each call takes
 * the same mutex for its whole body, so calls from different threads do not mix, but two calls in
 * a row are not one step.
 */
#include "Platform/PlatformDeviceSettings.h"

#include <mutex>

namespace
{
struct DeviceSettings
{
    std::vector<std::string> languages{"en"};
    bool reachabilityReadable = true;
    uint32_t reachabilityFlags = kPlatformReachable;
    std::string systemVersion = "5.0";
    float screenScale = 2.0F;
    bool idleTimerDisabled = false;
};

std::mutex s_Mutex;
DeviceSettings s_Settings;

typedef std::lock_guard<std::mutex> Lock;
}

std::vector<std::string> PlatformGetPreferredLanguages()
{
    Lock lock(s_Mutex);
    // The copy is made before the lock is released, so the caller's list is unaffected by later
    // changes.
    return s_Settings.languages;
}

void PlatformSetPreferredLanguages(const std::vector<std::string>& languages)
{
    Lock lock(s_Mutex);
    s_Settings.languages = languages;
}

bool PlatformGetReachabilityFlags(uint32_t& flags)
{
    Lock lock(s_Mutex);
    // Filled even when the result is false; callers have to check the result before using the
    // flags.
    flags = s_Settings.reachabilityFlags;
    return s_Settings.reachabilityReadable;
}

void PlatformSetReachabilityFlags(bool readable, uint32_t flags)
{
    Lock lock(s_Mutex);
    // Both values change under one lock, so a reader does not get new flags with an old readable
    // state.
    s_Settings.reachabilityReadable = readable;
    s_Settings.reachabilityFlags = flags;
}

std::string PlatformGetSystemVersion()
{
    Lock lock(s_Mutex);
    return s_Settings.systemVersion;
}

void PlatformSetSystemVersion(const std::string& version)
{
    Lock lock(s_Mutex);
    s_Settings.systemVersion = version;
}

float PlatformGetScreenScale()
{
    Lock lock(s_Mutex);
    return s_Settings.screenScale;
}

void PlatformSetScreenScale(float scale)
{
    Lock lock(s_Mutex);
    s_Settings.screenScale = scale;
}

bool PlatformIsIdleTimerDisabled()
{
    Lock lock(s_Mutex);
    return s_Settings.idleTimerDisabled;
}

void PlatformSetIdleTimerDisabled(bool disabled)
{
    Lock lock(s_Mutex);
    s_Settings.idleTimerDisabled = disabled;
}
