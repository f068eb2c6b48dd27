/*
 * Turns a request to open a link into one "open-url" log entry.
 */
#include "Platform/PlatformOpenURL.h"
#include "Platform/Plugins/ServiceLog.h"

void PlatformOpenURL(const std::string& url)
{
    ServiceLog::Write("open-url", { url });
}
