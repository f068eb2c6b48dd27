/*
 * Reports the host's processor count and memory, and a machine name that is configured rather than
 * detected. The memory query reads /proc/meminfo whole and leaves the search to the parser. The
 * stored name is shared state behind a mutex; while it is empty, each query falls back to the
 * environment and then to the default.
 */
#include "Platform/PlatformSystem.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace
{
    const char* const kDefaultMachineName = "iPhone4,1";

    std::mutex s_MachineMutex;
    std::string s_MachineName;
}

int PlatformGetProcessorCount()
{
    // sysconf gives -1 on failure; callers then get 1, so the count is never zero or negative.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

bool ParseMemInfoTotalBytes(const std::string& memInfo, uint64_t& bytes)
{
    std::istringstream lines(memInfo);
    std::string line;
    while (std::getline(lines, line))
    {
        const char* key = "MemTotal:";
        if (line.compare(0, strlen(key), key) != 0)
            continue;
        char* end = nullptr;
        unsigned long long kilobytes = strtoull(line.c_str() + strlen(key), &end, 10);
        // No digits leave end where the parse began. The output is not written on failure.
        if (end == line.c_str() + strlen(key) || kilobytes == 0)
            return false;
        // The figure is in kB: 2048 gives 2097152 bytes.
        bytes = uint64_t(kilobytes) * 1024;
        return true;
    }
    return false;
}

bool PlatformGetPhysicalMemoryBytes(uint64_t& bytes)
{
    std::ifstream file("/proc/meminfo");
    if (!file)
        return false;
    std::stringstream text;
    text << file.rdbuf();
    return ParseMemInfoTotalBytes(text.str(), bytes);
}

std::string PlatformGetMachineName()
{
    std::lock_guard<std::mutex> lock(s_MachineMutex);
    if (!s_MachineName.empty())
        return s_MachineName;
    const char* fromEnvironment = getenv("CORVID_MACHINE");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : kDefaultMachineName;
}

void PlatformSetMachineName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_MachineMutex);
    // An empty name clears the setting and brings the fallbacks back.
    s_MachineName = name;
}
