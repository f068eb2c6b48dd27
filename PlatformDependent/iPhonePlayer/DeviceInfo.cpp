#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformSystem.h"

#include <atomic>
#include <cstdint>
#include <sys/xattr.h>

namespace
{
    // Our platform keeps the backup mark in the user attribute namespace.
    const char* const kBackupExclusionAttribute = "user.corvid.MobileBackup";
}

int DeviceGenerationForMachineName(const std::string& name)
{
    struct MachineGeneration { const char* name; int generation; };
    static const MachineGeneration kMachines[] = {
        {"iPhone1,1", 1},
        {"iPhone1,2", 2},
        {"iPhone2,1", 3},
        {"iPod1,1", 4},
        {"iPod2,1", 5},
        {"iPod3,1", 6},
        {"iPad1,1", 7},
        {"iPhone3,1", 8},
        {"iPhone3,2", 8},
        {"iPod4,1", 9},
        {"iPad2,1", 10},
        {"iPad2,2", 10},
        {"iPad2,3", 10},
        {"iPhone4,1", 11},
    };
    for (const MachineGeneration& machine : kMachines)
    {
        if (name == machine.name)
            return machine.generation;
    }
    if (name.compare(0, 6, "iPad3,") == 0)
        return 12;
    return 0;
}

int GetDeviceGeneration()
{
    static const int generation = DeviceGenerationForMachineName(PlatformGetMachineName());
    return generation;
}

int QueryProcessorCount()
{
    return PlatformGetProcessorCount();
}

int QueryPhysicalMemoryMB()
{
    static std::atomic<int> s_MemoryMB{0};
    int cached = s_MemoryMB.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    uint64_t bytes = 0;
    if (!PlatformGetPhysicalMemoryBytes(bytes))
        return 0;
    int megabytes = int(bytes >> 20);
    s_MemoryMB.store(megabytes, std::memory_order_relaxed);
    return megabytes;
}

double GetTimeSinceStartup()
{
    struct Clock
    {
        uint64_t startTicks;
        double secondsPerTick;
    };
    static const Clock clock = [] {
        Clock made{PlatformGetTickCount(), 0.0};
        PlatformTimeBase timeBase;
        if (PlatformGetTimeBase(timeBase) && timeBase.denominator != 0)
            made.secondsPerTick = double(timeBase.numerator) * 1e-9 / double(timeBase.denominator);
        return made;
    }();
    return double(PlatformGetTickCount() - clock.startTicks) * clock.secondsPerTick;
}

std::string GetCachesFolder()
{
    return PlatformGetUserFolder(kPlatformCachesFolder);
}

std::string GetLibraryFolder()
{
    return PlatformGetUserFolder(kPlatformLibraryFolder);
}

std::string GetDocumentsFolder()
{
    return PlatformGetUserFolder(kPlatformDocumentsFolder);
}

std::string GetBundlePath()
{
    return PlatformGetBundleFolder();
}

void ExcludeFileFromBackup(const std::string& path)
{
    const unsigned char excluded = 1;
    setxattr(path.c_str(), kBackupExclusionAttribute, &excluded, sizeof(excluded), 0);
}
