#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include "Platform/PlatformClock.h"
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
    EXPECT_EQ(8, GetDeviceGeneration());
    PlatformSetMachineName("");
}

TEST(DeviceInfoTest, TimeSinceStartupFollowsTheTickClock)
{
    PlatformUseVirtualClock(true);
    double start = GetTimeSinceStartup();
    EXPECT_GE(start, 0.0);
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
    char path[] = "/tmp/corvid-backup-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ExcludeFileFromBackup(path);
    unsigned char value = 0;
    ssize_t length = getxattr(path, "user.corvid.MobileBackup", &value, sizeof(value));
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
