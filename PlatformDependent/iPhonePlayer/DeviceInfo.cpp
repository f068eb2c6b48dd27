/*
 * Answers the engine's questions about the device it runs on: model, screen, memory, time,
 * language, network and folders. The mapping functions work only on their arguments, and the
 * getters pass them what the platform reports. Model generation, language, the clock's start and a
 * successfully read memory size are kept after first use, while the other platform queries are
 * made anew on each call. The gyroscope switch and the main window are plain shared state held in
 * atomics, so they can be set and read on different threads.
 */
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/PlatformFolders.h"
#include "Platform/PlatformSystem.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <sys/xattr.h>

namespace
{
    // Our platform keeps the backup mark in the user attribute namespace.
    const char* const kBackupExclusionAttribute = "user.corvid.MobileBackup";
    // One past the highest number in the language table, so it collides with no listed language.
    const int kUnknownLanguage = 40;

    std::atomic<bool> s_GyroscopeStartEnabled{true};
    std::atomic<void*> s_MainWindow{nullptr};
}

int DeviceGenerationForMachineName(const std::string& name)
{
    struct MachineGeneration { const char* name; int generation; };
    // Matched by the whole name; variants of a model may share a number, as the three iPad2
    // entries share 10.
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
    // Matches by prefix, so "iPad3,1" and "iPad3,4" both give 12. A shorter name, even an empty
    // one, simply compares unequal.
    if (name.compare(0, 6, "iPad3,") == 0)
        return 12;
    // 0 stands for a name that is not recognized; DeviceScreenForGeneration still gives it a
    // screen.
    return 0;
}

DeviceScreen DeviceScreenForGeneration(int generation)
{
    if (generation == 7 || generation == 10)
        return {768.0, 1024.0, 1.0f};
    if (generation == 12)
        return {768.0, 1024.0, 2.0f};
    // Generations 1 to 6 get scale 1, and 8, 9 and 11 get scale 2. An unknown generation 0 also
    // ends here with scale 1.
    return {320.0, 480.0, generation < 8 ? 1.0f : 2.0f};
}

int GetDeviceGeneration()
{
    // Initialized once, even when several threads make the first call together.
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
    // 0 means not known yet, so a failed platform query is tried again on the next call.
    int cached = s_MemoryMB.load(std::memory_order_relaxed);
    if (cached != 0)
        return cached;
    uint64_t bytes = 0;
    if (!PlatformGetPhysicalMemoryBytes(bytes))
        return 0;
    // Shifting by 20 divides by 1048576, rounding down: 536870912 bytes give 512.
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
    // The start is taken on the first call of this function, so an early call is needed for the
    // result to cover the whole run.
    static const Clock clock = [] {
        Clock made{PlatformGetTickCount(), 0.0};
        PlatformTimeBase timeBase;
        // The time base is a fraction of nanoseconds per tick: 125/3 makes 24000000 ticks one
        // second. If it cannot be read, the factor stays 0 and so does the returned time.
        if (PlatformGetTimeBase(timeBase) && timeBase.denominator != 0)
            made.secondsPerTick = double(timeBase.numerator) * 1e-9 / double(timeBase.denominator);
        return made;
    }();
    return double(PlatformGetTickCount() - clock.startTicks) * clock.secondsPerTick;
}

void SleepOnEngineClock(double seconds)
{
    // Also keeps negative values away from the unsigned conversion below.
    if (seconds <= 0.0)
        return;
    // With the virtual clock on, time is moved forward instead of waiting. Rounding up makes even
    // a tiny positive sleep advance it by at least one nanosecond.
    if (PlatformIsVirtualClockEnabled())
        PlatformAdvanceVirtualClock(uint64_t(std::ceil(seconds * 1e9)));
    else
        ThreadSleep(seconds);
}

float ScreenDPIForMachine(const std::string& machineName, float screenScale)
{
    // An estimate from the name's prefix, not a measured density: at scale 2 an iPad gives 260 and
    // anything else 320.
    const float factor = machineName.compare(0, 4, "iPad") == 0 ? 130.0F : 160.0F;
    return factor * screenScale;
}

float GetScreenDPI()
{
    return ScreenDPIForMachine(PlatformGetMachineName(), PlatformGetScreenScale());
}

// Compares runs of digits as numbers and other characters byte by byte, returning -1, 0 or 1. This
// puts "4.10" after "4.9", where a plain string comparison would put it before.
int CompareVersionsNumerically(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (isdigit((unsigned char)a[i]) && isdigit((unsigned char)b[j]))
        {
            // Leading zeros do not count, so "4.01" equals "4.1". A run of zeros alone becomes
            // empty and is therefore smaller than any nonzero number.
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            size_t runA = i, runB = j;
            while (runA < a.size() && isdigit((unsigned char)a[runA]))
                ++runA;
            while (runB < b.size() && isdigit((unsigned char)b[runB]))
                ++runB;
            // Without leading zeros the longer run is the larger number.
            if (runA - i != runB - j)
                return runA - i < runB - j ? -1 : 1;
            // For runs of equal length, text order is number order. Nothing is converted to an
            // integer, so a very long run cannot overflow.
            int digits = a.compare(i, runA - i, b, j, runB - j);
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            i = runA;
            j = runB;
            continue;
        }
        if (a[i] != b[j])
            return (unsigned char)a[i] < (unsigned char)b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ended while all before it was equal; the one with characters left is larger, so
    // "5.0" comes after "5".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

bool IsSystemVersionInRange(const char* min, const char* max)
{
    const std::string version = PlatformGetSystemVersion();
    // The range includes min and excludes max: for "4.3" to "5.0", version "4.3" is inside and
    // "5.0" is not.
    return CompareVersionsNumerically(version, min) >= 0 && CompareVersionsNumerically(version, max) < 0;
}

int SystemLanguageForCode(const std::string& languageCode)
{
    struct Language { const char* code; int number; };
    // Checked in this order: the first two letters decide.
    static const Language kLanguages[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31},
        {"cs", 7}, {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14},
        {"de", 15}, {"el", 16}, {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20},
        {"it", 21}, {"ja", 22}, {"ko", 23}, {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28},
        {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36},
        {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    // Case and anything after two letters are ignored: "en-US" and "EN" both give 10. A code
    // shorter than two letters matches nothing, since its ending NUL differs from the table's
    // letter.
    for (const Language& language : kLanguages)
        if (strncasecmp(languageCode.c_str(), language.code, 2) == 0)
            return language.number;
    return kUnknownLanguage;
}

int GetSystemLanguage()
{
    // Only the first preferred language counts, and a change made after the first call is not
    // picked up.
    static const int language = [] {
        const std::vector<std::string> languages = PlatformGetPreferredLanguages();
        return languages.empty() ? kUnknownLanguage : SystemLanguageForCode(languages.front());
    }();
    return language;
}

int InternetReachabilityForFlags(bool readable, uint32_t flags)
{
    if (!readable)
        return 0;
    const bool reachable = (flags & kPlatformReachable) != 0;
    const bool connectionRequired = (flags & kPlatformConnectionRequired) != 0;
    const bool carrier = (flags & kPlatformCarrierDataNetwork) != 0;
    // A required connection rules the network out unless it is the carrier's. Reachable alone
    // gives 2, reachable with connection required gives 0, and adding the carrier flag to those
    // gives 1.
    if (reachable && (!connectionRequired || carrier))
        return carrier ? 1 : 2;
    return 0;
}

int GetInternetReachability()
{
    uint32_t flags = 0;
    // When the flags cannot be read, their value is ignored and the result is 0.
    const bool readable = PlatformGetReachabilityFlags(flags);
    return InternetReachabilityForFlags(readable, flags);
}

void SetGyroscopeStartEnabled(bool enabled)
{
    s_GyroscopeStartEnabled.store(enabled);
}

bool IsGyroscopeStartEnabled()
{
    return s_GyroscopeStartEnabled.load();
}

void SetMainWindow(void* window)
{
    // Only the address is stored; nothing here retains or frees the window.
    s_MainWindow.store(window);
}

void* GetMainWindow()
{
    return s_MainWindow.load();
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
    // Flags of 0 create the attribute or replace an existing one, so marking a path twice is fine.
    // The path must already exist, so call this after creating the file.
    setxattr(path.c_str(), kBackupExclusionAttribute, &excluded, sizeof(excluded), 0);
}
