/*
 * Checks the device queries of the player: pure functions are run over tables of inputs, and the
 * functions that ask the system are run against platform settings replaced by the test. Those
 * settings and the virtual clock are shared by the whole process, so tests set them again before
 * they end. Device generation and system language keep their first answer, so the tests for them
 * must be the first in the process to ask.
 */
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include "Platform/PlatformClock.h"
#include "Platform/PlatformDeviceSettings.h"
#include "Platform/PlatformSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

TEST(DeviceInfoTest, GenerationFromMachineName)
{
    struct Case { const char* machine; int generation; };
    // Most names must match whole, as "iPhone4,1x" shows, but "iPad3," is a prefix that gives 12
    // whatever follows the comma. Without the comma, "iPad3" is unknown and gives 0.
    const Case cases[] = {
        {"iPhone1,1", 1}, {"iPhone1,2", 2}, {"iPhone2,1", 3}, {"iPod1,1", 4}, {"iPod2,1", 5},
        {"iPod3,1", 6}, {"iPad1,1", 7}, {"iPhone3,1", 8}, {"iPhone3,2", 8}, {"iPod4,1", 9},
        {"iPad2,1", 10}, {"iPad2,3", 10}, {"iPhone4,1", 11}, {"iPad3,4", 12}, {"iPad3,", 12},
        {"iPad2,4", 0}, {"iPhone4,1x", 0}, {"iPad3", 0}, {"", 0}, {"x86_64", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.generation, DeviceGenerationForMachineName(c.machine)) << c.machine;
}

TEST(DeviceInfoTest, GenerationIsComputedOnceFromTheConfiguredMachine)
{
    PlatformSetMachineName("iPhone3,1");
    EXPECT_EQ(8, GetDeviceGeneration());
    PlatformSetMachineName("iPad1,1");
    // Still 8, although the table above gives 7 for this machine: the first answer is kept.
    EXPECT_EQ(8, GetDeviceGeneration());
    PlatformSetMachineName("");
}

TEST(DeviceInfoTest, TimeSinceStartupFollowsTheTickClock)
{
    PlatformUseVirtualClock(true);
    double start = GetTimeSinceStartup();
    EXPECT_GE(start, 0.0);
    // Exact equality is possible because the virtual clock stands still until it is advanced, here
    // by 1500000000 nanoseconds, or 1.5 seconds.
    EXPECT_EQ(start, GetTimeSinceStartup());
    PlatformAdvanceVirtualClock(1500000000);
    EXPECT_NEAR(start + 1.5, GetTimeSinceStartup(), 1e-9);
    PlatformUseVirtualClock(false);
}

TEST(DeviceInfoTest, HostFigures)
{
    EXPECT_EQ(int(std::thread::hardware_concurrency()), QueryProcessorCount());
    int memory = QueryPhysicalMemoryMB();
    EXPECT_GT(memory, 0);
    EXPECT_EQ(memory, QueryPhysicalMemoryMB());
}

TEST(DeviceInfoTest, ExcludeFromBackupMarksTheFileAndIgnoresFailures)
{
    // A writable array is needed, since mkstemp replaces the X characters with the name it picked.
    char path[] = "/tmp/corvid-backup-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ExcludeFileFromBackup(path);
    unsigned char value = 0;
    ssize_t length = getxattr(path, "user.corvid.MobileBackup", &value, sizeof(value));
    // Some file systems hold no user attributes, which is not a failure of the function. Any other
    // error goes to the else branch and fails there with a length of -1.
    if (length < 0 && errno == ENOTSUP)
        GTEST_LOG_(INFO) << "no user attributes on /tmp";
    else
    {
        EXPECT_EQ(1, length);
        EXPECT_EQ(1, value);
    }
    unlink(path);
    ExcludeFileFromBackup("/tmp/corvid-no-such-file");
}

TEST(DeviceInfoTest, LanguageFromTheFirstTwoLettersOfTheCode)
{
    struct Case { const char* code; int language; };
    // Case and region are ignored. "iw" and "in" are the older codes for Hebrew and Indonesian,
    // and a code that is unknown or shorter than two letters gives 40.
    const Case cases[] = {
        {"pt-PT", 28}, {"zz", 40}, {"HR", 31}, {"sr", 31}, {"en", 10}, {"iw", 17}, {"in-ID", 20},
        {"af", 0}, {"vi", 39}, {"e", 40}, {"", 40}, {"zh-Hans", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.language, SystemLanguageForCode(c.code)) << c.code;
}

TEST(DeviceInfoTest, SystemLanguageIsTheFirstPreferredOneComputedOnce)
{
    PlatformSetPreferredLanguages({"de-CH", "fr"});
    EXPECT_EQ(15, GetSystemLanguage());
    PlatformSetPreferredLanguages({});
    EXPECT_EQ(15, GetSystemLanguage());
    PlatformSetPreferredLanguages({"en"});
}

TEST(DeviceInfoTest, ReachabilityFromTheFlags)
{
    struct Case { bool readable; uint32_t flags; int reachability; };
    // Unreadable flags or a missing reachable bit give 0 before anything else counts. A carrier
    // network then gives 1 even if a connection is still required, whereas without a carrier that
    // requirement gives 0.
    const Case cases[] = {
        {false, kPlatformReachable, 0},
        {true, 0, 0},
        {true, kPlatformReachable, 2},
        {true, kPlatformReachable | kPlatformCarrierDataNetwork, 1},
        {true, kPlatformReachable | kPlatformConnectionRequired, 0},
        {true, kPlatformReachable | kPlatformConnectionRequired | kPlatformCarrierDataNetwork, 1},
        {true, kPlatformCarrierDataNetwork, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reachability, InternetReachabilityForFlags(c.readable, c.flags)) << c.flags;
    PlatformSetReachabilityFlags(true, kPlatformReachable | kPlatformCarrierDataNetwork);
    EXPECT_EQ(1, GetInternetReachability());
    PlatformSetReachabilityFlags(true, kPlatformReachable);
}

TEST(DeviceInfoTest, ScreenDensity)
{
    // The iPhone and iPod figures are 160 times the scale, so 2.0 gives 320; the iPad has its own
    // figure of 130.
    EXPECT_EQ(320.0F, ScreenDPIForMachine("iPhone4,1", 2.0F));
    EXPECT_EQ(130.0F, ScreenDPIForMachine("iPad1,1", 1.0F));
    EXPECT_EQ(160.0F, ScreenDPIForMachine("iPod3,1", 1.0F));
    PlatformSetMachineName("iPad2,1");
    PlatformSetScreenScale(1.0F);
    EXPECT_EQ(130.0F, GetScreenDPI());
    PlatformSetMachineName("");
    PlatformSetScreenScale(2.0F);
    EXPECT_EQ(320.0F, GetScreenDPI());
}

TEST(DeviceInfoTest, SystemVersionRangeComparesNumbers)
{
    struct Case { const char* version; const char* min; const char* max; bool inRange; };
    // The minimum is inclusive and the maximum exclusive. Parts compare as numbers, so 4.10 is
    // above 4.9 and 3.01 equals 3.1, and "5.0" is not below "5".
    const Case cases[] = {
        {"4.10", "4.9", "5.0", true}, {"4.9", "4.10", "5.0", false}, {"5.0", "3.1", "5.0", false},
        {"3.1", "3.1", "3.2", true}, {"3.1.3", "3.1", "3.2", true}, {"3.01", "3.1", "3.2", true},
        {"5.0", "5", "6", true}, {"2.2.1", "3.0", "99", false},
    };
    for (const Case& c : cases)
    {
        PlatformSetSystemVersion(c.version);
        EXPECT_EQ(c.inRange, IsSystemVersionInRange(c.min, c.max)) << c.version << " in [" << c.min << ", " << c.max << ")";
    }
    PlatformSetSystemVersion("5.0");
}

TEST(DeviceInfoTest, SleepOnTheVirtualClockAdvancesIt)
{
    PlatformUseVirtualClock(true);
    const double before = GetTimeSinceStartup();
    SleepOnEngineClock(0.25);
    EXPECT_NEAR(before + 0.25, GetTimeSinceStartup(), 1e-9);
    // A negative duration must leave the clock where it is and not turn it back.
    SleepOnEngineClock(-1.0);
    EXPECT_NEAR(before + 0.25, GetTimeSinceStartup(), 1e-9);
    PlatformUseVirtualClock(false);
}
